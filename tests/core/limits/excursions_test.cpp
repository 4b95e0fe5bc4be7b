// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/limits/excursions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace teska::limits {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr int BatteryVoltage = 18;  // SYST value 18
constexpr int BusVoltage = 19;      // SYST value 19
constexpr int GyroXAxis = 22;       // MEMS value 1

// Battery Voltage as the example has it: warning 7.0..8.3, critical 6.6..8.5
// (8.5 itself out), two frames in a row to raise the alarm and two to clear it.
LimitSet BatteryLimits() {
  LimitSet limits;
  limits.Set(BatteryVoltage,
             ChannelLimits{Range{7.0, 8.3, false, false}, Range{6.6, 8.5, false, true}, {2, 2}});
  return limits;
}

std::vector<Excursion> FeedOneByOne(ExcursionFinder& finder, int channel, const std::vector<double>& values,
                                    std::int64_t first) {
  for (std::size_t i = 0; i < values.size(); ++i)
    finder.FeedValue(channel, values[i], first + static_cast<std::int64_t>(i));
  return finder.TakeClosed();
}

TEST(ExcursionFinder, AnExcursionRunsFromTheRunThatRaisedTheAlarmToItsLastValueOut) {
  ExcursionFinder finder(BatteryLimits());
  //                        100  101  102   103  104  105  106  107
  const std::vector<double> values = {7.5, 8.4, 8.45, 7.5, 8.6, 7.5, 7.5, 7.5};
  const std::vector<Excursion> found = FeedOneByOne(finder, BatteryVoltage, values, 100);
  const Excursion expected{
      BatteryVoltage, LimitLevel::Critical, 101, 104, 3, 8.6, ValueState::CriticalHigh, 104, false};
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0], expected);
  EXPECT_EQ(found[0].Side(), LimitSide::High);
  EXPECT_TRUE(finder.Ongoing().empty());
  EXPECT_EQ(finder.Highest(), AlarmLevel::Critical);
  EXPECT_EQ(finder.AlarmOf(BatteryVoltage), AlarmLevel::None);
}

TEST(ExcursionFinder, StrayValuesOutMakeNoExcursion) {
  ExcursionFinder finder(BatteryLimits());
  EXPECT_TRUE(FeedOneByOne(finder, BatteryVoltage, {8.4, 7.5, 6.0, 7.5, 8.4}, 1).empty());
  EXPECT_TRUE(finder.Ongoing().empty());
  EXPECT_EQ(finder.Highest(), AlarmLevel::None);
}

// The run that raised the alarm starts the excursion even when a value in limits came
// before the alarm was raised: only the run itself counts.
TEST(ExcursionFinder, ABrokenRunDoesNotReachIntoTheNextExcursion) {
  ExcursionFinder finder(BatteryLimits());
  const std::vector<Excursion> found =
      FeedOneByOne(finder, BatteryVoltage, {8.4, 7.5, 6.9, 6.8, 7.5, 7.5}, 1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].First, 3);
  EXPECT_EQ(found[0].Last, 4);
  EXPECT_EQ(found[0].Frames, 2);
  EXPECT_EQ(found[0].Level, LimitLevel::Warning);
  EXPECT_EQ(found[0].Worst, 6.8);
  EXPECT_EQ(found[0].Side(), LimitSide::Low);
}

// Missing values neither count nor end anything; values in limits within the alarm are
// not counted as frames out.
TEST(ExcursionFinder, MissingValuesAndValuesInLimitsInsideAnAlarmAreNotCounted) {
  ExcursionFinder finder(BatteryLimits());
  const std::vector<Excursion> found =
      FeedOneByOne(finder, BatteryVoltage, {8.4, NaN, 8.4, 7.5, NaN, 8.4, 7.5, NaN, 7.5, 8.4}, 1);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].First, 1);
  EXPECT_EQ(found[0].Last, 6);
  EXPECT_EQ(found[0].Frames, 3);
  // The last value starts a run, not an alarm.
  EXPECT_TRUE(finder.Ongoing().empty());
  EXPECT_EQ(finder.AlarmOf(BatteryVoltage), AlarmLevel::None);
}

