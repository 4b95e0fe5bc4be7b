// SPDX-License-Identifier: GPL-3.0-or-later
// Where a kind's frames stand on a trend's time axis: by mission time, by the UTC time they
// were first received, or by their on-board time in UTC, limited to the frames an operator
// chose.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace teska::trend {

enum class TimeScale {
  Mission,  // seconds of mission time
  Utc,      // seconds since 1970-01-01 00:00 UTC, of each frame's earliest reception
  OnBoard,  // the same, of each frame's on-board time (its boot's T0 + its mission time)
};

// The frames a trend shows, in ascending time: for each its time and its index in the
// kind's timeline. Where every frame stands at its mission time, in timeline order, with
// none left out, AtMissionTime says so and X and Frame stay empty: the mission times are
// the places, and need no copy.
struct Placement {
  bool AtMissionTime = false;
  std::vector<double> X;
  std::vector<std::uint32_t> Frame;

  std::size_t FrameAt(std::size_t i) const { return AtMissionTime ? i : Frame[i]; }
};

// Places the frames that keep marks (every frame where keep is empty). On a UTC scale a
// frame stands at its time in utcNanos (its earliest reception, or its on-board time) and
// a frame without one (none) is left out. A time that is not finite is left out too.
Placement PlaceFrames(std::span<const double> missionTime, std::span<const std::int64_t> utcNanos,
                      std::int64_t none, std::span<const std::uint8_t> keep, TimeScale scale);

// A channel's values at the placed frames, in their order (for a placement not at mission time).
std::vector<double> ValuesAt(std::span<const double> values, const Placement& placement);

}  // namespace teska::trend
