// SPDX-License-Identifier: GPL-3.0-or-later
// Channels over the whole mission, as a trend plot draws them: each kind's timed frames
// in mission-time order, and the values of the channels read over them.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "archive/archive_store.h"

namespace teska::mission {

using archive::FrameId;
using archive::LogId;
using archive::UtcNanos;

// The earliest reception of a frame that has none.
inline constexpr UtcNanos NoReceptionTime = std::numeric_limits<UtcNanos>::min();

// What a frame of a timeline is marked with: its archive marks (ahead of its boot,
// implausible, ...), and whether it conflicts with another frame at its boot and mission time.
inline constexpr std::uint8_t ConflictMark = 0x80;

// One kind's frames with a mission time, in the archive's order: boot by boot, by mission time.
struct Timeline {
  std::vector<FrameId> Frame;
  std::vector<archive::BootId> Boot;
  std::vector<double> MissionTime;
  std::vector<UtcNanos> Reception;  // the earliest; NoReceptionTime where the frame has none
  std::vector<std::uint8_t> Marks;
  // The T0 of each boot with a frame on board, by boot: a frame's on-board time follows from
  // it, the frame's mission time and its marks, so that a million frames need no column of it.
  std::vector<std::pair<archive::BootId, UtcNanos>> T0;

  std::size_t Size() const { return Frame.size(); }
  std::optional<UtcNanos> T0Of(archive::BootId boot) const;
  // T0 + mission time; NoReceptionTime where the frame has none.
  UtcNanos OnBoardAt(std::size_t i) const;
  bool operator==(const Timeline&) const = default;
};

// Every frame's on-board time, in the timeline's order, for placing them by it.
std::vector<UtcNanos> OnBoardTimes(const Timeline& timeline);

// The kind of frame that channel (0 to 40) comes from, and the value of it that the channel is.
FrameKind KindOfChannel(int channel);
int ValueIndexOfChannel(int channel);

class MissionSeries {
 public:
  // Reads channel (0 to 40) over every timed frame of its kind. Where the kind's frames
  // changed since its other channels were read, those are read again, so that all the
  // channels of a kind lie on one timeline.
  void Read(archive::ArchiveStore& store, int channel);
  // Reads every channel held again, for an archive that gained frames; true when a
  // timeline changed.
  bool ReadAgain(archive::ArchiveStore& store);
  void Forget(int channel);

  bool Holds(int channel) const;
  // The channels held, in channel order.
  std::vector<int> Channels() const;
  const Timeline& TimelineOf(FrameKind kind) const;
  // The same, and a channel's values, shared with whoever draws them: a reading that
  // changes them makes new ones and leaves these as they are.
  std::shared_ptr<const Timeline> SharedTimeline(FrameKind kind) const { return Of(kind).Frames; }
  std::shared_ptr<const std::vector<double>> SharedValues(int channel) const;
  // Counts up whenever the kind's timeline changes, so that what was made from it can tell.
  std::uint64_t Revision(FrameKind kind) const { return Of(kind).Revision; }
  // One value per frame of the channel's timeline; NaN where the frame did not carry it.
  // Empty for a channel not held.
  std::span<const double> Values(int channel) const;

 private:
  struct KindSeries {
    std::shared_ptr<const Timeline> Frames = std::make_shared<const Timeline>();
    std::map<int, std::shared_ptr<const std::vector<double>>> Values;
    std::uint64_t Revision = 0;
  };

  KindSeries& Of(FrameKind kind) { return kinds_[KindIndex(kind)]; }
  const KindSeries& Of(FrameKind kind) const { return kinds_[KindIndex(kind)]; }
  // Reads the given channels of one kind until they share one timeline.
  void ReadKind(archive::ArchiveStore& store, FrameKind kind, std::vector<int> channels);

  std::array<KindSeries, 2> kinds_;
};

// The ids of the frames of kind received in one of logs, in ascending order.
std::vector<FrameId> FramesOfLogs(archive::ArchiveStore& store, FrameKind kind,
                                  const std::vector<LogId>& logs);

}  // namespace teska::mission
