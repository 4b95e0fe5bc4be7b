// SPDX-License-Identifier: GPL-3.0-or-later
// A channel's alarms as the mission window marks them: excursions placed as runs of the
// frames on the time axis, those runs in the pixel columns of a view (a single short alarm
// among a million frames marked at every zoom, in the column the plot draws its frames in),
// and the state a column's band shows against the limits.
#include "mission/mission_alarms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "mission/mission_limits.h"
#include "present/trend/decimation.h"
#include "present/trend/view_range.h"

namespace teska::mission {
namespace {

using limits::AlarmLevel;
using limits::LimitLevel;
using limits::ValueState;

constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();
constexpr AlarmLevel None = AlarmLevel::None;
constexpr AlarmLevel Warn = AlarmLevel::Warning;
constexpr AlarmLevel Crit = AlarmLevel::Critical;

// Battery voltage: warning outside 7.0..8.3, critical above 8.5, two frames in a row raise
// the alarm and two in limits clear it.
limits::LimitSet BatteryLimits() {
  limits::LimitSet set;
  set.Set(18,
          limits::ChannelLimits{
              limits::Range{7.0, 8.3, false, false}, limits::Range{std::nullopt, 8.5, false, false}, {2, 2}});
  return set;
}

struct ColumnCase {
  const char* Name;
  std::vector<AlarmRun> Runs;
  double Left;
  double Right;
  std::vector<AlarmLevel> Expected;
};

// Frames at these times; ten columns over 0..100 s (with the cases' own views).
const std::vector<double> Times{1, 12, 14, 15, 18, 35, 62, 99.5, 100, 130};

const ColumnCase ColumnCases[] = {
    {"no alarm", {}, 0, 100, {None, None, None, None, None, None, None, None, None, None}},
    {"one frame's alarm in its column",
     {{1, 1, LimitLevel::Warning}},
     0,
     100,
     {None, Warn, None, None, None, None, None, None, None, None}},
    {"a run over the columns between its frames, without frames or not",
     {{4, 6, LimitLevel::Critical}},
     0,
     100,
     {None, Crit, Crit, Crit, Crit, Crit, Crit, None, None, None}},
    {"critical wins a column it shares with a warning",
     {{1, 2, LimitLevel::Warning}, {3, 4, LimitLevel::Critical}},
     0,
     100,
     {None, Crit, None, None, None, None, None, None, None, None}},
    {"the right edge belongs to the last column",
     {{8, 8, LimitLevel::Warning}},
     0,
     100,
     {None, None, None, None, None, None, None, None, None, Warn}},
    {"a run begun before the view reaches in from its left edge",
     {{0, 2, LimitLevel::Warning}},
     5,
     105,
     {Warn, None, None, None, None, None, None, None, None, None}},
    {"a run around the whole view fills it",
     {{5, 7, LimitLevel::Critical}},
     40,
     50,
     {Crit, Crit, Crit, Crit, Crit, Crit, Crit, Crit, Crit, Crit}},
    {"runs beyond the view are not marked",
     {{0, 0, LimitLevel::Critical}, {9, 9, LimitLevel::Critical}},
     10,
     110,
     {None, None, None, None, None, None, None, None, None, None}},
};

void PrintTo(const ColumnCase& c, std::ostream* out) {
  *out << c.Name;
}

class AlarmColumnsTest : public ::testing::TestWithParam<ColumnCase> {};

TEST_P(AlarmColumnsTest, MarkEachColumnAnAlarmReachesInto) {
  const ColumnCase& c = GetParam();
  EXPECT_EQ(AlarmColumns(Times, c.Runs, c.Left, c.Right, 10), c.Expected);
}

std::string CaseName(const ::testing::TestParamInfo<ColumnCase>& param) {
  std::string name;
  for (const char* at = param.param.Name; *at != '\0'; ++at)
    name += std::isalnum(static_cast<unsigned char>(*at)) ? *at : '_';
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, AlarmColumnsTest, ::testing::ValuesIn(ColumnCases), CaseName);

TEST(AlarmColumns, NoViewHasNoColumnMarked) {
  const std::vector<AlarmRun> runs{{1, 2, LimitLevel::Critical}};
  EXPECT_TRUE(AlarmColumns(Times, runs, 0, 100, 0).empty());
  EXPECT_EQ(AlarmColumns(Times, runs, 50, 50, 3), (std::vector<AlarmLevel>{None, None, None}));
  EXPECT_EQ(AlarmColumns(Times, runs, 0, INFINITY, 3), (std::vector<AlarmLevel>{None, None, None}));
}

limits::Excursion ExcursionOf(std::int64_t first, std::int64_t last, LimitLevel level) {
  limits::Excursion e;
  e.Channel = 18;
  e.First = first;
  e.Last = last;
  e.Level = level;
  return e;
}

TEST(PlaceAlarms, FramesAtMissionTimeAreTheTimelinesOwn) {
  trend::Placement place;
  place.AtMissionTime = true;
  const std::vector<limits::Excursion> found{ExcursionOf(2, 4, LimitLevel::Warning),
                                             ExcursionOf(7, 7, LimitLevel::Critical)};
  EXPECT_EQ(PlaceAlarms(found, place, 10),
            (std::vector<AlarmRun>{{2, 4, LimitLevel::Warning}, {7, 7, LimitLevel::Critical}}));
}

// On the UTC scale frames stand in the order they were received, and a frame without a
// reception is left out: a run is placed frames next to each other within one excursion.
TEST(PlaceAlarms, FramesPlacedInAnotherOrderMakeRunsOfTheirOwn) {
  trend::Placement place;
  place.X = {10, 11, 12, 13, 14, 15};
  place.Frame = {0, 3, 1, 2, 5, 6};  // timeline frame 4 has no reception
  const std::vector<limits::Excursion> found{ExcursionOf(1, 2, LimitLevel::Warning),
                                             ExcursionOf(4, 5, LimitLevel::Critical)};
  EXPECT_EQ(PlaceAlarms(found, place, 7),
            (std::vector<AlarmRun>{{2, 3, LimitLevel::Warning}, {4, 4, LimitLevel::Critical}}));
  EXPECT_TRUE(PlaceAlarms({}, place, 7).empty());
}

struct BandCase {
  double Low;
  double High;
  ValueState Expected;
};

TEST(BandState, TheMoreSevereEndOfAColumnsBandColoursIt) {
  const limits::Bounds bounds = limits::Bounds::Of(*BatteryLimits().Of(18));
  const BandCase cases[] = {
      {7.5, 8.0, ValueState::InLimits},     {7.0, 8.3, ValueState::InLimits},
      {7.5, 8.4, ValueState::WarningHigh},  {6.9, 8.0, ValueState::WarningLow},
      {6.9, 8.6, ValueState::CriticalHigh}, {6.9, 8.4, ValueState::WarningHigh},
      {8.6, 8.6, ValueState::CriticalHigh},
  };
  for (const BandCase& c : cases) {
    EXPECT_EQ(BandState(bounds, c.Low, c.High), c.Expected) << c.Low << ".." << c.High;
  }
}

// Frames not kept (of logs not chosen) are passed over, the count running on across them,
// as teska-archive limits counts the frames of the logs it is given.
TEST(ChannelExcursions, CountOnlyTheFramesKept) {
  const std::vector<double> values{7.5, 8.4, 7.5, 8.4, 7.5, 7.5};
  const std::vector<std::uint8_t> keep{1, 1, 0, 1, 1, 1};
  const std::vector<limits::Excursion> found = ChannelExcursions(BatteryLimits(), 18, values, keep);
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].First, 1);
  EXPECT_EQ(found[0].Last, 3);
  EXPECT_EQ(found[0].Frames, 2);
  EXPECT_TRUE(ChannelExcursions(BatteryLimits(), 18, values, {}).empty());
  EXPECT_TRUE(ChannelExcursions(BatteryLimits(), 19, values, keep).empty());
}

