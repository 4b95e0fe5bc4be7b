// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/limits/limits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace teska::limits {
namespace {

// Quiet NaN stands for a sample with no value, and the NaNIsNoValue row expects
// ValueState::NoValue for it.
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();
// Channel 18 is the channel that ChannelOfLimitsName maps "Battery Voltage" to in the names test
// below.
constexpr int BatteryVoltage = 18;

// Both ends are set and inclusive, so Between(7.0, 8.3) holds 7.0 and 8.3 themselves.
Range Between(double min, double max) {
  return Range{min, max, false, false};
}
// No Max, so the range is open upward and any value from min up holds, +Inf included.
Range AtLeast(double min) {
  return Range{min, std::nullopt, false, false};
}
// No Min, so every value up to max holds, down to -Inf.
Range AtMost(double max) {
  return Range{std::nullopt, max, false, false};
}
// Takes the range by value and returns a copy with the exclusivity flags replaced; the ends are
// left as they were.
Range Exclusive(Range range, bool min, bool max) {
  range.MinExclusive = min;
  range.MaxExclusive = max;
  return range;
}

// One parameter row: the optional warning and critical ranges for one channel, a sample, and the
// state StateOf must return for it. Either range may be nullopt.
struct StateCase {
  const char* name;
  std::optional<Range> warning;
  std::optional<Range> critical;
  double value;
  ValueState expected;
};
// gtest calls this to print a parameter, so failure messages show the row's name instead of a byte
// dump.
void PrintTo(const StateCase& row, std::ostream* out) {
  *out << row.name;
}

class ValueStateTest : public ::testing::TestWithParam<StateCase> {};

// The failure message prints the state actually returned as a name, since the enum value alone
// would be hard to read.
TEST_P(ValueStateTest, PlacesTheValueAgainstBothRanges) {
  const StateCase& c = GetParam();
  LimitSet limits;
  limits.Set(BatteryVoltage, ChannelLimits{c.warning, c.critical, {}});
  EXPECT_EQ(limits.StateOf(BatteryVoltage, c.value), c.expected)
      << StateName(limits.StateOf(BatteryVoltage, c.value)) << " for " << c.value;
}

// The Battery Voltage: warning 7.0..8.3, critical 6.6..8.5 with 8.5 itself out.
const Range Warn = Between(7.0, 8.3);
// The max end is exclusive, so 8.5 is CriticalHigh while the double just below it is WarningHigh,
// because it is still above the warning max of 8.3.
const Range Crit = Exclusive(Between(6.6, 8.5), false, true);

// Each boundary is probed at the end itself and at its std::nextafter neighbour, so an
// inclusive/exclusive mix-up shows as a single-row failure. The last lambda makes each row's name
// its test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueStateTest,
    ::testing::Values(
        StateCase{"InsideBoth", Warn, Crit, 7.6, ValueState::InLimits},
        StateCase{"InclusiveWarningMinHoldsItself", Warn, Crit, 7.0, ValueState::InLimits},
        StateCase{"InclusiveWarningMaxHoldsItself", Warn, Crit, 8.3, ValueState::InLimits},
        StateCase{"JustBelowWarningMin", Warn, Crit, std::nextafter(7.0, 0.0), ValueState::WarningLow},
        StateCase{"JustAboveWarningMax", Warn, Crit, std::nextafter(8.3, 9.0), ValueState::WarningHigh},
        StateCase{"InclusiveCriticalMinHoldsItself", Warn, Crit, 6.6, ValueState::WarningLow},
        StateCase{"JustBelowCriticalMin", Warn, Crit, std::nextafter(6.6, 0.0), ValueState::CriticalLow},
        StateCase{"ExclusiveCriticalMaxLeavesItselfOut", Warn, Crit, 8.5, ValueState::CriticalHigh},
        StateCase{"JustBelowExclusiveCriticalMax", Warn, Crit, std::nextafter(8.5, 0.0),
                  ValueState::WarningHigh},
        StateCase{"ExclusiveMinLeavesItselfOut", std::nullopt, Exclusive(AtLeast(0.0), true, false), 0.0,
                  ValueState::CriticalLow},
        StateCase{"JustAboveExclusiveMin", std::nullopt, Exclusive(AtLeast(0.0), true, false),
                  std::numeric_limits<double>::denorm_min(), ValueState::InLimits},
        StateCase{"OnlyAMaxHoldsAnythingLow", std::nullopt, AtMost(60), -1e300, ValueState::InLimits},
        StateCase{"OnlyAMaxHoldsMinusInfinity", std::nullopt, AtMost(60), -Inf, ValueState::InLimits},
        StateCase{"OnlyAMaxAbove", std::nullopt, AtMost(60), 60.01, ValueState::CriticalHigh},
        StateCase{"OnlyAMinHoldsInfinity", AtLeast(7.0), std::nullopt, Inf, ValueState::InLimits},
        StateCase{"OnlyAWarningMinBelow", AtLeast(7.0), std::nullopt, 6.0, ValueState::WarningLow},
        StateCase{"MinusInfinityBelowAMin", AtLeast(7.0), std::nullopt, -Inf, ValueState::WarningLow},
        // Ranges on different sides: each side answers for itself.
        StateCase{"WarningLowSideCriticalHighSideLow", AtLeast(7.0), AtMost(8.5), 6.0,
                  ValueState::WarningLow},
        StateCase{"WarningLowSideCriticalHighSideHigh", AtLeast(7.0), AtMost(8.5), 9.0,
                  ValueState::CriticalHigh},
        // A warning range wider than the critical one: the more severe wins.
        StateCase{"OverlapCriticalWinsHigh", Between(0, 10), Between(2, 8), 9.0, ValueState::CriticalHigh},
        StateCase{"OverlapCriticalWinsLow", Between(0, 10), Between(2, 8), 1.0, ValueState::CriticalLow},
        StateCase{"OverlapInsideBoth", Between(0, 10), Between(2, 8), 5.0, ValueState::InLimits},
        // Equal ranges leave no yellow band: out is critical at once.
        StateCase{"EqualRangesHighIsCritical", Between(10, 120), Between(10, 120), 120.5,
                  ValueState::CriticalHigh},
        StateCase{"EqualRangesLowIsCritical", Between(10, 120), Between(10, 120), 9.5,
                  ValueState::CriticalLow},
        StateCase{"EqualRangesEndIsIn", Between(10, 120), Between(10, 120), 120, ValueState::InLimits},
        StateCase{"NaNIsNoValue", Warn, Crit, NaN, ValueState::NoValue}),
    [](const auto& row) { return std::string(row.param.name); });

