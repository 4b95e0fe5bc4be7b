// SPDX-License-Identifier: GPL-3.0-or-later
// A long series drawn in a few points per pixel column: the lowest and highest value of
// each column, so that no spike is lost, and where the line breaks, so that passes hours
// apart, or a frame without the value, are not joined across.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace teska::trend {

// The values of the points of one pixel column, left to right.
struct Column {
  int Index = 0;  // 0 to columns - 1; -1 and columns hold the nearest point outside the view
  double Min = 0.0;
  double Max = 0.0;
  double First = 0.0;  // the column's first and last value, where lines join it to its neighbours
  double Last = 0.0;
  double FirstAt = 0.0;  // the times of the first and last point with a value
  double LastAt = 0.0;
  std::uint32_t Points = 0;
  bool JoinsPrevious = false;  // a line runs from the previous column's last value to First
};

// Columns holding a value of the points x (ascending seconds), y (NaN: no value) between
// left and right on a plot columns wide, each joined to the one before unless more than
// gap seconds lie between their points or a point without a value does. The nearest
// point beyond each side is included, so that lines run on to the edges. Nothing when the
// view has no width or is not finite.
std::vector<Column> Decimate(std::span<const double> x, std::span<const double> y, double left, double right,
                             int columns, double gap);

// The usual spacing of a series: the median of the spacings between its points that are
// not zero (of an even sample of them for a long series); 0 for fewer than two distinct times.
double TypicalSpacing(std::span<const double> x);

// Points further apart than this are not joined by a line: ten times the usual spacing,
// and never less than ten minutes, so that a pass is one line and passes are apart.
double GapSpacing(double typicalSpacing);

}  // namespace teska::trend
