// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/load_alarms.h"

#include <algorithm>
#include <utility>

namespace teska {

void LoadAlarms::SetLimits(const limits::LimitSet& limits) {
  limits_ = limits;
  // Clearing loadSerial_ makes the next Follow restart again and feed every frame from 1 under the
  // new limits.
  Restart();
  loadSerial_.reset();
  // Rebuilt at once so the list no longer shows excursions found under the old limits.
  List();
}

void LoadAlarms::Restart() {
  finder_.emplace(limits_);
  closed_.clear();
  counted_ = {};
}

void LoadAlarms::Follow(const LoadState& state) {
  // A new load, or a table shorter than what was counted, invalidates the counts; everything is
  // fed again from frame 1.
  if (loadSerial_ != state.LoadSerial || state.SystCount() < counted_[0] || state.MemsCount() < counted_[1]) {
    Restart();
    loadSerial_ = state.LoadSerial;
  }
  if (!limits_.Empty()) {
    for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
      const RecordTable& table = state.Records(kind);
      int& counted = counted_[KindIndex(kind)];
      // Only frames past the count are fed: counted 10 and a table of 13 feed 11, 12 and 13.
      for (int n = counted + 1; n <= table.Count(); ++n) finder_->Feed(kind, table(n), n);
    }
    std::vector<limits::Excursion> closed = finder_->TakeClosed();
    closed_.insert(closed_.end(), closed.begin(), closed.end());
  }
  // Counts advance even without limits, so those frames are fed later only after a restart.
  counted_ = {state.SystCount(), state.MemsCount()};
  List();
}

void LoadAlarms::List() {
  listed_ = closed_;
  if (finder_) {
    const std::vector<limits::Excursion> ongoing = finder_->Ongoing();
    listed_.insert(listed_.end(), ongoing.begin(), ongoing.end());
  }
  // Stable, so equal channel and first frame keep closed excursions ahead of ongoing ones.
  std::stable_sort(listed_.begin(), listed_.end(),
                   [](const limits::Excursion& a, const limits::Excursion& b) {
                     return std::pair(a.Channel, a.First) < std::pair(b.Channel, b.First);
                   });
}

limits::AlarmLevel LoadAlarms::Highest() const {
  // Before the first Restart there is no finder, and the level is None.
  return finder_ ? finder_->Highest() : limits::AlarmLevel::None;
}

}  // namespace teska
