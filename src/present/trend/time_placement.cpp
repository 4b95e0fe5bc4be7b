// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/trend/time_placement.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace teska::trend {

namespace {

// Every frame kept, at a finite mission time, in ascending order: the mission times are the
// places as they stand.
bool WholeAtMissionTime(std::span<const double> missionTime, std::span<const std::uint8_t> keep) {
  const std::size_t count = missionTime.size();
  if (!keep.empty() && (keep.size() < count || std::ranges::count(keep.first(count), 0) != 0)) return false;
  return std::ranges::all_of(missionTime, [](double x) { return std::isfinite(x); }) &&
         std::ranges::is_sorted(missionTime);
}

}  // namespace

Placement PlaceFrames(std::span<const double> missionTime, std::span<const std::int64_t> utcNanos,
                      std::int64_t none, std::span<const std::uint8_t> keep, TimeScale scale) {
  const bool utc = scale != TimeScale::Mission;
  // Checked first, so that a million places are not copied only to be dropped again.
  if (!utc && WholeAtMissionTime(missionTime, keep)) return {true, {}, {}};
  Placement placement;
  const std::size_t count = missionTime.size();
  placement.X.reserve(count);
  std::vector<std::uint32_t> frames;
  frames.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    const bool kept = keep.empty() || (i < keep.size() && keep[i] != 0);
    double x = 0.0;
    if (utc) {
      if (i >= utcNanos.size() || utcNanos[i] == none) continue;
      // Whole seconds and the nanoseconds apart: seconds near 2^31 keep their microseconds.
      x = static_cast<double>(utcNanos[i] / 1'000'000'000) +
          static_cast<double>(utcNanos[i] % 1'000'000'000) * 1e-9;
    } else {
      x = missionTime[i];
    }
    if (!kept || !std::isfinite(x)) continue;
    placement.X.push_back(x);
    frames.push_back(static_cast<std::uint32_t>(i));
  }
  // Receptions mostly come in mission-time order; sort only where they do not.
  const bool sorted = std::is_sorted(placement.X.begin(), placement.X.end());
  placement.Frame = std::move(frames);
  if (!sorted) {
    std::vector<std::uint32_t> order(placement.X.size());
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return placement.X[a] < placement.X[b]; });
    Placement ordered;
    ordered.X.reserve(order.size());
    ordered.Frame.reserve(order.size());
    for (const std::uint32_t i : order) {
      ordered.X.push_back(placement.X[i]);
      ordered.Frame.push_back(placement.Frame[i]);
    }
    placement = std::move(ordered);
  }
  return placement;
}

std::vector<double> ValuesAt(std::span<const double> values, const Placement& placement) {
  std::vector<double> picked(placement.AtMissionTime ? values.size() : placement.X.size());
  for (std::size_t i = 0; i < picked.size(); ++i) {
    const std::size_t frame = placement.FrameAt(i);
    picked[i] = frame < values.size() ? values[frame] : std::nan("");
  }
  return picked;
}

}  // namespace teska::trend
