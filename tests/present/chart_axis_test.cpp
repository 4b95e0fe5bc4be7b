// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/chart_axis.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

namespace teska {
namespace {

struct AxisCase {
  const char* Name;
  std::vector<double> Values;
  int Exponent;
  double Bottom;  // drawn units
  double Top;
  double Step;
  const char* LabelFormat;
};
// A row prints as the case it names, in test listings and failure messages.
void PrintTo(const AxisCase& row, std::ostream* out) {
  *out << row.Name;
}

class ValueAxisOfASeries : public ::testing::TestWithParam<AxisCase> {};

// Each row's axis is checked against its expected exponent, bounds, step and label format. Every
// finite value of the row must then lie within the bounds once scaled. The tick count must fall
// between 2 and MostValueTicks.
TEST_P(ValueAxisOfASeries, HoldsEveryPointOnRoundStepsWithAFewTicks) {
  // The expected bounds need not lie on a step: the temperature row expects a bottom of 23.9 with
  // a step of 0.5.
  const AxisCase& row = GetParam();
  const ValueAxis axis = ChooseValueAxis(row.Values);
  EXPECT_EQ(axis.Exponent, row.Exponent);
  // The tolerance is a billionth of the row's step, so rows far from one, such as those in E+308
  // or E-324, compare at their own scale.
  EXPECT_NEAR(axis.Bottom, row.Bottom, row.Step * 1e-9);
  EXPECT_NEAR(axis.Top, row.Top, row.Step * 1e-9);
  EXPECT_DOUBLE_EQ(axis.Step, row.Step);
  EXPECT_EQ(axis.LabelFormat, row.LabelFormat);
  // NaN and infinities are not drawn, so only finite values must fit between Bottom and Top, both
  // ends included.
  for (const double value : row.Values) {
    if (!std::isfinite(value)) continue;
    const double drawn = ToAxis(value, axis.Exponent);
    EXPECT_TRUE(drawn >= axis.Bottom && drawn <= axis.Top) << value;
  }
  const int ticks = CountTicks(axis, 1000);
  EXPECT_GE(ticks, 2);
  EXPECT_LE(ticks, MostValueTicks);
}

// Extreme doubles for the rows: the largest finite double, the smallest positive subnormal, a
// quiet NaN and infinity.
constexpr double Largest = DBL_MAX;
constexpr double Subnormal = std::numeric_limits<double>::denorm_min();
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Infinity = std::numeric_limits<double>::infinity();

// Each row becomes a test named after its Name. For example, mission times 725 to 790 expect a
// step of 20 from 720 to 800, which is four steps.
INSTANTIATE_TEST_SUITE_P(
    Rows, ValueAxisOfASeries,
    ::testing::Values(
        AxisCase{"TemperaturesOnHalfDegrees", {24.0, 25.5, 26.25}, 0, 23.9, 26.5, 0.5, "%.1f"},
        AxisCase{"MissionTimesOnWholeTwenties", {725, 745, 790}, 0, 720, 800, 20, "%.0f"},
        AxisCase{"OneValueGetsABandAroundIt", {725}, 0, 680, 780, 20, "%.0f"},
        AxisCase{"ZeroAloneGetsMinusOneToOne", {0, 0}, 0, -1, 1, 0.5, "%.1f"},
        AxisCase{"LargestBesideZeroIsDrawnInItsPowerOfTen", {0, 1e308}, 308, -0.04, 1.04, 0.2, "%.1fE+308"},
        AxisCase{"OppositeLargestHaveAFiniteSpan", {-Largest, Largest}, 308, -2, 2, 1, "%.0fE+308"},
        AxisCase{"LargestAlone", {Largest}, 308, 1.7, 1.9, 0.05, "%.2fE+308"},
        // The same to eleven digits: a step fine enough for their difference would not move a tick.
        AxisCase{"NearlyEqualValuesGetABandAroundThem",
                 {2.5673651826602634e151, 2.5673651826636406e151},
                 151,
                 2.4,
                 2.7,
                 0.05,
                 "%.2fE+151"},
        AxisCase{"SubnormalBesideZero", {0, Subnormal}, -324, -0.2, 5.2, 1, "%.0fE-324"},
        AxisCase{"SmallBeyondThePlainRange", {1e-5, 3e-5}, -5, 0.92, 3.08, 0.5, "%.1fE-05"},
        AxisCase{"NotFiniteValuesAreLeftOut", {NaN, 1, Infinity, 3, -Infinity}, 0, 0.92, 3.08, 0.5, "%.1f"}),
    [](const auto& row) { return std::string(row.param.Name); });

// An empty series and a series of only NaN and infinity both fall back to 0 to 1 at exponent 0.
TEST(ChooseValueAxis, ASeriesWithoutFiniteValuesGetsZeroToOne) {
  for (const std::vector<double>& values : {std::vector<double>{}, std::vector<double>{NaN, Infinity}}) {
    const ValueAxis axis = ChooseValueAxis(values);
    EXPECT_EQ(axis.Bottom, 0);
    EXPECT_EQ(axis.Top, 1);
    EXPECT_EQ(axis.Exponent, 0);
  }
}

// Ticks are laid out by repeated addition: a zoom far into large values keeps a step
// that moves the tick, and a step never falls to zero or below a subnormal range.
TEST(ValueTicks, AZoomedRangeGetsAStepThatStillMovesItsTicks) {
  // The zoomed range runs from 1e14 to two representable doubles above it. At that size any step
  // small enough for so narrow a range could vanish when added, so the test asks that start plus
  // step still exceed start.
  const double start = 1e14;
  const ValueAxis axis = ValueTicks(start, std::nextafter(std::nextafter(start, 2e14), 2e14), 0);
  EXPECT_GT(start + axis.Step, start);
  EXPECT_LE(CountTicks(axis, 1000), MostValueTicks);
  // A range of only the subnormals on either side of zero must still get a positive step and no
  // more than MostValueTicks ticks.
  const ValueAxis tiny = ValueTicks(-Subnormal, Subnormal, 0);
  EXPECT_GT(tiny.Step, 0);
  EXPECT_LE(CountTicks(tiny, 1000), MostValueTicks);
}

TEST(ValueTicks, ARangeThatIsNotFiniteOrEmptyGetsTheTicksOfZeroToOne) {
  // The rejected ranges are an infinite bottom, a NaN top, an empty range (2 to 2) and a reversed
  // one (3 to 1). Each gets 0 to 1 in steps of 0.2.
  for (const auto& [bottom, top] :
       {std::pair{-Infinity, 1.0}, std::pair{0.0, NaN}, std::pair{2.0, 2.0}, std::pair{3.0, 1.0}}) {
    const ValueAxis axis = ValueTicks(bottom, top, 0);
    EXPECT_EQ(axis.Bottom, 0);
    EXPECT_EQ(axis.Top, 1);
    EXPECT_DOUBLE_EQ(axis.Step, 0.2);
  }
}

// The value is scaled by ten to the minus exponent. The subnormal row asks for its mantissa even
// though ten to the 324 is itself no finite double. Exponent 0 leaves the value untouched.
TEST(ToAxis, ScalesEveryFiniteValueWithoutOverflowOrLosingASubnormal) {
  EXPECT_DOUBLE_EQ(ToAxis(Largest, 308), 1.7976931348623157);
  EXPECT_DOUBLE_EQ(ToAxis(-Largest, 308), -1.7976931348623157);
  EXPECT_NEAR(ToAxis(Subnormal, -324), 4.9406564584124654, 1e-12);
  EXPECT_EQ(ToAxis(26.25, 0), 26.25);
}

// The step is the smallest of 1, 2 or 5 times a power of ten at or above the request: 0.16 gives
// 0.2, 3 gives 5, 7 gives 10, and 20 is kept as is. The next such step after 1e308 is 2e308, which
// is no finite double, so 1.5e308 expects 1e308. Zero and NaN give 1.
TEST(RoundStepAtLeast, IsOneTwoOrFiveTimesAPowerOfTen) {
  EXPECT_EQ(RoundStepAtLeast(0.16), 0.2);
  EXPECT_EQ(RoundStepAtLeast(3), 5);
  EXPECT_EQ(RoundStepAtLeast(7), 10);
  EXPECT_EQ(RoundStepAtLeast(20), 20);
  EXPECT_EQ(RoundStepAtLeast(1.5e308), 1e308);  // the largest power of ten a double holds
  EXPECT_EQ(RoundStepAtLeast(0), 1);
  EXPECT_EQ(RoundStepAtLeast(NaN), 1);
}

}  // namespace
}  // namespace teska
