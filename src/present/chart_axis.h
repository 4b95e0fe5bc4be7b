// SPDX-License-Identifier: GPL-3.0-or-later
// Where the channel chart's axes run and where their ticks stand, computed without
// a chart: any series of doubles, from the smallest subnormal to the largest finite
// value and with any spread, gives a range that holds every point and a few ticks,
// and nothing in the computation overflows.
#pragma once

#include <span>
#include <string>

namespace teska {

// The value axis. A chart draws value v at ToAxis(v, Exponent): values far outside the
// plain range are drawn divided by a power of ten, so that the axis span of a series
// from -1.7E+308 to +1.7E+308 is a finite number.
struct ValueAxis {
  double Bottom = 0.0;  // drawn units
  double Top = 1.0;
  double Step = 0.2;    // between two ticks, drawn units; always positive and finite
  double Anchor = 0.0;  // a tick stands here, a whole number of steps below Bottom or at it
  int Exponent = 0;     // drawn = value / 10^Exponent
  // printf form of a tick's drawn value, saying the value itself: "%.2f", or "%.1fE+300"
  // while Exponent is 300.
  std::string LabelFormat = "%.1f";
};

// No more ticks than this between Bottom and Top, however the range was chosen.
inline constexpr int MostValueTicks = 8;

// value / 10^exponent, in steps that neither overflow nor lose a subnormal value.
double ToAxis(double value, int exponent);

// The axis for a whole series: a range on whole steps of 1, 2 or 5 (with a margin, so that
// no point sits on the plot's edge), about six steps long. Values that are not finite are
// left out; an empty series gives 0 to 1.
ValueAxis ChooseValueAxis(std::span<const double> values);

// Ticks for a range the operator zoomed to, in the drawn units of exponent. A range that
// is not finite or has no length gets the ticks of 0 to 1.
ValueAxis ValueTicks(double bottom, double top, int exponent);

// How many ticks a chart lays out for axis, counted as the chart counts them: from the
// first whole step at or above Bottom, adding Step while the tick is not above Top.
// Stops counting after limit.
int CountTicks(const ValueAxis& axis, int limit);

// The smallest of 1, 2 or 5 times a power of ten that is at least least (a positive
// number; anything else gives 1): the step of an axis label.
double RoundStepAtLeast(double least);

}  // namespace teska
