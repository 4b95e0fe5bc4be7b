// SPDX-License-Identifier: GPL-3.0-or-later
// The alarms of the current load, as the main window lists them: each channel's
// excursions over the frames of its kind in the tables, in frame order. A followed log's
// new rows are counted on from where the count stood; a new load, or other limits, are
// counted afresh. Frames are numbered as the frame scroll bar numbers them, from 1 in
// each kind.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/limits/excursions.h"
#include "core/limits/limits.h"
#include "core/records.h"

namespace teska {

class LoadAlarms {
 public:
  // Counts afresh against limits; without any, nothing is ever out of limits.
  void SetLimits(const limits::LimitSet& limits);
  const limits::LimitSet& Limits() const { return limits_; }

  // Brings the count up to the tables of state: the rows added since the last call are
  // counted on; another load (its LoadSerial) or a table that shrank is counted afresh.
  void Follow(const LoadState& state);

  // Every excursion so far, by channel and then first frame; an alarm still raised at the
  // last frame is Ongoing.
  const std::vector<limits::Excursion>& Excursions() const { return listed_; }
  // The highest alarm any channel reached over the load.
  limits::AlarmLevel Highest() const;

 private:
  void Restart();
  void List();

  limits::LimitSet limits_;
  std::optional<limits::ExcursionFinder> finder_;
  std::vector<limits::Excursion> closed_;
  std::vector<limits::Excursion> listed_;
  std::optional<std::uint64_t> loadSerial_;  // of the load counted; none before the first
  std::array<int, 2> counted_{};             // rows of each kind counted
};

}  // namespace teska
