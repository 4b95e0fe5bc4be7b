// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/trend/view_range.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace teska::trend {
namespace {

// Fraction of the data's width that WholeSpan adds on each side: times 0..100 give a width of 104,
// so the view runs from -2 to 102.
constexpr double Margin = 0.02;
constexpr double NarrowestSeconds = 10.0;
// Times are kept within this, so that a view's width (right - left) is always finite.
constexpr double Farthest = std::numeric_limits<double>::max() / 4;

// NaN becomes 0 and infinities become ±Farthest, so the subtractions that follow never produce NaN
// or infinity.
double Bounded(double x) {
  return std::isnan(x) ? 0.0 : std::clamp(x, -Farthest, Farthest);
}

}  // namespace

// A non-finite spacing counts as 0, which yields the 10 s floor; a spacing of 5 gives 20 s, and a
// spacing of 1 gives 4, raised to 10.
double NarrowestSpan(double typicalSpacing) {
  const double spacing = std::isfinite(typicalSpacing) ? typicalSpacing : 0.0;
  return std::clamp(4 * spacing, NarrowestSeconds, Farthest);
}

Span WholeSpan(double first, double last, double narrowest) {
  first = Bounded(first);
  last = Bounded(last);
  // A reversed pair collapses to 0..0, so the narrowest width applies, centred on 0.
  if (first > last) first = last = 0.0;
  const double width = std::max((last - first) * (1 + 2 * Margin), narrowest);
  const double middle = first / 2 + last / 2;
  return KeepWithin({middle - width / 2, middle + width / 2}, {-Farthest, Farthest});
}

Span KeepWithin(Span view, Span whole) {
  view.Left = Bounded(view.Left);
  view.Right = Bounded(view.Right);
  const double width = view.Right - view.Left;
  // The negated test also catches a zero or reversed width; either one, or a view at least as wide
  // as whole, yields whole itself.
  if (!(width > 0.0) || width >= whole.Right - whole.Left) return whole;
  // Rounding may make whole.Right - width fall below whole.Left: the whole's ends hold.
  const double left = std::max(std::min(view.Left, whole.Right - width), whole.Left);
  return {left, std::min(left + width, whole.Right)};
}

// For view 0..100, anchor 25 and factor 2, the width becomes 50 and the share is 0.25, so the
// result is 12.5..62.5 and the anchor stays a quarter of the way in.
Span ZoomAbout(Span view, Span whole, double anchor, double factor, double narrowest) {
  if (!(view.Right > view.Left)) view = whole;
  if (!(factor > 0.0) || !std::isfinite(factor)) return KeepWithin(view, whole);
  const double width = view.Right - view.Left;
  const double wholeWidth = whole.Right - whole.Left;
  const double newWidth = std::clamp(width / factor, std::min(narrowest, wholeWidth), wholeWidth);
  anchor = std::clamp(Bounded(anchor), view.Left, view.Right);
  const double share = width > 0.0 ? (anchor - view.Left) / width : 0.5;
  const double left = anchor - share * newWidth;
  return KeepWithin({left, left + newWidth}, whole);
}

Span Pan(Span view, Span whole, double seconds) {
  const double by = Bounded(seconds);
  return KeepWithin({view.Left + by, view.Right + by}, whole);
}

}  // namespace teska::trend
