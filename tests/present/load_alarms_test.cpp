// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/load_alarms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ingest.h"
#include "core/parser.h"
#include "support/example_frames.h"

namespace teska {
namespace {

using limits::AlarmLevel;
using limits::ChannelLimits;
using limits::Excursion;
using limits::LimitLevel;
using limits::LimitSet;
using limits::Range;
using limits::ValueState;

// Checks LoadAlarms, which lists each channel's runs of frames beyond its limits over a load's
// record tables. Tests feed parser lines through ClassifyLine into a LoadState, give the alarms a
// LimitSet with SetLimits, then call Follow. Expected excursions are ordered by channel, then
// first frame, with frames counted from 1 in each table. A run is Ongoing only while the newest
// frame is still out. Further cases check that following a growing load matches one fresh count,
// and that a restarted load or changed limits are counted afresh.
constexpr int SystTime = 0;
constexpr int GyroY = 23;

// The SYST mission time: critical above 727; the MEMS Y gyro: warning outside -5..5.
LimitSet TestLimits() {
  LimitSet limits;
  // Only an upper critical bound: 727 itself is in limits, so 728 and above are CriticalHigh.
  limits.Set(SystTime, ChannelLimits{std::nullopt, Range{std::nullopt, 727.0}, {}});
  // The gyro has a warning range only, so its excursions are never Critical.
  limits.Set(GyroY, ChannelLimits{Range{-5.0, 5.0}, std::nullopt, {}});
  return limits;
}

// SYST frames at the mission times given, MEMS frames with the Y gyro at the values given.
void AddFrames(LoadState& state, const std::vector<int>& times, const std::vector<std::string>& gyros) {
  // All SYST frames go in first, then all MEMS frames; each table numbers its own frames from 1.
  for (const int time : times) ClassifyLine(state, testing::SystLineAt(time));
  for (const std::string& gyro : gyros)
    ClassifyLine(state, testing::WithValue(testing::ExampleMemsLine, 2, gyro));
}

// Length is derived as last - first + 1, so frames 4 to 5 give 2 and a single frame gives 1.
Excursion Out(int channel, LimitLevel level, std::int64_t first, std::int64_t last, double worst,
              ValueState state, std::int64_t worstAt, bool ongoing) {
  return Excursion{channel, level, first, last, last - first + 1, worst, state, worstAt, ongoing};
}

TEST(LoadAlarms, ListsEachChannelsExcursionsOverTheTablesByChannelThenFrame) {
  LoadState state;
  // SYST frames 3 and 4 (728, 729) and frame 6 (730) exceed 727, and 727 at frame 5 splits them
  // into two runs; gyro frame 2 (6) and frames 4 and 5 (-7, -8) leave -5..5.
  AddFrames(state, {725, 726, 728, 729, 727, 730}, {"0", "6", "0", "-7", "-8", "1"});
  LoadAlarms alarms;
  alarms.SetLimits(TestLimits());
  alarms.Follow(state);
  // Worst is the furthest value out, 729 and -8, with the frame it came from; only the SYST run
  // reaching frame 6, the last, is Ongoing.
  const std::vector<Excursion> expected{
      Out(SystTime, LimitLevel::Critical, 3, 4, 729, ValueState::CriticalHigh, 4, false),
      Out(SystTime, LimitLevel::Critical, 6, 6, 730, ValueState::CriticalHigh, 6, true),
      Out(GyroY, LimitLevel::Warning, 2, 2, 6, ValueState::WarningHigh, 2, false),
      Out(GyroY, LimitLevel::Warning, 4, 5, -8, ValueState::WarningLow, 5, false),
  };
  EXPECT_EQ(alarms.Excursions(), expected);
  // Highest is the top level over all excursions, Critical from the SYST runs.
  EXPECT_EQ(alarms.Highest(), AlarmLevel::Critical);
}

// A followed log's new rows are counted on: the list is what counting the grown tables
// at once would list, an alarm raised at the old last frame carried on or cleared.
TEST(LoadAlarms, CountsRowsAddedToTheLoadOnAsIfCountedAtOnce) {
  LoadState state;
  LoadAlarms following;
  following.SetLimits(TestLimits());
  // First Follow sees 725 then 728, an ongoing SYST run at frame 2, and gyro 9 at MEMS frame 1.
  AddFrames(state, {725, 728}, {"9"});
  following.Follow(state);
  ASSERT_EQ(following.Excursions().size(), 2u);
  EXPECT_TRUE(following.Excursions()[0].Ongoing);
  // 729 carries the open run on to frame 3 and 726 closes it; gyro 9 extends its run and 0 ends
  // it.
  AddFrames(state, {729, 726}, {"9", "0"});
  following.Follow(state);
  // A Follow with one new SYST frame only: 731 opens a run at frame 5.
  AddFrames(state, {731}, {});
  following.Follow(state);

  LoadAlarms atOnce;
  atOnce.SetLimits(TestLimits());
  atOnce.Follow(state);
  EXPECT_EQ(following.Excursions(), atOnce.Excursions());
  const std::vector<Excursion> expected{
      Out(SystTime, LimitLevel::Critical, 2, 3, 729, ValueState::CriticalHigh, 3, false),
      Out(SystTime, LimitLevel::Critical, 5, 5, 731, ValueState::CriticalHigh, 5, true),
      Out(GyroY, LimitLevel::Warning, 1, 2, 9, ValueState::WarningHigh, 1, false),
  };
  EXPECT_EQ(following.Excursions(), expected);
}

TEST(LoadAlarms, CountsANewLoadAfresh) {
  LoadState state;
  LoadAlarms alarms;
  alarms.SetLimits(TestLimits());
  AddFrames(state, {730, 731}, {});
  alarms.Follow(state);
  ASSERT_EQ(alarms.Excursions().size(), 1u);
  // The log read again from its start, as a followed log that was replaced: a new load.
  ASSERT_FALSE(StartLoad(state, "", std::nullopt, ReportStart::LeftToCaller));
  AddFrames(state, {725, 732, 726}, {});
  alarms.Follow(state);
  const std::vector<Excursion> expected{
      Out(SystTime, LimitLevel::Critical, 2, 2, 732, ValueState::CriticalHigh, 2, false)};
  EXPECT_EQ(alarms.Excursions(), expected);
}

TEST(LoadAlarms, OtherLimitsCountTheSameLoadAfreshAndNoneListNothing) {
  LoadState state;
  AddFrames(state, {725, 729}, {"6"});
  LoadAlarms alarms;
  alarms.SetLimits(TestLimits());
  alarms.Follow(state);
  ASSERT_EQ(alarms.Excursions().size(), 2u);

  LimitSet wider;
  wider.Set(SystTime, ChannelLimits{std::nullopt, Range{std::nullopt, 728.0}, {}});
  // Raising the bound to 728 leaves only 729 out, and with no gyro limits the gyro's 6 drops from
  // the list; no new frames are needed for the recount.
  alarms.SetLimits(wider);
  alarms.Follow(state);
  const std::vector<Excursion> expected{
      Out(SystTime, LimitLevel::Critical, 2, 2, 729, ValueState::CriticalHigh, 2, true)};
  EXPECT_EQ(alarms.Excursions(), expected);

  // An empty LimitSet leaves nothing to exceed, so the list is empty and Highest is None.
  alarms.SetLimits(LimitSet());
  alarms.Follow(state);
  EXPECT_TRUE(alarms.Excursions().empty());
  EXPECT_EQ(alarms.Highest(), AlarmLevel::None);
}

}  // namespace
}  // namespace teska
