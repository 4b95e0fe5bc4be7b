// SPDX-License-Identifier: GPL-3.0-or-later
// The read-out's pixel column: the frames the plot draws there, the one nearest the mouse,
// the column's extremes; and a frame's own times wherever it is placed.
#include "mission/column_readout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>
#include <random>
#include <vector>

#include "present/trend/decimation.h"

namespace teska::mission {
namespace {

constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

// Ten columns over 0 to 100 s.
const std::vector<double> Times{1, 12, 14, 15, 18, 35, 99.5, 100};
const std::vector<double> Values{5, 7, NoValue, 3, 9, 4, 6, 8};

struct Case {
  const char* Name;
  int Column;
  double Cursor;
  std::optional<ColumnReading> Expected;
};

const Case Cases[] = {
    {"one frame", 0, 0.5, ColumnReading{0, 1, 5, 5}},
    // 12, 14, 15 and 18 fall in column 1; the one without a value counts as a frame.
    {"the frame nearest the mouse", 1, 14.9, ColumnReading{3, 4, 3, 9}},
    {"the nearest may carry no value", 1, 13.8, ColumnReading{2, 4, 3, 9}},
    {"the mouse at the column's edge", 1, 10.0, ColumnReading{1, 4, 3, 9}},
    {"no frame here", 2, 25.0, std::nullopt},
    {"the right edge belongs to the last column", 9, 95.0, ColumnReading{6, 2, 6, 8}},
    {"no such column", 10, 100.0, std::nullopt},
};

// Named in test output by its case, not its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.Name;
}

class ReadColumnTest : public ::testing::TestWithParam<Case> {};

TEST_P(ReadColumnTest, TellsTheColumnUnderTheMouse) {
  EXPECT_EQ(ReadColumn(Times, Values, 0, 100, 10, GetParam().Column, GetParam().Cursor), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(Columns, ReadColumnTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string name;
                           for (const char c : std::string(param.param.Name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

TEST(ReadColumn, OnlyValuelessFramesAreFramesWithoutExtremes) {
  const std::vector<double> x{1, 2};
  const std::vector<double> y{NoValue, NoValue};
  EXPECT_EQ(ReadColumn(x, y, 0, 10, 1, 0, 1.2), (ColumnReading{0, 2, std::nullopt, std::nullopt}));
}

// Every column the plot draws holds the frames the read-out tells of it, and the same extremes.
TEST(ReadColumn, TellsOfTheFramesThePlotDrawsInTheColumn) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> time(-5000, 90000);
  std::vector<double> x(5000);
  for (double& t : x) t = time(random);
  std::sort(x.begin(), x.end());
  std::vector<double> y(x.size());
  for (std::size_t i = 0; i < y.size(); ++i) y[i] = std::sin(static_cast<double>(i));
  const double left = 1234.5;
  const double right = 80000.25;
  const int columns = 733;
  const std::vector<trend::Column> drawn = trend::Decimate(x, y, left, right, columns, 1e9);
  std::size_t inView = 0;
  for (const trend::Column& c : drawn) {
    if (c.Index < 0 || c.Index >= columns) continue;
    const auto read = ReadColumn(x, y, left, right, columns, c.Index, c.FirstAt);
    ASSERT_TRUE(read) << c.Index;
    EXPECT_EQ(read->Frames, c.Points) << c.Index;
    EXPECT_EQ(read->Lowest, c.Min) << c.Index;
    EXPECT_EQ(read->Highest, c.Max) << c.Index;
    EXPECT_EQ(x[read->Nearest], c.FirstAt) << c.Index;
    inView += read->Frames;
  }
  EXPECT_EQ(inView, static_cast<std::size_t>(std::count_if(
                        x.begin(), x.end(), [&](double t) { return t >= left && t <= right; })));
}

// A frame placed by its reception tells its mission time and reception, not its place.
TEST(TimesOfPlacedFrame, AreTheFramesOwnWhereverItStands) {
  auto timeline = std::make_shared<Timeline>();
  timeline->Frame = {1, 2, 3};
  timeline->MissionTime = {100, 200, 300};
  timeline->Reception = {5'000'000'000, NoReceptionTime, 4'000'000'000};
  timeline->Boot = {1, 1, 2};
  timeline->Marks = {0, archive::MarkImplausible, 0};  // the second has no on-board time
  timeline->T0 = {{1, 4'800'000'000'000}, {2, 3'400'000'000'000}};
  PlacedFrames atMission;
  atMission.Timeline = timeline;
  atMission.Place.AtMissionTime = true;
  atMission.X = timeline->MissionTime;
  const FrameTimes second = TimesOfPlacedFrame(atMission, 1);
  EXPECT_EQ(second.MissionTime, 200);
  EXPECT_EQ(second.EarliestReception, std::nullopt);
  EXPECT_EQ(second.Boot, 1);
  EXPECT_EQ(second.OnBoard, std::nullopt);

  PlacedFrames atUtc;
  atUtc.Timeline = timeline;
  atUtc.Place.X = {4, 5};
  atUtc.Place.Frame = {2, 0};  // the third frame was received first
  atUtc.X = atUtc.Place.X;
  const FrameTimes first = TimesOfPlacedFrame(atUtc, 0);
  EXPECT_EQ(first.MissionTime, 300);
  EXPECT_EQ(first.EarliestReception, 4'000'000'000);
  EXPECT_EQ(first.Boot, 2);
  EXPECT_EQ(first.OnBoard, 3'700'000'000'000);
  EXPECT_EQ(TimesOfPlacedFrame(atUtc, 1).MissionTime, 100);
}

}  // namespace
}  // namespace teska::mission
