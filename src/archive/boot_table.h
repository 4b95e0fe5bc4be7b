// SPDX-License-Identifier: GPL-3.0-or-later
// The boots as readers see them: which boot each one's frames are filed under (itself, or
// the boot it was joined into), each such boot's T0 (the lowest of the boots filed under it)
// and their order, by T0 with the boots without one last.
#pragma once

#include <map>
#include <optional>
#include <vector>

#include "archive/archive_store.h"

namespace teska::archive {

class BootTable {
 public:
  BootTable() = default;
  explicit BootTable(std::vector<BootRow> rows);

  // The boot the frames of boot id are filed under.
  BootId Resolved(BootId id) const;
  // The boots frames are filed under, in order.
  const std::vector<BootId>& Order() const { return order_; }
  // A filed boot's place in that order (boots unknown after all).
  std::int64_t PositionOf(BootId id) const;
  // The T0 of a filed boot: the lowest of every boot filed under it; none for a boot without time.
  std::optional<UtcNanos> T0Of(BootId id) const;
  const BootRow* Row(BootId id) const;
  const std::vector<BootRow>& Rows() const { return rows_; }

  // The on-board UTC of a frame: T0 + mission time, unless it is ahead or implausible.
  std::optional<UtcNanos> OnBoard(const FrameRow& frame) const;
  // The same of a frame at missionTime with marks, of a boot with that T0.
  static std::optional<UtcNanos> OnBoard(std::optional<UtcNanos> t0, double missionTime, std::uint8_t marks);

 private:
  std::vector<BootRow> rows_;
  std::map<BootId, std::size_t> index_;
  std::vector<BootId> order_;
  std::map<BootId, std::int64_t> position_;
  std::map<BootId, std::optional<UtcNanos>> t0_;
};

}  // namespace teska::archive
