// SPDX-License-Identifier: GPL-3.0-or-later
#include "mission/mission_alarms.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "mission/column_readout.h"

namespace teska::mission {
namespace {

// 0: no alarm; 1 warning; 2 critical.
std::uint8_t Rank(limits::LimitLevel level) {
  // Any level other than Critical counts as a warning; 0 stays free to mean no alarm in the rank
  // table.
  return level == limits::LimitLevel::Critical ? 2 : 1;
}

// 0 for a state within limits; otherwise 2 for critical and 1 for any other out-of-limits state.
int StateRank(limits::ValueState state) {
  if (!limits::IsOutOfLimits(state)) return 0;
  return limits::IsCritical(state) ? 2 : 1;
}

}  // namespace

std::vector<AlarmRun> PlaceAlarms(std::span<const limits::Excursion> excursions,
                                  const trend::Placement& place, std::size_t timelineSize) {
  std::vector<AlarmRun> runs;
  // This return also keeps timelineSize - 1 below from wrapping round to the largest size_t.
  if (excursions.empty() || timelineSize == 0) return runs;
  // Here a placed index is the timeline index, so each excursion becomes one run, clamped to the
  // timeline. With First -3, Last 12 and size 10, the run is 0..9. An excursion wholly past the
  // end (First 15, size 10) gives first 15 > last 9 and is dropped.
  if (place.AtMissionTime) {
    // Placed frames are the timeline's own, in its order.
    for (const limits::Excursion& e : excursions) {
      const auto first = static_cast<std::size_t>(std::max<std::int64_t>(e.First, 0));
      const auto last =
          std::min(static_cast<std::size_t>(std::max<std::int64_t>(e.Last, 0)), timelineSize - 1);
      if (first <= last) runs.push_back({first, last, e.Level});
    }
    // Overlapping excursions stay separate runs; sorting them by First gives the order that
    // AlarmColumns' partition_point relies on.
    std::sort(runs.begin(), runs.end(),
              [](const AlarmRun& a, const AlarmRun& b) { return a.First < b.First; });
    return runs;
  }
  // Otherwise each timeline frame's level, read again in the placement's order.
  std::vector<std::uint8_t> rank(timelineSize, 0);
  for (const limits::Excursion& e : excursions) {
    const std::int64_t end = std::min<std::int64_t>(e.Last, static_cast<std::int64_t>(timelineSize) - 1);
    for (std::int64_t k = std::max<std::int64_t>(e.First, 0); k <= end; ++k) {
      const auto i = static_cast<std::size_t>(k);
      rank[i] = std::max(rank[i], Rank(e.Level));
    }
  }
  // Placed frames next to each other with one level merge into a run, and a change of level starts
  // a new one. Placed ranks 1,1,2,0,1 give runs 0..1 warning, 2..2 critical and 4..4 warning.
  for (std::size_t i = 0; i < place.X.size(); ++i) {
    const std::size_t frame = place.FrameAt(i);
    const std::uint8_t r = frame < timelineSize ? rank[frame] : 0;
    if (r == 0) continue;
    const limits::LimitLevel level = r == 2 ? limits::LimitLevel::Critical : limits::LimitLevel::Warning;
    if (!runs.empty() && runs.back().Last + 1 == i && runs.back().Level == level) {
      runs.back().Last = i;
    } else {
      runs.push_back({i, i, level});
    }
  }
  return runs;
}

std::vector<limits::AlarmLevel> AlarmColumns(std::span<const double> x, std::span<const AlarmRun> runs,
                                             double left, double right, int columns) {
  // One mark per column, all None to begin with; a negative width gives no columns at all.
  std::vector<limits::AlarmLevel> marks(static_cast<std::size_t>(std::max(columns, 0)),
                                        limits::AlarmLevel::None);
  // Halving both edges before subtracting keeps huge finite edges from overflowing to infinity,
  // and a NaN fails the negated test. A degenerate view leaves every column None.
  if (columns <= 0 || !std::isfinite(left) || !std::isfinite(right) || !(right / 2 - left / 2 > 0.0))
    return marks;
  // Runs lie in the order of their times: those ending before the view are skipped at once.
  const auto within = [&](const AlarmRun& run) { return run.Last < x.size(); };
  // The runs wholly left of the view lie first, so this finds the first run that ends at or after
  // left. A run whose Last falls outside x stops the skip.
  auto run = std::partition_point(runs.begin(), runs.end(),
                                  [&](const AlarmRun& r) { return within(r) && x[r.Last] < left; });
  // The loop ends at the first run that starts right of the view, or that indexes beyond x.
  for (; run != runs.end() && within(*run) && x[run->First] <= right; ++run) {
    const double from = x[run->First];
    const double to = x[run->Last];
    // A run that begins left of the view fills from column 0. The clamp keeps a column computed at
    // the right edge inside the plot.
    const int first =
        from <= left ? 0 : std::clamp(PixelColumnOf(from, left, right, columns), 0, columns - 1);
    const int last =
        to >= right ? columns - 1 : std::clamp(PixelColumnOf(to, left, right, columns), 0, columns - 1);
    const limits::AlarmLevel level = limits::AlarmOf(run->Level);
    for (int c = first; c <= last; ++c) {
      limits::AlarmLevel& mark = marks[static_cast<std::size_t>(c)];
      // Where runs share a column, the larger level by the enum's order is kept.
      mark = std::max(mark, level);
    }
  }
  return marks;
}

// With low in warning and high critical, high's state wins. With both ends in warning, the tie
// goes to high. With both ends within limits, the result is InLimits, whatever StateOf returned
// for them.
limits::ValueState BandState(const limits::Bounds& bounds, double low, double high) {
  const limits::ValueState lowState = bounds.StateOf(low);
  const limits::ValueState highState = bounds.StateOf(high);
  if (StateRank(lowState) > StateRank(highState)) return lowState;
  return StateRank(highState) > 0 ? highState : limits::ValueState::InLimits;
}

}  // namespace teska::mission
