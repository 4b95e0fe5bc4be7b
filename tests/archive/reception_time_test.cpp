// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/reception_time.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace teska::archive {
namespace {

// 2026-12-13 09:41:06 UTC in seconds since 1970.
constexpr std::int64_t Base = 1797154866;
// Nanoseconds per second: UtcNanos counts nanoseconds, so .118 s adds 118'000'000.
constexpr std::int64_t Second = 1'000'000'000;

struct TimeCase {
  const char* Name;
  std::string Line;
  // nullopt means no time may be read from the line.
  std::optional<UtcNanos> Expected;
  // Offset in minutes taken for a stamp that names no zone; 60 reads 10:41:06 as 09:41:06 UTC.
  ZoneMinutes Assumed = 0;
  // Set only when the line names a zone abbreviation the reader does not know.
  bool UnknownZone = false;
};

// gtest prints a failing row by its name through this.
void PrintTo(const TimeCase& row, std::ostream* out) {
  *out << row.Name;
}

class ReceptionTime : public ::testing::TestWithParam<TimeCase> {};

// ReadLineTime and ReadReceptionTime must give the same time for every row; only ReadLineTime also
// reports an unknown zone.
TEST_P(ReceptionTime, IsReadFromTheStartOfTheLineOrNotAtAll) {
  const LineTime read = ReadLineTime(GetParam().Line, GetParam().Assumed);
  EXPECT_EQ(read.Time, GetParam().Expected);
  EXPECT_EQ(read.UnknownZone, GetParam().UnknownZone);
  EXPECT_EQ(ReadReceptionTime(GetParam().Line, GetParam().Assumed), GetParam().Expected);
}

// An offset is subtracted from the written time: 11:41:06+02:00 is Base, and 01:41:06+16:00 on the
// following day is Base too. A :60 second is accepted in the leap second row and refused at
// 09:41:60.
INSTANTIATE_TEST_SUITE_P(
    Forms, ReceptionTime,
    ::testing::Values(
        TimeCase{"BlankBetweenDateAndTime", "2026-12-13 09:41:06 SYST 1", Base* Second},
        TimeCase{"TBetweenDateAndTime", "2026-12-13T09:41:06 SYST 1", Base* Second},
        TimeCase{"Milliseconds", "2026-12-13 09:41:06.118 UTC DATA SYST", Base* Second + 118'000'000},
        TimeCase{"OneFractionDigit", "2026-12-13 09:41:06.5 SYST", Base* Second + 500'000'000},
        TimeCase{"NineFractionDigits", "2026-12-13 09:41:06.123456789Z", Base* Second + 123'456'789},
        TimeCase{"Zulu", "2026-12-13T09:41:06Z SYST", Base* Second},
        TimeCase{"UtcWord", "2026-12-13 09:41:06 UTC", Base* Second},
        TimeCase{"PositiveOffset", "2026-12-13 11:41:06+02:00 SYST", Base* Second},
        TimeCase{"NegativeOffset", "2026-12-13 04:11:06-05:30 SYST", Base* Second},
        TimeCase{"OffsetCrossesTheDay", "2026-12-14 01:41:06+16:00 x", Base* Second},
        TimeCase{"NoZoneTakenAsTheAssumedOne", "2026-12-13 10:41:06 SYST", Base* Second, 60},
        TimeCase{"AWrittenZoneBeatsTheAssumedOne", "2026-12-13 09:41:06Z SYST", Base* Second, 60},
        TimeCase{"TheLineIsOnlyTheStamp", "2026-12-13 09:41:06", Base* Second},
        TimeCase{"FollowedByATab", "2026-12-13 09:41:06\tSYST", Base* Second},
        TimeCase{"FollowedByABracket", "2026-12-13 09:41:06] SYST", Base* Second},
        TimeCase{"LeapDay", "2024-02-29 00:00:00 SYST", 1709164800 * Second},
        TimeCase{"LeapSecond", "2016-12-31 23:59:60Z", 1483228800 * Second},
        TimeCase{"BeforeTheEpoch", "1969-12-31 23:59:59Z", -1 * Second},
        // Near misses: nothing is guessed.
        TimeCase{"NotAtTheStart", " 2026-12-13 09:41:06 SYST", std::nullopt},
        TimeCase{"InBrackets", "[2026-12-13 09:41:06] SYST", std::nullopt},
        TimeCase{"OneDigitHour", "2026-12-13 9:41:06 SYST", std::nullopt},
        TimeCase{"NoSeconds", "2026-12-13 09:41 SYST", std::nullopt},
        TimeCase{"SlashesInTheDate", "2026/12/13 09:41:06 SYST", std::nullopt},
        TimeCase{"TwoBlanksBetween", "2026-12-13  09:41:06 SYST", std::nullopt},
        TimeCase{"Month13", "2026-13-13 09:41:06 SYST", std::nullopt},
        TimeCase{"February30", "2026-02-30 09:41:06 SYST", std::nullopt},
        TimeCase{"Hour24", "2026-12-13 24:00:00 SYST", std::nullopt},
        TimeCase{"Minute60", "2026-12-13 09:60:06 SYST", std::nullopt},
        TimeCase{"Second60OutsideALeapSecond", "2026-12-13 09:41:60 SYST", std::nullopt},
        TimeCase{"EmptyFraction", "2026-12-13 09:41:06. SYST", std::nullopt},
        TimeCase{"TenFractionDigits", "2026-12-13 09:41:06.1234567890 SYST", std::nullopt},
        TimeCase{"CommaFraction", "2026-12-13 09:41:06,118 SYST", std::nullopt},
        TimeCase{"MoreDigitsAfterTheSeconds", "2026-12-13 09:41:061 SYST", std::nullopt},
        TimeCase{"LetterAfterTheSeconds", "2026-12-13 09:41:06X SYST", std::nullopt},
        TimeCase{"ZuluWord", "2026-12-13 09:41:06ZULU SYST", std::nullopt},
        TimeCase{"OffsetWithoutColonNotWhole", "2026-12-13 09:41:06+020 SYST", std::nullopt},
        TimeCase{"OffsetHour24", "2026-12-13 09:41:06+24:00 SYST", std::nullopt},
        TimeCase{"CutStamp", "2026-12-13 09:4", std::nullopt},
        TimeCase{"BeyondTheYearsItHolds", "2300-01-01 00:00:00Z", std::nullopt},
        TimeCase{"Empty", "", std::nullopt}),
    [](const auto& row) { return std::string(row.param.Name); });

// Zones: any letter case of Z, UTC and GMT, offsets with or without a colon, after one blank
// or none, and the fixed offsets the manual lists; another zone's abbreviation gives no time
// (and says so); any other word after the time is no zone at all.
INSTANTIATE_TEST_SUITE_P(
    Zones, ReceptionTime,
    ::testing::Values(
        TimeCase{"UtcInSmallLetters", "2026-12-13 09:41:06 utc SYST", Base* Second, 60},
        TimeCase{"UtcWithoutBlank", "2026-12-13 09:41:06UTC SYST", Base* Second, 60},
        TimeCase{"ZuluAfterABlank", "2026-12-13 09:41:06 Z SYST", Base* Second, 60},
        TimeCase{"SmallZulu", "2026-12-13T09:41:06z", Base* Second, 60},
        TimeCase{"Gmt", "2026-12-13 09:41:06 GMT DATA SYST", Base* Second, 60},
        TimeCase{"GmtWithoutBlank", "2026-12-13 09:41:06gmt", Base* Second, 60},
        TimeCase{"OffsetAfterABlank", "2026-12-13 15:26:06 +05:45 SYST", Base* Second},
        TimeCase{"OffsetWithoutColon", "2026-12-13 11:41:06+0200 SYST", Base* Second},
        TimeCase{"NegativeOffsetWithoutColonAfterABlank", "2026-12-13 06:11:06 -0330 SYST", Base* Second},
        TimeCase{"Cet", "2026-12-13 10:41:06 CET SYST", Base* Second},
        TimeCase{"CetInSummerStillPlusOne", "2026-07-13 10:41:06 CET", 1783935666 * Second},
        TimeCase{"Cest", "2026-12-13 11:41:06 CEST SYST", Base* Second},
        TimeCase{"Eet", "2026-12-13 11:41:06 EET SYST", Base* Second},
        TimeCase{"Eest", "2026-12-13 12:41:06 EEST SYST", Base* Second},
        TimeCase{"Wet", "2026-12-13 09:41:06 WET SYST", Base* Second, 60},
        TimeCase{"West", "2026-12-13 10:41:06 WEST SYST", Base* Second},
        TimeCase{"CetWithoutBlank", "2026-12-13 10:41:06CET", Base* Second},
        TimeCase{"Est", "2026-12-13 04:41:06 EST SYST", std::nullopt, 0, true},
        TimeCase{"Ist", "2026-12-13 15:11:06 IST SYST", std::nullopt, 0, true},
        TimeCase{"Cst", "2026-12-13 03:41:06 CST", std::nullopt, 0, true},
        TimeCase{"EstWithoutBlank", "2026-12-13 04:41:06EST SYST", std::nullopt, 0, true},
        TimeCase{"AWordIsNoZone", "2026-12-13 10:41:06 DATA SYST", Base* Second, 60},
        TimeCase{"RxIsNoZone", "2026-12-13 10:41:06 RX 437.525 MHz", Base* Second, 60},
        TimeCase{"ASmallWordLikeAZoneIsNoZone", "2026-12-13 10:41:06 west antenna", Base* Second, 60},
        TimeCase{"ASignalLevelIsNoZone", "2026-12-13 10:41:06 -117.8 dBm SYST", Base* Second, 60},
        TimeCase{"TwoBlanksBeforeAZone", "2026-12-13 10:41:06  UTC SYST", Base* Second, 60},
        TimeCase{"AZoneWordRunOn", "2026-12-13 09:41:06 UTC: SYST", std::nullopt},
        TimeCase{"AnOffsetRunOn", "2026-12-13 09:41:06+05:45x SYST", std::nullopt}),
    [](const auto& row) { return std::string(row.param.Name); });

// Only a signed HH:MM is taken, with hours under 24 and minutes under 60; "-05:30" gives -330.
// Unlike in a line, a form without a colon is refused here.
TEST(ZoneOffset, TakesSignedHoursAndMinutesOnly) {
  EXPECT_EQ(ReadZoneOffset("+02:00"), 120);
  EXPECT_EQ(ReadZoneOffset("-05:30"), -330);
  EXPECT_EQ(ReadZoneOffset("+00:00"), 0);
  for (const char* wrong : {"02:00", "+2:00", "+02", "+0200", "+24:00", "+02:60", "", "UTC", "CET"}) {
    EXPECT_EQ(ReadZoneOffset(wrong), std::nullopt) << wrong;
  }
}

// A date alone is taken as midnight UTC of that day. A stamp must fill the whole argument, and a
// known zone or offset is applied.
TEST(UtcArgument, TakesADateAloneOrAWholeStamp) {
  EXPECT_EQ(ReadUtcArgument("2026-12-13"), 1797120000 * Second);
  EXPECT_EQ(ReadUtcArgument("2026-12-13T09:41:06"), Base * Second);
  EXPECT_EQ(ReadUtcArgument("2026-12-13 11:41:06+02:00"), Base * Second);
  EXPECT_EQ(ReadUtcArgument("2026-12-13 10:41:06 CET"), Base * Second);
  EXPECT_EQ(ReadUtcArgument("2026-12-13T09:41:06 and more"), std::nullopt);
  // An unknown zone abbreviation gives no time here either, instead of being read as UTC.
  EXPECT_EQ(ReadUtcArgument("2026-12-13T04:41:06 EST"), std::nullopt);
  // A bare number is not a UTC argument.
  EXPECT_EQ(ReadUtcArgument("725"), std::nullopt);
}

// The fraction gets 3, 6 or 9 digits, the fewest that hold it exactly, and none when the time is a
// whole second.
TEST(FormatUtc, WritesIsoTimeWithTheDigitsTheTimeNeeds) {
  EXPECT_EQ(FormatUtc(Base * Second), "2026-12-13T09:41:06Z");
  EXPECT_EQ(FormatUtc(Base * Second + 118'000'000), "2026-12-13T09:41:06.118Z");
  EXPECT_EQ(FormatUtc(Base * Second + 123'456'000), "2026-12-13T09:41:06.123456Z");
  EXPECT_EQ(FormatUtc(Base * Second + 1), "2026-12-13T09:41:06.000000001Z");
  // Negative times count back from the epoch: half a second before it is 23:59:59.500.
  EXPECT_EQ(FormatUtc(-Second / 2), "1969-12-31T23:59:59.500Z");
}

// What is written reads back as the same time.
TEST(FormatUtc, ReadsBackAsTheSameTime) {
  // The values cover the epoch, a time before it, and one 7 ns past a whole second, which needs 9
  // fraction digits.
  for (const UtcNanos time : {Base * Second, Base * Second + 7, -Second / 2, UtcNanos{0}}) {
    EXPECT_EQ(ReadReceptionTime(FormatUtc(time), 0), time) << FormatUtc(time);
  }
}

}  // namespace
}  // namespace teska::archive
