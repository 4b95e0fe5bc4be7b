// SPDX-License-Identifier: GPL-3.0-or-later
#include "mission/column_readout.h"

#include <algorithm>
#include <cmath>

namespace teska::mission {
// Halves, so that times near the ends of a double's range stay finite.
int PixelColumnOf(double x, double left, double right, int columns) {
  // For example, with left 0, right 100 and 10 columns, x = 25 gives 12.5 × 0.2 = 2.5, which is
  // column 2.
  const double place = (x * 0.5 - left / 2) * (columns / (right / 2 - left / 2));
  // x = right gives exactly columns, which is folded into the last column. A place left of left
  // floors to a negative column.
  return place < columns ? static_cast<int>(std::floor(place)) : columns - 1;
}

std::optional<ColumnReading> ReadColumn(std::span<const double> x, std::span<const double> values,
                                        double left, double right, int columns, int column, double cursor) {
  if (columns <= 0 || column < 0 || column >= columns || !(right > left) || !std::isfinite(left) ||
      !std::isfinite(right))
    return std::nullopt;
  // Only frames that have both a time and a value slot are read.
  const std::size_t count = std::min(x.size(), values.size());
  const std::span<const double> times = x.first(count);
  // Beyond a column's share of the view on either side, no frame can fall in it.
  const double share = (right - left) / columns;
  // For example, column 3 of 10 over 0..100 scans times 20 to 50. The exact column test below then
  // drops the frames that fall outside it.
  const double from = left + share * (column - 1);
  const double to = left + share * (column + 2);
  // The binary searches rely on x being ascending.
  auto at = std::lower_bound(times.begin(), times.end(), std::max(from, left));
  const auto end = std::upper_bound(at, times.end(), std::min(to, right));
  std::optional<ColumnReading> reading;
  for (; at != end; ++at) {
    // PixelColumnOf decides the column, so a frame belongs to the same column here as it does in
    // the decimation.
    if (PixelColumnOf(*at, left, right, columns) != column) continue;
    const auto i = static_cast<std::size_t>(at - times.begin());
    if (!reading) {
      reading.emplace();
      reading->Nearest = i;
    } else if (std::fabs(*at - cursor) < std::fabs(times[reading->Nearest] - cursor)) {
      // On a tie in distance, the earlier frame stays nearest.
      reading->Nearest = i;
    }
    // A frame is counted before its value is checked, so frames without a value still count in
    // Frames.
    ++reading->Frames;
    const double v = values[i];
    if (std::isnan(v)) continue;
    reading->Lowest = reading->Lowest ? std::min(*reading->Lowest, v) : v;
    reading->Highest = reading->Highest ? std::max(*reading->Highest, v) : v;
  }
  return reading;
}

FrameTimes TimesOfPlacedFrame(const PlacedFrames& frames, std::size_t placed) {
  // The placed index is turned into the frame's index in the timeline; all the times below are
  // read at that index.
  const std::size_t k = frames.Place.FrameAt(placed);
  const Timeline& timeline = *frames.Timeline;
  const auto known = [](UtcNanos time) {
    return time == NoReceptionTime ? std::nullopt : std::optional<UtcNanos>(time);
  };
  FrameTimes times;
  times.MissionTime = timeline.MissionTime[k];
  // A reading without boots leaves Boot and OnBoard empty, since OnBoardAt needs the frame's boot.
  if (k < timeline.Boot.size()) times.Boot = timeline.Boot[k];
  if (k < timeline.Boot.size()) times.OnBoard = known(timeline.OnBoardAt(k));
  times.EarliestReception = known(timeline.Reception[k]);
  return times;
}

}  // namespace teska::mission
