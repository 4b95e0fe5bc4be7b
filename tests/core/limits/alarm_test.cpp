// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/limits/alarm.h"

#include <gtest/gtest.h>

#include <string>

namespace teska::limits {
namespace {

// A channel's frames written one character each: '.' in limits, 'w' and 'c' a warning and
// a critical value (high), 'l' a critical value low, '-' a frame without the value.
ValueState StateOfMark(char mark) {
  // Any character not listed, '-' included, maps to NoValue, so a mistyped frame reads as a
  // missing value rather than failing the case.
  switch (mark) {
    case '.':
      return ValueState::InLimits;
    case 'w':
      return ValueState::WarningHigh;
    case 'c':
      return ValueState::CriticalHigh;
    case 'l':
      return ValueState::CriticalLow;
    default:
      return ValueState::NoValue;
  }
}

// The alarm after each frame: '_' none, 'W' warning, 'C' critical.
char MarkOf(AlarmLevel level) {
  // Any level other than None and Warning prints 'C', so the expected strings hold only '_', 'W'
  // and 'C'.
  return level == AlarmLevel::None ? '_' : level == AlarmLevel::Warning ? 'W' : 'C';
}

// minViolations frames out in a row raise the alarm and minConformance frames in limits clear it;
// alarms needs one mark per character of frames, since the test compares strings of that length.
struct PersistenceCase {
  const char* name;
  std::int64_t minViolations;
  std::int64_t minConformance;
  const char* frames;
  const char* alarms;
};
void PrintTo(const PersistenceCase& row, std::ostream* out) {
  *out << row.name;
}

class AlarmTest : public ::testing::TestWithParam<PersistenceCase> {};

// Take returns the level after each frame, so the built string grows by one mark per frame and
// shows where the alarm rose and fell.
TEST_P(AlarmTest, FollowsTheFramesOnlyOnceTheyPersist) {
  const PersistenceCase& c = GetParam();
  Alarm alarm(Persistence{c.minViolations, c.minConformance});
  std::string alarms;
  for (const char* frame = c.frames; *frame != '\0'; ++frame)
    alarms += MarkOf(alarm.Take(StateOfMark(*frame)));
  EXPECT_EQ(alarms, c.alarms) << "frames " << c.frames;
}

// With 3 and 2, "cww" ends a run of three frames out whose last two are not critical, so the alarm
// rises as Warning; with 3 and 3 those two frames are too few to fall back and it rises as
// Critical.
INSTANTIATE_TEST_SUITE_P(
    Cases, AlarmTest,
    ::testing::Values(
        PersistenceCase{"OneFrameRaisesItWithTheDefaults", 1, 1, ".w.", "_W_"},
        PersistenceCase{"EntersAfterMinViolationsFramesInARow", 3, 3, "..www", "____W"},
        PersistenceCase{"AStrayFrameRaisesNothing", 2, 2, ".w.w.w.", "_______"},
        PersistenceCase{"AnyLevelCountsTowardsEntering", 3, 2, "wlw", "__C"},
        PersistenceCase{"StaysWhileOut", 2, 2, "wwwwww", "_WWWWW"},
        PersistenceCase{"LeavesAfterMinConformanceFramesInLimits", 1, 3, "w...w", "WWW_W"},
        PersistenceCase{"OneGoodFrameDoesNotClearIt", 1, 2, "w.w..", "WWWW_"},
        PersistenceCase{"RisesToCriticalAtTheFirstCriticalFrame", 2, 2, "wwwc", "_WWC"},
        PersistenceCase{"RisesToCriticalWhicheverSide", 2, 2, "wwl", "_WC"},
        PersistenceCase{"FallsBackToWarningAfterMinConformanceFramesNotCritical", 1, 2, "cwwww", "CCWWW"},
        PersistenceCase{"FramesInLimitsAreNotCriticalEither", 1, 3, "c.ww", "CCCW"},
        PersistenceCase{"ACriticalFrameStartsTheFallBackAnew", 1, 2, "cwcwww", "CCCCWW"},
        PersistenceCase{"ClearsStraightFromCritical", 1, 2, "c..", "CC_"},
        PersistenceCase{"ARaisingRunWithARecentCriticalFrameRaisesCritical", 3, 3, "cww", "__C"},
        PersistenceCase{"ARaisingRunWhoseCriticalFrameLiesFarBackRaisesWarning", 3, 2, "cww", "__W"},
        PersistenceCase{"AMissingValueLeavesTheRunGoingIn", 3, 3, "w-w--w", "_____W"},
        PersistenceCase{"AMissingValueLeavesTheRunGoingOut", 1, 2, "w.-.", "WWW_"},
        PersistenceCase{"AMissingValueLeavesTheFallBackCountAsItWas", 1, 2, "cw-w", "CCCW"},
        PersistenceCase{"OnlyMissingValuesChangeNothing", 1, 1, "---", "___"},
        PersistenceCase{"AFrameInLimitsBreaksTheRunIn", 3, 3, "ww.ww.www", "________W"}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(Alarm, IsQuietOnlyWithoutAlarmAndWithoutARunCounting) {
  Alarm alarm(Persistence{2, 2});
  EXPECT_TRUE(alarm.Quiet());
  (void)alarm.Take(ValueState::WarningLow);
  EXPECT_FALSE(alarm.Quiet());  // one frame towards an alarm
  (void)alarm.Take(ValueState::InLimits);
  // The frame in limits ends the one-frame run towards an alarm, so nothing is counting any more.
  EXPECT_TRUE(alarm.Quiet());
  (void)alarm.Take(ValueState::WarningLow);
  (void)alarm.Take(ValueState::WarningLow);
  (void)alarm.Take(ValueState::InLimits);
  EXPECT_FALSE(alarm.Quiet());  // raised, one frame towards clearing
  (void)alarm.Take(ValueState::InLimits);
  // The second frame in limits reaches minConformance 2 and clears the alarm.
  EXPECT_TRUE(alarm.Quiet());
}

// A channel without limits never counts, whatever comes.
TEST(Alarm, NoLimitChangesNothing) {
  Alarm alarm(Persistence{1, 1});
  EXPECT_EQ(alarm.Take(ValueState::NoLimit), AlarmLevel::None);
  EXPECT_EQ(alarm.Take(ValueState::CriticalHigh), AlarmLevel::Critical);
  // NoLimit is not a frame in limits either: with minConformance 1 a single such frame would clear
  // the alarm, yet it stays Critical.
  EXPECT_EQ(alarm.Take(ValueState::NoLimit), AlarmLevel::Critical);
}

}  // namespace
}  // namespace teska::limits
