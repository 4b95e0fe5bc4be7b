// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/trend/decimation.h"

#include <algorithm>
#include <cmath>

namespace teska::trend {
namespace {

constexpr double GapFactor = 10.0;
constexpr double ShortestGap = 600.0;

}  // namespace

std::vector<Column> Decimate(std::span<const double> x, std::span<const double> y, double left, double right,
                             int columns, double gap) {
  std::vector<Column> out;
  // Halves: the width of a view from -1.7E+308 to +1.7E+308 is finite.
  const double halfWidth = right / 2 - left / 2;
  if (columns <= 0 || !std::isfinite(left) || !std::isfinite(right) || !(halfWidth > 0.0)) return out;
  const std::size_t count = std::min(x.size(), y.size());
  const auto first = std::lower_bound(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(count), left);
  const auto last = std::upper_bound(first, x.begin() + static_cast<std::ptrdiff_t>(count), right);
  const std::size_t inFrom = static_cast<std::size_t>(first - x.begin());
  const std::size_t inTo = static_cast<std::size_t>(last - x.begin());
  const std::size_t from = inFrom > 0 ? inFrom - 1 : 0;
  const std::size_t to = inTo < count ? inTo + 1 : count;
  const double scale = columns / halfWidth;
  const double halfLeft = left / 2;

  bool broken = true;  // nothing drawn yet, or a point without a value since the last
  double previousX = 0.0;
  for (std::size_t i = from; i < to; ++i) {
    const double v = y[i];
    if (std::isnan(v)) {
      broken = true;
      continue;
    }
    int index = columns;
    if (i < inFrom) {
      index = -1;
    } else if (i < inTo) {
      // Not below 0 within the view: truncation is the floor, and cheaper.
      const double place = (x[i] * 0.5 - halfLeft) * scale;
      index = place < columns ? static_cast<int>(place) : columns - 1;
    }
    if (out.empty() || out.back().Index != index) {
      Column column;
      column.Index = index;
      column.Min = column.Max = column.First = column.Last = v;
      column.FirstAt = column.LastAt = x[i];
      column.Points = 1;
      column.JoinsPrevious = !broken && x[i] - previousX <= gap;
      out.push_back(column);
    } else {
      Column& column = out.back();
      column.Min = std::min(column.Min, v);
      column.Max = std::max(column.Max, v);
      column.Last = v;
      column.LastAt = x[i];
      ++column.Points;
    }
    broken = false;
    previousX = x[i];
  }
  return out;
}

double TypicalSpacing(std::span<const double> x) {
  // The median of an even sample of at most this many spacings: as good for telling passes
  // apart, without a copy of a million of them.
  constexpr std::size_t Sample = 1 << 16;
  const std::size_t every = std::max<std::size_t>(1, x.size() / Sample);
  std::vector<double> spacings;
  spacings.reserve(std::min(x.size(), Sample + 1));
  for (std::size_t i = 1; i < x.size(); i += every) {
    const double spacing = x[i] - x[i - 1];
    if (spacing > 0.0 && std::isfinite(spacing)) spacings.push_back(spacing);
  }
  if (spacings.empty()) return 0.0;
  const auto middle = spacings.begin() + static_cast<std::ptrdiff_t>(spacings.size() / 2);
  std::nth_element(spacings.begin(), middle, spacings.end());
  return *middle;
}

double GapSpacing(double typicalSpacing) {
  return std::max(typicalSpacing * GapFactor, ShortestGap);
}

}  // namespace teska::trend
