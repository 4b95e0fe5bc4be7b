// SPDX-License-Identifier: GPL-3.0-or-later
// Series of doubles through the trend plot's arithmetic. The bytes are read as doubles:
// a view (left, right), a zoom anchor and factor, then pairs of time and value (times
// sorted, values as they come, NaN included); the first byte picks the column count.
// Checks: columns stand in order within the plot and one beyond each side; each column's
// values lie within its extremes; the extremes of the columns are those of the points in
// view, so no spike is lost; every point with a value in view is counted once; time ticks
// are few, in order, within the view and labelled briefly; zoom and pan stay within the
// whole and keep a width; scatter pixels are each marked once, inside the picture.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "present/trend/decimation.h"
#include "present/trend/scatter.h"
#include "present/trend/time_axis.h"
#include "present/trend/view_range.h"

namespace {

using namespace teska::trend;

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

double DoubleAt(const std::uint8_t* data, std::size_t& offset, std::size_t size) {
  double x = 0;
  if (offset + sizeof x <= size) std::memcpy(&x, data + offset, sizeof x);
  offset += sizeof x;
  return x;
}

void CheckColumns(const std::vector<double>& x, const std::vector<double>& y, double left, double right,
                  int columns) {
  const std::vector<Column> out = Decimate(x, y, left, right, columns, GapSpacing(TypicalSpacing(x)));
  if (!(right / 2 - left / 2 > 0.0) || columns <= 0) {
    Require(out.empty(), "columns for a view without width or a plot without columns");
    return;
  }
  int previous = -2;
  double low = INFINITY;
  double high = -INFINITY;
  std::uint64_t counted = 0;
  for (const Column& c : out) {
    Require(c.Index > previous && c.Index >= -1 && c.Index <= columns, "columns out of order or place");
    previous = c.Index;
    Require(c.Points > 0, "empty column");
    Require(c.Min <= c.First && c.First <= c.Max && c.Min <= c.Last && c.Last <= c.Max,
            "value beyond extremes");
    if (c.Index >= 0 && c.Index < columns) {
      low = std::min(low, c.Min);
      high = std::max(high, c.Max);
      counted += c.Points;
    }
  }
  double wantLow = INFINITY;
  double wantHigh = -INFINITY;
  std::uint64_t want = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i] < left || x[i] > right || std::isnan(y[i])) continue;
    wantLow = std::min(wantLow, y[i]);
    wantHigh = std::max(wantHigh, y[i]);
    ++want;
  }
  Require(counted == want, "a point in view counted other than once");
  Require(want == 0 || (low == wantLow && high == wantHigh), "a column lost an extreme");
}

void CheckTicks(double left, double right, int most) {
  for (const TimeScale scale : {TimeScale::Mission, TimeScale::Utc}) {
    const std::vector<TimeTick> ticks = TimeTicks(left, right, most, scale);
    Require(ticks.size() <= static_cast<std::size_t>(std::max(most, 0)), "too many ticks");
    for (std::size_t i = 0; i < ticks.size(); ++i) {
      Require(ticks[i].At >= left && ticks[i].At <= right, "tick outside the view");
      Require(i == 0 || ticks[i].At > ticks[i - 1].At, "ticks out of order");
      Require(!ticks[i].Label.empty() && ticks[i].Label.size() < 40, "label empty or long");
    }
  }
}

void CheckView(double left, double right, double anchor, double factor, double spacing) {
  const double narrowest = NarrowestSpan(spacing);
  const Span whole = WholeSpan(left, right, narrowest);
  Require(std::isfinite(whole.Left) && std::isfinite(whole.Right) && whole.Left < whole.Right, "bad whole");
  const Span view = ZoomAbout(whole, whole, anchor, factor, narrowest);
  const Span moved = Pan(view, whole, anchor);
  for (const Span& s : {view, moved}) {
    if (!(s.Left >= whole.Left && s.Right <= whole.Right))
      std::fprintf(stderr, "whole %.17g..%.17g view %.17g..%.17g (anchor %.17g factor %.17g)\n", whole.Left,
                   whole.Right, s.Left, s.Right, anchor, factor);
    Require(s.Left >= whole.Left && s.Right <= whole.Right, "view beyond the whole");
    Require(s.Right > s.Left && std::isfinite(s.Right - s.Left), "view without width");
  }
}

void CheckPixels(const std::vector<double>& x, const std::vector<double>& y, double left, double right) {
  constexpr int Width = 37;
  constexpr int Height = 23;
  const std::vector<std::uint32_t> pixels = OccupiedPixels(x, y, {left, right}, {left, right}, Width, Height);
  for (std::size_t i = 0; i < pixels.size(); ++i) {
    Require(pixels[i] < Width * Height, "pixel outside the picture");
    Require(i == 0 || pixels[i] > pixels[i - 1], "pixel marked twice");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int columns = data[0] % 64;
  std::size_t offset = 1;
  const double a = DoubleAt(data, offset, size);
  const double b = DoubleAt(data, offset, size);
  const double anchor = DoubleAt(data, offset, size);
  const double factor = DoubleAt(data, offset, size);
  std::vector<double> x;
  std::vector<double> y;
  while (offset + 16 <= size && x.size() < 4096) {
    const double t = DoubleAt(data, offset, size);
    const double v = DoubleAt(data, offset, size);
    if (!std::isfinite(t)) continue;
    x.push_back(t);
    y.push_back(std::isinf(v) ? NAN : v);
  }
  std::sort(x.begin(), x.end());
  if (std::isfinite(a) && std::isfinite(b)) {
    const double left = std::min(a, b);
    const double right = std::max(a, b);
    CheckColumns(x, y, left, right, columns);
    CheckTicks(left, right, columns % 12);
    CheckView(left, right, anchor, factor, TypicalSpacing(x));
    CheckPixels(x, y, left, right);
  }
  return 0;
}