// A million frames in passes of 60, 20 s apart; one alarm of two frames (8.4 V, then 8.6 V),
// and elsewhere one lone critical value, which does not persist and raises none.
constexpr std::size_t Million = 1'000'000;
constexpr std::size_t AlarmAt = 700'000;
constexpr std::size_t LoneAt = 600'001;

double MillionTime(std::size_t i) {
  return 1000.0 + 20.0 * static_cast<double>(i) + 6000.0 * static_cast<double>(i / 60);
}

// Where the plot's decimation draws the alarm's frames in view: the columns from its first
// frame's to its last frame's, from an edge where they lie beyond it.
// only: a value at the alarm's frames alone.
std::vector<AlarmLevel> ExpectedMarks(const std::vector<double>& x, const std::vector<double>& only,
                                      trend::Span view, int columns) {
  std::vector<AlarmLevel> marks(static_cast<std::size_t>(columns), None);
  const std::vector<trend::Column> drawn = trend::Decimate(x, only, view.Left, view.Right, columns, INFINITY);
  if (drawn.empty() || drawn.front().Index >= columns || drawn.back().Index < 0) return marks;
  const int from = std::max(drawn.front().Index, 0);
  const int to = std::min(drawn.back().Index, columns - 1);
  for (int c = from; c <= to; ++c) marks[static_cast<std::size_t>(c)] = Crit;
  return marks;
}