// Limits exist only for channel 18. Channel 19, the out-of-range -1 and ChannelCount all give
// NoLimit. Channel 19 does so even for NaN, so a missing limit outranks a missing value.
TEST(ValueState, AChannelWithoutLimitsHasNoLimitForAnyValue) {
  LimitSet limits;
  limits.Set(BatteryVoltage, ChannelLimits{Warn, Crit, {}});
  EXPECT_EQ(limits.StateOf(BatteryVoltage + 1, 1e9), ValueState::NoLimit);
  EXPECT_EQ(limits.StateOf(BatteryVoltage + 1, NaN), ValueState::NoLimit);
  EXPECT_EQ(limits.StateOf(-1, 7.5), ValueState::NoLimit);
  EXPECT_EQ(limits.StateOf(ChannelCount, 7.5), ValueState::NoLimit);
}

// A frame's value is found by the channel's place in its kind's record, and a value the
// frame did not carry is never in or out of limits, whatever its slot holds.
TEST(ValueState, AFrameWithoutTheValueHasNoValueAndAMemsChannelReadsItsOwnSlot) {
  // The names test puts "MEMS Time" at 21 and this gyro at 22, and the check below expects StateOf
  // to read MEMS slot 1 for it.
  constexpr int GyroXAxis = 22;  // MEMS value 1
  LimitSet limits;
  limits.Set(BatteryVoltage, ChannelLimits{std::nullopt, AtMost(8.5), {}});
  limits.Set(GyroXAxis, ChannelLimits{std::nullopt, AtMost(5), {}});
  TelemetryRecord syst;
  // The slot holds a value above the critical max of 8.5, but its Present bit is clear, so the
  // state must be NoValue, not CriticalHigh.
  syst.Value[18] = 9.0;  // out, but not carried
  EXPECT_EQ(limits.StateOf(BatteryVoltage, syst), ValueState::NoValue);
  syst.Present.set(18);
  EXPECT_EQ(limits.StateOf(BatteryVoltage, syst), ValueState::CriticalHigh);

  TelemetryRecord mems;
  mems.Value[1] = 6.0;
  // Slots 0 to 2 are marked present, but only slot 1 holds 6.0, which is above AtMost(5). A
  // CriticalHigh result shows that the channel read slot 1 and no other.
  mems.Present.set(0);
  mems.Present.set(1);
  mems.Present.set(2);
  EXPECT_EQ(limits.StateOf(GyroXAxis, mems), ValueState::CriticalHigh);
}