TEST(ExcursionFinder, AnAlarmStillRaisedIsOngoingAndNotClosed) {
  ExcursionFinder finder(BatteryLimits());
  EXPECT_TRUE(FeedOneByOne(finder, BatteryVoltage, {7.5, 8.4, 8.4, 7.5}, 1).empty());
  const std::vector<Excursion> ongoing = finder.Ongoing();
  ASSERT_EQ(ongoing.size(), 1u);
  EXPECT_TRUE(ongoing[0].Ongoing);
  EXPECT_EQ(ongoing[0].First, 2);
  EXPECT_EQ(ongoing[0].Last, 3);
  EXPECT_EQ(finder.AlarmOf(BatteryVoltage), AlarmLevel::Warning);
  // The same alarm goes on when more frames come, and closes once cleared.
  const std::vector<Excursion> closed = FeedOneByOne(finder, BatteryVoltage, {8.45, 7.5, 7.5}, 5);
  ASSERT_EQ(closed.size(), 1u);
  EXPECT_EQ(closed[0].First, 2);
  EXPECT_EQ(closed[0].Last, 5);
  EXPECT_FALSE(closed[0].Ongoing);
  EXPECT_TRUE(finder.TakeClosed().empty());  // taken once
}

struct WorstCase {
  const char* name;
  std::vector<double> values;
  double worst;
  std::int64_t worstIndex;
  LimitSide side;
};

// Critical before warning, then farther beyond the bound, on either side.
TEST(ExcursionFinder, TheWorstValueIsTheMostSevereAndThenTheFarthestOut) {
  const WorstCase cases[] = {
      {"FartherHighBeatsNearerLow", {6.95, 8.45, 6.9}, 8.45, 1, LimitSide::High},
      {"FartherLowBeatsNearerHigh", {8.35, 6.7, 8.4}, 6.7, 1, LimitSide::Low},
      {"CriticalBeatsAFartherWarning", {8.45, 6.5, 8.49}, 6.5, 1, LimitSide::Low},
      {"TheFirstOfEqualValuesStays", {8.4, 8.4, 8.35}, 8.4, 0, LimitSide::High},
  };
  for (const WorstCase& c : cases) {
    ExcursionFinder finder(BatteryLimits());
    std::vector<double> values = c.values;
    values.insert(values.end(), {7.5, 7.5});
    const std::vector<Excursion> found = FeedOneByOne(finder, BatteryVoltage, values, 0);
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found[0].Worst, c.worst) << c.name;
    EXPECT_EQ(found[0].WorstIndex, c.worstIndex) << c.name;
    EXPECT_EQ(found[0].Side(), c.side) << c.name;
    EXPECT_EQ(found[0].Frames, static_cast<std::int64_t>(c.values.size())) << c.name;
  }
}

// A frame of one kind feeds the channels of that kind only, from their own slots.
TEST(ExcursionFinder, AFrameFeedsTheChannelsOfItsKindFromTheirSlots) {
  LimitSet limits = BatteryLimits();
  limits.Set(GyroXAxis, ChannelLimits{std::nullopt, Range{-5.0, 5.0, false, false}, {1, 1}});
  ExcursionFinder finder(limits);
  TelemetryRecord syst;
  syst.Value[18] = 7.5;
  syst.Value[1] = 99;  // MEMS value 1 is the gyro; SYST value 1 is another channel
  syst.Present.set();
  TelemetryRecord mems;
  mems.Value[1] = 6;
  mems.Value[18] = 99;  // MEMS value 18 is a magnetometer
  mems.Present.set();
  finder.Feed(FrameKind::Syst, syst, 1);
  EXPECT_EQ(finder.AlarmOf(GyroXAxis), AlarmLevel::None);
  finder.Feed(FrameKind::Mems, mems, 1);
  EXPECT_EQ(finder.AlarmOf(GyroXAxis), AlarmLevel::Critical);
  EXPECT_EQ(finder.AlarmOf(BatteryVoltage), AlarmLevel::None);
  // A frame without the value does not touch the alarm.
  mems.Present.reset(1);
  mems.Value[1] = 0;
  finder.Feed(FrameKind::Mems, mems, 2);
  EXPECT_EQ(finder.AlarmOf(GyroXAxis), AlarmLevel::Critical);
  EXPECT_EQ(finder.AlarmOf(BusVoltage), AlarmLevel::None);  // no limits: never an alarm
}

