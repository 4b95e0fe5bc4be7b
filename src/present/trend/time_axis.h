// SPDX-License-Identifier: GPL-3.0-or-later
// The time axis of a trend: ticks on round steps of seconds, minutes, hours or days,
// labelled as elapsed mission time ("12 d 04 h") or as UTC ("2026-12-13 09:40").
#pragma once

#include <string>
#include <vector>

#include "present/format.h"
#include "present/trend/time_placement.h"

namespace teska::trend {

struct TimeTick {
  double At = 0.0;  // seconds on the scale
  std::string Label;
};

// At most mostTicks ticks between left and right, on the smallest round step that keeps
// within that many, each labelled to the precision its step needs. None for a view that
// has no width or is not finite.
std::vector<TimeTick> TimeTicks(double left, double right, int mostTicks, TimeScale scale);

// A point in time for a read-out: elapsed mission time as the frame boxes write it, or
// UTC to the second ("2026-12-13 09:41:06 UTC").
std::string TimeText(double seconds, TimeScale scale, const NumberStyle& style);

}  // namespace teska::trend
