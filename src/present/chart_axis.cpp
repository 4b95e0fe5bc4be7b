// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/chart_axis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace teska {
namespace {

// Series whose largest magnitude lies in this range are drawn as they are, with plain
// labels; beyond it the labels would run to hundreds of digits.
constexpr double PlainFrom = 1e-4;
constexpr double PlainBelow = 1e15;

// A step never falls below this fraction of the range's size, so that adding it to a
// tick always moves the tick: the chart lays out ticks by repeated addition.
constexpr double FinestRelativeStep = 0x1p-40;
// Values closer than this, relative to their size, chart as one value, with a band
// around them: a sixth of a narrower span would fall below the finest step, and the
// axis would get fewer than two ticks.
constexpr double FinestRelativeSpan = 1e-11;
static_assert(FinestRelativeSpan / 6 > FinestRelativeStep);

constexpr double LargestPowerOfTen = 1e308;
constexpr double SmallestStep = 1e-300;
constexpr int MostDecimals = 17;

double FloorToStep(double x, double step) {
  double floored = std::floor(x / step) * step;
  if (floored > x) floored -= step;  // the quotient rounded up to a whole number
  return floored;
}

double CeilToStep(double x, double step) {
  double ceiled = std::ceil(x / step) * step;
  if (ceiled < x) ceiled += step;
  return ceiled;
}

// The power of ten the series is drawn in: 0 within the plain range.
int ChooseExponent(double largestMagnitude) {
  if (largestMagnitude == 0.0 || (largestMagnitude >= PlainFrom && largestMagnitude < PlainBelow)) return 0;
  return static_cast<int>(std::floor(std::log10(largestMagnitude)));
}

// "%.<decimals>f", with "E+<exponent>" after it while the axis is drawn in a power of ten.
std::string LabelFormatFor(double step, int exponent) {
  const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, MostDecimals);
  char format[32];
  if (exponent == 0) {
    std::snprintf(format, sizeof format, "%%.%df", decimals);
  } else {
    std::snprintf(format, sizeof format, "%%.%dfE%c%02d", decimals, exponent < 0 ? '-' : '+',
                  exponent < 0 ? -exponent : exponent);
  }
  return format;
}

}  // namespace

double ToAxis(double value, int exponent) {
  if (exponent > 0) return value / std::pow(10.0, std::min(exponent, 308));
  // 10^324 is no double: a subnormal value is scaled up in two steps.
  int up = -exponent;
  while (up > 300) {
    value *= 1e300;
    up -= 300;
  }
  return up == 0 ? value : value * std::pow(10.0, up);
}

double RoundStepAtLeast(double least) {
  if (!(least > 0.0) || !std::isfinite(least)) return 1.0;
  least = std::clamp(least, SmallestStep, LargestPowerOfTen);
  const double power = std::pow(10.0, std::floor(std::log10(least)));
  for (const double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= least) return factor * power;
  }
  return std::min(10.0 * power, LargestPowerOfTen);
}

ValueAxis ValueTicks(double bottom, double top, int exponent) {
  if (!std::isfinite(bottom) || !std::isfinite(top) || !(top > bottom)) return ValueTicks(0.0, 1.0, 0);
  // About six steps; halves first, so that the span of the widest range cannot overflow.
  const double sixth = (top / 2 - bottom / 2) / 3;
  const double size = std::max(std::fabs(bottom), std::fabs(top));
  ValueAxis axis;
  axis.Bottom = bottom;
  axis.Top = top;
  axis.Exponent = exponent;
  axis.Step = RoundStepAtLeast(std::max(sixth, size * FinestRelativeStep));
  axis.Anchor = FloorToStep(bottom, axis.Step);
  if (!std::isfinite(axis.Anchor)) axis.Anchor = bottom;
  axis.LabelFormat = LabelFormatFor(axis.Step, exponent);
  return axis;
}

ValueAxis ChooseValueAxis(std::span<const double> values) {
  bool any = false;
  double low = 0.0;
  double high = 0.0;
  for (const double value : values) {
    if (!std::isfinite(value)) continue;
    low = any ? std::min(low, value) : value;
    high = any ? std::max(high, value) : value;
    any = true;
  }
  if (!any) return ValueTicks(0.0, 1.0, 0);
  const int exponent = ChooseExponent(std::max(std::fabs(low), std::fabs(high)));
  const double drawnLow = ToAxis(low, exponent);
  const double drawnHigh = ToAxis(high, exponent);
  const double size = std::max(std::fabs(drawnLow), std::fabs(drawnHigh));
  double bottom = drawnLow;
  double top = drawnHigh;
  if (!(top - bottom > size * FinestRelativeSpan)) {
    // One value (or values the same to the last digits): a band around it.
    const double pad = exponent == 0 ? std::max(size * 0.05, 1.0) : size * 0.05;
    bottom -= pad;
    top += pad;
  }
  const double step = RoundStepAtLeast(std::max((top - bottom) / 6, size * FinestRelativeStep));
  bottom = FloorToStep(bottom, step);
  top = CeilToStep(top, step);
  // A point on the plot's edge would show half a marker.
  const double edge = (top - bottom) * 0.04;
  if (drawnHigh > top - edge) top += edge;
  if (drawnLow < bottom + edge) bottom -= edge;
  return ValueTicks(bottom, top, exponent);
}

int CountTicks(const ValueAxis& axis, int limit) {
  if (!(axis.Top > axis.Bottom)) return 0;
  const double first = axis.Anchor - std::floor((axis.Anchor - axis.Bottom) / axis.Step) * axis.Step;
  int count = 0;
  for (double tick = first; tick <= axis.Top && count < limit; tick += axis.Step) ++count;
  return count;
}

}  // namespace teska