TEST(MissionAlarms, ASingleShortAlarmAmongAMillionFramesIsMarkedAtEveryZoom) {
  std::vector<double> x(Million);
  std::vector<double> values(Million, 7.8);
  for (std::size_t i = 0; i < Million; ++i) x[i] = MillionTime(i);
  values[AlarmAt] = 8.4;
  values[AlarmAt + 1] = 8.6;
  values[LoneAt] = 8.6;
  values[AlarmAt - 5] = NoValue;
  const std::vector<limits::Excursion> found = ChannelExcursions(BatteryLimits(), 18, values, {});
  ASSERT_EQ(found.size(), 1u);
  trend::Placement place;
  place.AtMissionTime = true;
  const std::vector<AlarmRun> runs = PlaceAlarms(found, place, Million);
  ASSERT_EQ(runs, (std::vector<AlarmRun>{{AlarmAt, AlarmAt + 1, LimitLevel::Critical}}));

  const int columns = 1000;
  std::vector<double> only(Million, NoValue);
  only[AlarmAt] = only[AlarmAt + 1] = 1.0;
  const double narrowest = trend::NarrowestSpan(trend::TypicalSpacing(x));
  const trend::Span whole = trend::WholeSpan(x.front(), x.back(), narrowest);
  // Zoomed in step by step about the alarm, about a point beside it (the alarm then lies
  // elsewhere in the view, and at last beyond it), and panned to put it at either edge.
  const double alarmTime = x[AlarmAt];
  for (const double beside : {0.0, 0.3, -0.45}) {
    trend::Span view = whole;
    int steps = 0;
    int marked = 0;
    for (;; ++steps) {
      const double width = view.Right - view.Left;
      const std::vector<AlarmLevel> marks = AlarmColumns(x, runs, view.Left, view.Right, columns);
      ASSERT_EQ(marks, ExpectedMarks(x, only, view, columns))
          << "step " << steps << ", view " << view.Left << ".." << view.Right;
      if (std::count(marks.begin(), marks.end(), Crit) > 0) ++marked;
      if (alarmTime >= view.Left && alarmTime <= view.Right) {
        EXPECT_GT(std::count(marks.begin(), marks.end(), Crit), 0) << "step " << steps;
      }
      const trend::Span next = trend::ZoomAbout(view, whole, alarmTime + beside * width, 1.25, narrowest);
      if (!(next.Right - next.Left < width)) break;
      view = next;
    }
    EXPECT_GT(steps, 40);  // from the whole mission down to the narrowest view
    if (beside == 0.0) {
      EXPECT_EQ(marked, steps + 1);
    }
    for (const double shift : {0.49, -0.49}) {
      const double width = view.Right - view.Left;
      const trend::Span edge{alarmTime - width / 2 + shift * width, alarmTime + width / 2 + shift * width};
      EXPECT_EQ(AlarmColumns(x, runs, edge.Left, edge.Right, columns), ExpectedMarks(x, only, edge, columns));
    }
  }
}

}  // namespace
}  // namespace teska::mission