// The four comparisons the checks run on every value say exactly what the ranges as
// written say, at their ends and the doubles either side of them.
TEST(Bounds, AgreeWithTheRangesAsWrittenAtEveryEnd) {
  // The fixed seed makes every run draw the same 2000 limit sets, so a failing trial number can be
  // replayed.
  std::mt19937 random(29);
  std::uniform_real_distribution<double> place(-10, 10);
  std::bernoulli_distribution coin(0.5);
  for (int trial = 0; trial < 2000; ++trial) {
    // Each range is absent half the time. Otherwise each end is present half the time, with Min <=
    // Max because a and b are sorted. An end can be exclusive only if it is present.
    auto make = [&]() -> std::optional<Range> {
      if (coin(random)) return std::nullopt;
      Range range;
      double a = place(random);
      double b = place(random);
      if (a > b) std::swap(a, b);
      if (coin(random)) range.Min = a;
      if (coin(random)) range.Max = b;
      range.MinExclusive = range.Min && coin(random);
      range.MaxExclusive = range.Max && coin(random);
      return range;
    };
    // Warning and critical are drawn on their own, so they can nest, overlap, be disjoint or
    // coincide.
    const ChannelLimits limits{make(), make(), {}};
    const Bounds bounds = Bounds::Of(limits);
    // The infinities check that a missing end really holds every value.
    std::vector<double> values = {place(random), -Inf, Inf};
    for (const auto& range : {limits.Warning, limits.Critical}) {
      if (!range) continue;
      for (const auto& end : {range->Min, range->Max}) {
        if (!end) continue;
        // Each present end and the doubles just below and above it, where an off-by-one-ulp bound
        // would first show.
        values.insert(values.end(), {*end, std::nextafter(*end, -Inf), std::nextafter(*end, Inf)});
      }
    }
    for (const double value : values) {
      // The expected state comes from the Range methods in order of severity: critical low,
      // critical high, warning low, warning high, else in limits.
      ValueState expected = ValueState::InLimits;
      if (limits.Critical && limits.Critical->Below(value)) {
        expected = ValueState::CriticalLow;
      } else if (limits.Critical && limits.Critical->Above(value)) {
        expected = ValueState::CriticalHigh;
      } else if (limits.Warning && limits.Warning->Below(value)) {
        expected = ValueState::WarningLow;
      } else if (limits.Warning && limits.Warning->Above(value)) {
        expected = ValueState::WarningHigh;
      }
      ASSERT_EQ(bounds.StateOf(value), expected) << "value " << value << " trial " << trial;
      // The closed interval [InLow, InHigh] must hold exactly the in-limits values. An exclusive
      // min of 0.0 therefore cannot leave InLow at 0.0, since 0.0 itself is out.
      ASSERT_EQ(bounds.InLow <= value && value <= bounds.InHigh, expected == ValueState::InLimits);
    }
  }
}

// An expected channel of nullopt means the name must not resolve to any channel.
struct NameCase {
  const char* name;
  std::optional<int> channel;
};

// Matching is exact. Lower case, trailing spaces, "not used", an empty string and the bare "Time"
// all fail. Only the "SYST" and "MEMS" prefixes tell the two mission-time channels 0 and 21 apart.
TEST(LimitsNames, AreTheExportsNamesWithTheTwoMissionTimesTold) {
  const NameCase cases[] = {
      {"SYST Time", 0},
      {"MEMS Time", 21},
      {"TLM intervall", 3},
      {"Battery Voltage", 18},
      {"Battery Current", 20},
      {"Melexis Gyro X axis", 22},
      {"AD Gyro Y Axis", 32},
      {"PNI Magnetometer Z", 40},
      {"Time", std::nullopt},
      {"battery voltage", std::nullopt},
      {"Battery Voltage ", std::nullopt},
      {"Battery Voltage    ", std::nullopt},
      {"not used", std::nullopt},
      {"", std::nullopt},
  };
  // The name is streamed so a failing row says which string it was.
  for (const NameCase& c : cases) EXPECT_EQ(ChannelOfLimitsName(c.name), c.channel) << c.name;
}

// Each channel that may carry limits must have a name of its own that maps back to it. The set
// counts distinct names, so a duplicate would leave fewer than 40.
TEST(LimitsNames, NameFortyChannelsEachOnceAndReadBack) {
  std::set<std::string> names;
  for (int channel = 0; channel < ChannelCount; ++channel) {
    if (!CanHaveLimits(channel)) continue;
    names.insert(LimitsNameOf(channel));
    EXPECT_EQ(ChannelOfLimitsName(LimitsNameOf(channel)), channel) << LimitsNameOf(channel);
  }
  EXPECT_EQ(names.size(), 40u);
  // Channel 17 takes no limits. Its name "not used" is one the previous test expects to resolve to
  // nullopt, so it cannot be read back into a channel.
  EXPECT_FALSE(CanHaveLimits(17));
  EXPECT_EQ(LimitsNameOf(17), "not used");
}

}  // namespace
}  // namespace teska::limits
