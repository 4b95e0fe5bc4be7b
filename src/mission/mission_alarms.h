// SPDX-License-Identifier: GPL-3.0-or-later
// A channel's alarms where the mission window draws them: its excursions over the chosen
// logs (counted as teska-archive limits counts them) as runs of the frames placed on a time
// axis, and those runs in the pixel columns of a view, so that no alarm hides however many
// frames share a column; and the state that a column's band of values shows against the
// channel's limits.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "core/limits/alarm.h"
#include "core/limits/excursions.h"
#include "core/limits/limits.h"
#include "present/trend/time_placement.h"

namespace teska::mission {

// Placed frames (indexes into a placement's times), first to last, within one excursion.
struct AlarmRun {
  std::size_t First = 0;
  std::size_t Last = 0;
  limits::LimitLevel Level = limits::LimitLevel::Warning;  // the highest the alarm reached

  bool operator==(const AlarmRun&) const = default;
};

// The excursions (positions on a kind's timeline of timelineSize frames) as runs of the
// frames place put on the axis, in its order: placed frames next to each other within one
// excursion make one run. Frames the placement left out are in none.
std::vector<AlarmRun> PlaceAlarms(std::span<const limits::Excursion> excursions,
                                  const trend::Placement& place, std::size_t timelineSize);

// For each pixel column of a plot columns wide over left..right, the highest level of an
// alarm whose run reaches into it (None: no alarm). A run covers the columns from its
// first frame's to its last frame's, however few frames lie between (the alarm stayed
// raised); beyond an edge of the view, up to that edge. x: the placed frames' times,
// ascending, as the runs index them.
std::vector<limits::AlarmLevel> AlarmColumns(std::span<const double> x, std::span<const AlarmRun> runs,
                                             double left, double right, int columns);

// The state that a column's band of values from low to high shows: the more severe of its
// ends' states (critical before warning; the high end where both are of one level), or
// InLimits where both ends are in limits.
limits::ValueState BandState(const limits::Bounds& bounds, double low, double high);

}  // namespace teska::mission
