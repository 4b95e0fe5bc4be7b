// SPDX-License-Identifier: GPL-3.0-or-later
// What a trend's read-out tells of the pixel column under the mouse: the frame nearest the
// mouse's time within that column, how many frames the column holds with their lowest and
// highest value, and that frame's own times, never the mouse's.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "mission/mission_model.h"

namespace teska::mission {

// One channel's frames in one pixel column.
struct ColumnReading {
  std::size_t Nearest = 0;       // the placed frame nearest the mouse's time
  std::size_t Frames = 0;        // placed frames in the column, with a value or not
  std::optional<double> Lowest;  // of the values the column's frames carry
  std::optional<double> Highest;

  bool operator==(const ColumnReading&) const = default;
};

// The frames at x (ascending) that a plot columns wide over left to right draws in column
// (0 to columns - 1), by the rule its decimation follows, with their values (NaN: none):
// the one nearest cursor, and the column's extremes. None where the column holds no frame.
std::optional<ColumnReading> ReadColumn(std::span<const double> x, std::span<const double> values,
                                        double left, double right, int columns, int column, double cursor);

// The column (0 to columns - 1) that time x within left..right falls in on a plot columns
// wide, by the rule the decimation follows: the right edge belongs to the last column.
int PixelColumnOf(double x, double left, double right, int columns);

// A frame's times as the archive's readings give them.
struct FrameTimes {
  double MissionTime = 0.0;
  std::optional<archive::BootId> Boot;        // none where the reading carries no boots
  std::optional<UtcNanos> OnBoard;            // T0 + mission time; none without a reception time
  std::optional<UtcNanos> EarliestReception;  // none where no reception had a time
};

// The times of placed frame placed (an index into frames.X).
FrameTimes TimesOfPlacedFrame(const PlacedFrames& frames, std::size_t placed);

}  // namespace teska::mission