// Random series with every kind of value: the fast roads (whole frames, and a channel's
// series that skips runs in limits) find exactly what feeding every value one by one finds.
TEST(ExcursionFinder, FramesSeriesAndSingleValuesFindTheSameExcursions) {
  std::mt19937 random(2029);
  std::uniform_real_distribution<double> voltage(6.2, 8.8);
  std::uniform_real_distribution<double> bus(2.8, 3.8);
  std::bernoulli_distribution calm(0.9);
  std::bernoulli_distribution missing(0.05);
  LimitSet limits = BatteryLimits();
  limits.Set(BusVoltage, ChannelLimits{Range{3.2, 3.4, false, false}, Range{3.0, 3.6, true, false}, {3, 1}});
  constexpr std::size_t Frames = 20000;
  std::vector<double> battery(Frames);
  std::vector<double> busValues(Frames);
  for (std::size_t i = 0; i < Frames; ++i) {
    battery[i] = missing(random) ? NaN : calm(random) ? 7.6 : voltage(random);
    busValues[i] = missing(random) ? NaN : calm(random) ? 3.3 : bus(random);
  }

  ExcursionFinder oneByOne(limits);
  ExcursionFinder bySeries(limits);
  ExcursionFinder byFrame(limits);
  for (std::size_t i = 0; i < Frames; ++i) {
    oneByOne.FeedValue(BatteryVoltage, battery[i], static_cast<std::int64_t>(i));
    oneByOne.FeedValue(BusVoltage, busValues[i], static_cast<std::int64_t>(i));
    TelemetryRecord record;
    record.Value[18] = std::isnan(battery[i]) ? 0 : battery[i];
    record.Value[19] = std::isnan(busValues[i]) ? 0 : busValues[i];
    record.Present.set(18, !std::isnan(battery[i]));
    record.Present.set(19, !std::isnan(busValues[i]));
    byFrame.Feed(FrameKind::Syst, record, static_cast<std::int64_t>(i));
  }
  bySeries.FeedSeries(BatteryVoltage, battery, 0);
  bySeries.FeedSeries(BusVoltage, busValues, 0);

  std::vector<Excursion> expected = oneByOne.TakeClosed();
  std::vector<Excursion> series = bySeries.TakeClosed();
  std::vector<Excursion> frames = byFrame.TakeClosed();
  SortByFirstFrame(expected);
  SortByFirstFrame(series);
  SortByFirstFrame(frames);
  EXPECT_GT(expected.size(), 20u);
  EXPECT_EQ(series, expected);
  EXPECT_EQ(frames, expected);
  EXPECT_EQ(bySeries.Ongoing(), oneByOne.Ongoing());
  EXPECT_EQ(byFrame.Ongoing(), oneByOne.Ongoing());
  EXPECT_EQ(bySeries.Highest(), oneByOne.Highest());
}

// A series fed in pieces, as an archive read piece by piece, goes on where it stopped.
TEST(ExcursionFinder, ASeriesFedInPiecesFindsWhatItFindsWhole) {
  const std::vector<double> values = {7.5, 8.4, 8.4, 7.5, 8.6, 7.5, 7.5, 6.0, 6.1, 7.5, 7.5, 8.4, 8.4};
  ExcursionFinder whole(BatteryLimits());
  whole.FeedSeries(BatteryVoltage, values, 10);
  ExcursionFinder pieces(BatteryLimits());
  const std::span<const double> all(values);
  pieces.FeedSeries(BatteryVoltage, all.first(2), 10);
  pieces.FeedSeries(BatteryVoltage, all.subspan(2, 6), 12);
  pieces.FeedSeries(BatteryVoltage, all.subspan(8), 18);
  EXPECT_EQ(pieces.TakeClosed(), whole.TakeClosed());
  EXPECT_EQ(pieces.Ongoing(), whole.Ongoing());
  EXPECT_EQ(whole.Ongoing().size(), 1u);
}

TEST(ExcursionFinder, SortsByFirstFrameThenChannel) {
  std::vector<Excursion> excursions(3);
  excursions[0].First = 5;
  excursions[0].Channel = 20;
  excursions[1].First = 5;
  excursions[1].Channel = 18;
  excursions[2].First = 2;
  excursions[2].Channel = 40;
  SortByFirstFrame(excursions);
  EXPECT_EQ(excursions[0].Channel, 40);
  EXPECT_EQ(excursions[1].Channel, 18);
  EXPECT_EQ(excursions[2].Channel, 20);
}

}  // namespace
}  // namespace teska::limits
