// SPDX-License-Identifier: GPL-3.0-or-later
// The trend plot's arithmetic without a window: frames placed on a time axis, long series
// cut to pixel columns with their extremes and breaks, time ticks and labels, zoom and pan
// limits, and points as pixels.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

#include "present/trend/decimation.h"
#include "present/trend/scatter.h"
#include "present/trend/time_axis.h"
#include "present/trend/time_placement.h"
#include "present/trend/view_range.h"

namespace teska::trend {
namespace {

constexpr std::int64_t None = std::numeric_limits<std::int64_t>::min();
const double NoValue = std::nan("");

TEST(PlaceFrames, StandsFramesOnMissionTimeOrTheirEarliestReception) {
  const std::vector<double> mission{100, 160, 220, 280};
  const std::vector<std::int64_t> utc{2'000'000'000'500'000'000, None, 1'999'999'999'000'000'000,
                                      2'000'000'100'000'000'000};
  const Placement all = PlaceFrames(mission, utc, None, {}, TimeScale::Mission);
  EXPECT_TRUE(all.AtMissionTime);
  EXPECT_TRUE(all.X.empty() && all.Frame.empty());
  EXPECT_EQ(all.FrameAt(3), 3u);
  EXPECT_EQ(ValuesAt(std::vector<double>{1, 2, 3, 4}, all), (std::vector<double>{1, 2, 3, 4}));
  // Mission times out of order, or not finite, are placed like any other choice.
  const Placement unsorted =
      PlaceFrames(std::vector<double>{5, 3, INFINITY}, {}, None, {}, TimeScale::Mission);
  EXPECT_FALSE(unsorted.AtMissionTime);
  EXPECT_EQ(unsorted.X, (std::vector<double>{3, 5}));
  EXPECT_EQ(unsorted.Frame, (std::vector<std::uint32_t>{1, 0}));

  // A frame without a reception is left out; one received out of order is sorted in.
  const Placement received = PlaceFrames(mission, utc, None, {}, TimeScale::Utc);
  EXPECT_EQ(received.X, (std::vector<double>{1'999'999'999.0, 2'000'000'000.5, 2'000'000'100.0}));
  EXPECT_EQ(received.Frame, (std::vector<std::uint32_t>{2, 0, 3}));

  const std::vector<std::uint8_t> keep{0, 1, 1, 0};
  const Placement chosen = PlaceFrames(mission, utc, None, keep, TimeScale::Mission);
  EXPECT_EQ(chosen.X, (std::vector<double>{160, 220}));
  EXPECT_EQ(ValuesAt(std::vector<double>{1, 2, 3, 4}, chosen), (std::vector<double>{2, 3}));
  EXPECT_EQ(ValuesAt(std::vector<double>{1, 2, 3, 4}, received), (std::vector<double>{3, 1, 4}));
}

// Two passes of ten points 20 s apart, an hour between them; the second pass has a frame
// without the value and a spike.
struct TwoPasses {
  TwoPasses() {
    for (int i = 0; i < 10; ++i) {
      x.push_back(1000 + 20 * i);
      y.push_back(5);
    }
    for (int i = 0; i < 10; ++i) {
      x.push_back(5000 + 20 * i);
      y.push_back(i == 4 ? NoValue : i == 7 ? 90 : 6);
    }
  }
  std::vector<double> x;
  std::vector<double> y;
};

TEST(Decimate, KeepsEachColumnsExtremesAndBreaksBetweenPasses) {
  const TwoPasses s;
  const double gap = GapSpacing(TypicalSpacing(s.x));
  EXPECT_EQ(TypicalSpacing(s.x), 20);
  EXPECT_EQ(gap, 600);
  // Four columns over the whole: the spike survives in its column's maximum.
  const std::vector<Column> columns = Decimate(s.x, s.y, 1000, 5200, 4, gap);
  ASSERT_EQ(columns.size(), 2u);
  EXPECT_EQ(columns[0].Index, 0);
  EXPECT_EQ(columns[0].Points, 10u);
  EXPECT_FALSE(columns[0].JoinsPrevious);
  EXPECT_EQ(columns[1].Index, 3);
  EXPECT_EQ(columns[1].Points, 9u);
  EXPECT_EQ(columns[1].Max, 90);
  EXPECT_EQ(columns[1].Min, 6);
  EXPECT_FALSE(columns[1].JoinsPrevious);  // an hour apart

  // One column per point of the second pass: the frame without a value breaks the line.
  const std::vector<Column> fine = Decimate(s.x, s.y, 5000, 5200, 10, gap);
  std::vector<bool> joins;
  for (const Column& c : fine) joins.push_back(c.JoinsPrevious);
  ASSERT_EQ(fine.size(), 10u);  // the point before the view, and nine with a value
  EXPECT_EQ(fine.front().Index, -1);
  EXPECT_EQ(joins, (std::vector<bool>{false, false, true, true, true, false, true, true, true, true}));
}

TEST(Decimate, RunsLinesOnToTheEdgesAndRefusesAViewWithoutWidth) {
  const TwoPasses s;
  const std::vector<Column> middle = Decimate(s.x, s.y, 1050, 1110, 3, 600);
  ASSERT_GE(middle.size(), 3u);
  EXPECT_EQ(middle.front().Index, -1);
  EXPECT_EQ(middle.back().Index, 3);
  EXPECT_TRUE(middle.back().JoinsPrevious);
  EXPECT_TRUE(Decimate(s.x, s.y, 100, 100, 3, 600).empty());
  EXPECT_TRUE(Decimate(s.x, s.y, 200, 100, 3, 600).empty());
  EXPECT_TRUE(Decimate(s.x, s.y, 0, std::numeric_limits<double>::infinity(), 3, 600).empty());
  EXPECT_TRUE(Decimate({}, {}, 0, 1, 3, 600).empty());
  // The widest finite view does not overflow.
  const double big = std::numeric_limits<double>::max();
  const std::vector<Column> wide = Decimate(s.x, s.y, -big, big, 100, 600);
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_NEAR(wide[0].Index, 50, 1);
  EXPECT_EQ(wide[0].Max, 90);
}

TEST(TypicalSpacing, IsTheMedianOfTheSpacingsThatAreNotZero) {
  EXPECT_EQ(TypicalSpacing(std::vector<double>{}), 0);
  EXPECT_EQ(TypicalSpacing(std::vector<double>{5, 5, 5}), 0);
  EXPECT_EQ(TypicalSpacing(std::vector<double>{0, 0, 10, 20, 30, 5000}), 10);
  EXPECT_EQ(GapSpacing(0), 600);
  EXPECT_EQ(GapSpacing(300), 3000);
}

struct TickCase {
  const char* Name;
  double Left;
  double Right;
  TimeScale Scale;
  std::vector<std::string> Labels;
};

TEST(TimeTicks, StepRoundlyAndLabelEachTickAsItsStepNeeds) {
  const double utc = 1'797'120'000;  // 2026-12-13 00:00 UTC
  const std::vector<TickCase> cases{
      {"seconds of mission time",
       3600 * 25 + 1,
       3600 * 25 + 31,
       TimeScale::Mission,
       {"1 d 01:00:05", "1 d 01:00:10", "1 d 01:00:15", "1 d 01:00:20", "1 d 01:00:25", "1 d 01:00:30"}},
      {"hours of mission time",
       0,
       86400 * 1.5,
       TimeScale::Mission,
       {"0 d 00 h", "0 d 06 h", "0 d 12 h", "0 d 18 h", "1 d 00 h", "1 d 06 h", "1 d 12 h"}},
      {"days of mission time", 0, 86400 * 90, TimeScale::Mission, {"0 d", "20 d", "40 d", "60 d", "80 d"}},
      {"UTC minutes",
       utc + 9 * 3600 + 1,
       utc + 10 * 3600,
       TimeScale::Utc,
       {"12-13 09:10", "12-13 09:20", "12-13 09:30", "12-13 09:40", "12-13 09:50", "12-13 10:00"}},
      {"UTC days",
       utc - 86400 * 2,
       utc + 86400 * 3,
       TimeScale::Utc,
       {"2026-12-11", "2026-12-12", "2026-12-13", "2026-12-14", "2026-12-15", "2026-12-16"}},
      {"negative mission time",
       -7200,
       0,
       TimeScale::Mission,
       {"-0 d 02:00", "-0 d 01:30", "-0 d 01:00", "-0 d 00:30", "0 d 00:00"}},
  };
  for (const TickCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::string> labels;
    double previous = -std::numeric_limits<double>::infinity();
    for (const TimeTick& tick : TimeTicks(c.Left, c.Right, 8, c.Scale)) {
      EXPECT_GE(tick.At, c.Left);
      EXPECT_LE(tick.At, c.Right);
      EXPECT_GT(tick.At, previous);
      previous = tick.At;
      labels.push_back(tick.Label);
    }
    EXPECT_EQ(labels, c.Labels);
  }
}

TEST(TimeTicks, StayFewOverAnyViewAndNoneWithoutWidth) {
  const double big = std::numeric_limits<double>::max();
  for (const auto& [left, right] : {std::pair{-big, big}, std::pair{1e300, 1e300 * 1.5}, std::pair{0.0, 1e-9},
                                    std::pair{1e15, 1e15 + 1}}) {
    EXPECT_LE(TimeTicks(left, right, 8, TimeScale::Mission).size(), 8u) << left << " " << right;
    EXPECT_LE(TimeTicks(left, right, 8, TimeScale::Utc).size(), 8u);
  }
  // Found by the fuzzer: left / step underflows to 0, a whole step below the view.
  for (const TimeTick& tick :
       TimeTicks(2.5790723235475075e-268, 1.840663258058408e+159, 8, TimeScale::Mission))
    EXPECT_GE(tick.At, 2.5790723235475075e-268);
  EXPECT_TRUE(TimeTicks(5, 5, 8, TimeScale::Mission).empty());
  EXPECT_TRUE(TimeTicks(5, NoValue, 8, TimeScale::Mission).empty());
  EXPECT_EQ(TimeTicks(0, 1e13, 3, TimeScale::Mission).back().Label, "8.64e+12 s");
}

TEST(TimeText, WritesElapsedMissionTimeOrUtcToTheSecond) {
  EXPECT_EQ(TimeText(90061, TimeScale::Mission, {","}), "1 days 01 hr 01 min 01 sec");
  EXPECT_EQ(TimeText(1'797'154'066.4, TimeScale::Utc, {"."}), "2026-12-13 09:27:46 UTC");
  EXPECT_EQ(TimeText(NoValue, TimeScale::Utc, {"."}), "");
}

TEST(ViewRange, ZoomsAboutTheMouseWithinTheMissionAndNoNarrowerThanAFewFrames) {
  const double narrowest = NarrowestSpan(20);
  EXPECT_EQ(narrowest, 80);
  EXPECT_EQ(NarrowestSpan(0), 10);
  const Span whole = WholeSpan(1000, 11000, narrowest);
  EXPECT_EQ(whole, (Span{800, 11200}));
  EXPECT_EQ(WholeSpan(500, 500, narrowest), (Span{460, 540}));
  EXPECT_EQ(WholeSpan(1, 0, narrowest), (Span{-40, 40}));

  // The time under the mouse stays where it is on the plot.
  const Span zoomed = ZoomAbout(whole, whole, 3400, 2, narrowest);
  EXPECT_DOUBLE_EQ(zoomed.Right - zoomed.Left, 5200);
  EXPECT_DOUBLE_EQ((3400 - zoomed.Left) / 5200, (3400 - whole.Left) / 10400);
  Span deep = zoomed;
  for (int i = 0; i < 40; ++i) deep = ZoomAbout(deep, whole, 3400, 2, narrowest);
  EXPECT_DOUBLE_EQ(deep.Right - deep.Left, narrowest);
  Span out = deep;
  for (int i = 0; i < 40; ++i) out = ZoomAbout(out, whole, 11200, 0.5, narrowest);
  EXPECT_EQ(out, whole);

  EXPECT_EQ(Pan(zoomed, whole, 1e9), (Span{6000, 11200}));
  EXPECT_EQ(Pan(zoomed, whole, -1e9), (Span{800, 6000}));
  EXPECT_EQ(Pan(whole, whole, 500), whole);
  EXPECT_EQ(KeepWithin({0, 1e9}, whole), whole);
  // Wide enough that right - width rounds below left (found by the fuzzer).
  const Span vast = WholeSpan(-8.9980249775440781e+159, 4.4e161, narrowest);
  EXPECT_EQ(ZoomAbout(vast, vast, 0, 0, narrowest), vast);
  EXPECT_EQ(KeepWithin(vast, vast), vast);
  const Span inside = Pan(ZoomAbout(vast, vast, 0, 7, narrowest), vast, -1e300);
  EXPECT_GE(inside.Left, vast.Left);
  EXPECT_LE(inside.Right, vast.Right);
}

TEST(OccupiedPixels, MarksEachPixelOnceAndLeavesOutPointsOutsideOrWithoutAValue) {
  const std::vector<double> x{0, 0.01, 10, 5, 5, NoValue, 20};
  const std::vector<double> y{0, 0.01, 10, 5, NoValue, 5, 5};
  // 10 x 10 pixels over 0..10 both ways: the first two points share the bottom-left pixel.
  EXPECT_EQ(OccupiedPixels(x, y, {0, 10}, {0, 10}, 10, 10), (std::vector<std::uint32_t>{9, 45, 90}));
  EXPECT_TRUE(OccupiedPixels(x, y, {0, 0}, {0, 10}, 10, 10).empty());
  EXPECT_TRUE(OccupiedPixels(x, y, {0, 10}, {0, 10}, 0, 10).empty());
}

}  // namespace
}  // namespace teska::trend
