// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/format.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace teska {
namespace {

// The point separator shared by the tests that do not vary it.
const NumberStyle Plain{"."};

// One worked example: a value, the decimal separator to format it with (any number of bytes), and
// the exact text expected.
struct FormatCase {
  const char* Name;
  double Value;
  const char* Separator;
  const char* Expected;
};
// A row prints as the case it names, in test listings and failure messages.
void PrintTo(const FormatCase& row, std::ostream* out) {
  *out << row.Name;
}

// Names each instantiated test after its row, so failures read as the case they break.
std::string CaseName(const ::testing::TestParamInfo<FormatCase>& info) {
  return info.param.Name;
}

// One hundred '0' characters, used to build the full digits of 1e100 in fixed form.
const std::string OneHundredZeros(100, '0');

// ---------------------------------------------------------------- FormatGeneral

class FormatGeneralExample : public ::testing::TestWithParam<FormatCase> {};

TEST_P(FormatGeneralExample, WritesTheExpectedText) {
  // FormatGeneral writes up to 15 significant digits with trailing zeros dropped. Values from 1e-4
  // up to below 1e15 are plain, and all others take a mantissa, E, a sign and at least two
  // exponent digits: 0.00001 gives 1E-05. Rounding can cross that bound, so 999999999999999.5
  // rounds at 15 digits to 1e15 and is written 1E+15.
  EXPECT_EQ(FormatGeneral(GetParam().Value, NumberStyle{GetParam().Separator}), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, FormatGeneralExample,
    ::testing::Values(
        FormatCase{"Zero", 0.0, ".", "0"}, FormatCase{"NegativeZero", -0.0, ".", "0"},
        FormatCase{"Five", 5.0, ".", "5"}, FormatCase{"MinusThree", -3.0, ".", "-3"},
        FormatCase{"OneHalf", 0.5, ".", "0.5"}, FormatCase{"TwelvePointTwoFive", 12.25, ".", "12.25"},
        FormatCase{"OneThird", 1.0 / 3, ".", "0.333333333333333"},
        FormatCase{"TwoThirds", 2.0 / 3, ".", "0.666666666666667"},
        FormatCase{"PointOnePlusPointTwo", 0.1 + 0.2, ".", "0.3"},
        FormatCase{"OneTenThousandthStaysPlain", 0.0001, ".", "0.0001"},
        FormatCase{"OneHundredThousandthIsExponent", 0.00001, ".", "1E-05"},
        FormatCase{"SmallWithNineDigits", 0.000123456, ".", "0.000123456"},
        FormatCase{"FifteenDigitWholeNumber", 123456789012345.0, ".", "123456789012345"},
        FormatCase{"RoundingCarriesIntoNextPower", 999999999999999.5, ".", "1E+15"},
        FormatCase{"OneE15IsExponent", 1e15, ".", "1E+15"},
        FormatCase{"SixteenDigitsRoundToFifteen", 1234567890123456.0, ".", "1.23456789012346E+15"},
        FormatCase{"OneE100", 1e100, ".", "1E+100"},
        FormatCase{"SmallestPositiveDouble", std::numeric_limits<double>::denorm_min(), ".",
                   "4.94065645841247E-324"},
        FormatCase{"LargestDouble", std::numeric_limits<double>::max(), ".", "1.79769313486232E+308"},
        FormatCase{"NegativeExponentForm", -0.0000123, ".", "-1.23E-05"},
        FormatCase{"WholeNumberWithTrailingZeros", 120000.0, ".", "120000"},
        FormatCase{"NearlyOneRoundsToOne", 0.9999999999999999, ".", "1"},
        FormatCase{"DecimalComma", 12.25, ",", "12,25"},
        FormatCase{"DecimalCommaInExponentForm", 1.5e-7, ",", "1,5E-07"}),
    CaseName);

// -------------------------------------------------------------------- FormatFixed2

class FormatFixed2Example : public ::testing::TestWithParam<FormatCase> {};

// FormatFixed2 always writes two decimals and never an exponent. It rounds half away from zero on
// the 15-digit value, not on the double. For example, the double nearest 2.675 lies just below it,
// but its 15 digits read 2.67500000000000, so it goes up to 2.68. Digits past the fifteenth are
// written as zeros.
TEST_P(FormatFixed2Example, WritesTheExpectedText) {
  EXPECT_EQ(FormatFixed2(GetParam().Value, NumberStyle{GetParam().Separator}), GetParam().Expected);
}

// AppendFixed2 must add to the existing "x;" rather than replace it, and must produce exactly
// FormatFixed2's text.
TEST_P(FormatFixed2Example, AppendFixed2AddsTheSameTextToWhatIsThere) {
  std::string out = "x;";
  AppendFixed2(out, GetParam().Value, NumberStyle{GetParam().Separator});
  EXPECT_EQ(out, std::string("x;") + GetParam().Expected);
}

// 1e100 in fixed form: a 1, one hundred zeros and ".00". Its digits past the fifteenth are zeros
// rather than those of the double's exact value.
const std::string OneE100Fixed = "1" + OneHundredZeros + ".00";

// The last two rows use a two-byte separator and one longer than sixteen bytes. In both, the
// separator is copied whole between the integer part and the decimals.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, FormatFixed2Example,
    ::testing::Values(
        FormatCase{"Zero", 0.0, ".", "0.00"}, FormatCase{"Three", 3.0, ".", "3.00"},
        FormatCase{"TwentyOneAndAHalf", 21.5, ".", "21.50"},
        FormatCase{"HalfHundredthGoesUp", 0.125, ".", "0.13"},
        FormatCase{"HalfJudgedOnFifteenDigitsNotOnTheDouble", 2.675, ".", "2.68"},
        FormatCase{"OnePointOhOhFiveGoesUp", 1.005, ".", "1.01"},
        FormatCase{"BelowHalfHundredthIsZero", 0.004, ".", "0.00"},
        FormatCase{"NegativeRoundsDown", -1.234, ".", "-1.23"},
        FormatCase{"NegativeHalfGoesAwayFromZero", -0.005, ".", "-0.01"},
        FormatCase{"FourDecimals", 1234.5678, ".", "1234.57"},
        FormatCase{"LongVoltage", 16.78065461651197, ".", "16.78"},
        FormatCase{"OneE20HasNoExponent", 1e20, ".", "100000000000000000000.00"},
        FormatCase{"DigitsBeyondTheFifteenthAreZeros", 1.2345678901234568e20, ".",
                   "123456789012346000000.00"},
        FormatCase{"OneE15", 1e15, ".", "1000000000000000.00"},
        FormatCase{"LargestWholeNumberBelowOneE15", 999999999999999.0, ".", "999999999999999.00"},
        FormatCase{"FractionCarriesIntoOneE15", 999999999999999.9, ".", "1000000000000000.00"},
        FormatCase{"NinesCarryIntoTheIntegerPart", 9.995, ".", "10.00"},
        FormatCase{"SmallestPositiveDouble", std::numeric_limits<double>::denorm_min(), ".", "0.00"},
        FormatCase{"DecimalComma", 21.5, ",", "21,50"},
        FormatCase{"NegativeWithDecimalComma", -1.0, ",", "-1,00"},
        FormatCase{"TwoByteArabicSeparator", -1234.5678, "\xd9\xab",
                   "-1234\xd9\xab"
                   "57"},
        FormatCase{"SeparatorLongerThanSixteenBytes", -21.5, "<decimal separator>",
                   "-21<decimal separator>50"}),
    CaseName);

// The largest double in fixed form is a minus sign, 309 integer digits and ".00", 313 bytes in
// all. Its leading digits are the 15 significant digits 179769313486232, then zeros.
TEST(FormatFixed2, WritesEveryDigitOfAHugeNumber) {
  EXPECT_EQ(FormatFixed2(1e100, Plain), OneE100Fixed);
  const std::string largest = FormatFixed2(-std::numeric_limits<double>::max(), Plain);
  EXPECT_EQ(largest.substr(0, 17), "-1797693134862320");
  EXPECT_EQ(largest.size(), std::size_t{1 + 309 + 3});
  EXPECT_EQ(largest.substr(largest.size() - 3), ".00");
}

// A negative value that rounds to zero is written as plain 0.00.
class FormatFixed2NoNegativeZero : public ::testing::TestWithParam<FormatCase> {};

// -1/256 is -0.00390625, which rounds to 0.00. As in every row here, no minus sign may remain once
// the digits round to zero.
TEST_P(FormatFixed2NoNegativeZero, WritesNoMinusSign) {
  EXPECT_EQ(FormatFixed2(GetParam().Value, NumberStyle{GetParam().Separator}), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(RoundsToZero, FormatFixed2NoNegativeZero,
                         ::testing::Values(FormatCase{"NegativeZero", -0.0, ".", "0.00"},
                                           FormatCase{"TemperatureTokenFFFF", -1.0 / 256, ".", "0.00"},
                                           FormatCase{"JustBelowHalfHundredth", -0.0049999, ".", "0.00"},
                                           FormatCase{"NegativeSmallestDouble",
                                                      -std::numeric_limits<double>::denorm_min(), ".",
                                                      "0.00"},
                                           FormatCase{"WithDecimalComma", -0.004, ",", "0,00"}),
                         CaseName);

// ------------------------------------------------------------------- FormatElapsed

class FormatElapsedExample : public ::testing::TestWithParam<FormatCase> {};

// FormatElapsed splits seconds into days, hours, minutes and seconds, and leaves out days while
// there are none. For example, 1000000 is 11 days with 49600 seconds left, which is 13 hr 46 min
// 40 sec. Seconds round half to even after the split without carrying, so 59.5 shows as 60 sec. A
// negative time counts whole days down: -10 is -1 days plus 86390 seconds.
TEST_P(FormatElapsedExample, WritesTheExpectedText) {
  EXPECT_EQ(FormatElapsed(GetParam().Value, NumberStyle{GetParam().Separator}), GetParam().Expected);
}

// Days are written in the general form, so 1e20 seconds, about 1.157e15 days, reach the exponent
// form with the comma separator.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamples, FormatElapsedExample,
    ::testing::Values(FormatCase{"Zero", 0.0, ".", "00 hr 00 min 00 sec"},
                      FormatCase{"FiftyNineSeconds", 59.0, ".", "00 hr 00 min 59 sec"},
                      FormatCase{"OneMinute", 60.0, ".", "00 hr 01 min 00 sec"},
                      FormatCase{"OneOfEach", 3661.0, ".", "01 hr 01 min 01 sec"},
                      FormatCase{"TwelveThousand", 12345.0, ".", "03 hr 25 min 45 sec"},
                      FormatCase{"LastSecondOfTheFirstDay", 86399.0, ".", "23 hr 59 min 59 sec"},
                      FormatCase{"OneDayIsStillDays", 86400.0, ".", "1 days 00 hr 00 min 00 sec"},
                      FormatCase{"OneMillion", 1000000.0, ".", "11 days 13 hr 46 min 40 sec"},
                      FormatCase{"HalfSecondToEvenDown", 12.5, ".", "00 hr 00 min 12 sec"},
                      FormatCase{"HalfSecondToEvenUp", 13.5, ".", "00 hr 00 min 14 sec"},
                      FormatCase{"SixtySecondsWithoutCarry", 59.5, ".", "00 hr 00 min 60 sec"},
                      FormatCase{"FiftyEightAndAHalf", 58.5, ".", "00 hr 00 min 58 sec"},
                      FormatCase{"SixtySecondsBeforeTheHour", 3599.6, ".", "00 hr 59 min 60 sec"},
                      FormatCase{"NegativeCountsWholeDaysDown", -10.0, ".", "-1 days 23 hr 59 min 50 sec"},
                      FormatCase{"OneE15", 1e15, ".", "11574074074 days 01 hr 46 min 40 sec"},
                      FormatCase{"DaysInExponentFormUseTheSeparator", 1e20, ",",
                                 "1,15740740740741E+15 days 09 hr 06 min 08 sec"},
                      FormatCase{"NegativeZero", -0.0, ".", "00 hr 00 min 00 sec"},
                      FormatCase{"SmallestPositiveDouble", std::numeric_limits<double>::denorm_min(), ".",
                                 "00 hr 00 min 00 sec"},
                      FormatCase{"NegativeSmallestDouble", -std::numeric_limits<double>::denorm_min(), ".",
                                 "00 hr 00 min 00 sec"}),
    CaseName);

// Times far beyond any mission: the double remainders lose their low digits, so
// hours, minutes and seconds may leave their usual ranges, even beyond 32 bits;
// they are still written in full as whole numbers.
INSTANTIATE_TEST_SUITE_P(
    BeyondAnyMission, FormatElapsedExample,
    ::testing::Values(FormatCase{"OneE300", 1e300, ".", "1.15740740740741E+295 days 00 hr 00 min 00 sec"},
                      FormatCase{"MinusOneE300", -1e300, ".",
                                 "-1.15740740740741E+295 days 00 hr 00 min 00 sec"},
                      FormatCase{"HoursAboveTwentyThree", -8.510367558993011e+20, ".",
                                 "-9.84996245253821E+15 days 36 hr 24 min 32 sec"},
                      FormatCase{"NegativeHours", -2.0773942487419604e+20, ".",
                                 "-2.40439149159949E+15 days -10 hr 53 min 52 sec"},
                      FormatCase{"NegativeHoursBeyondInt32", 5.3989394489998666e+28, ".",
                                 "6.24877251041651E+23 days -2443359173 hr 09 min 52 sec"},
                      FormatCase{"HoursBeyondInt32", -7.6840078210630065e+28, ",",
                                 "-8,89352757067478E+23 days 2443359172 hr 50 min 08 sec"}),
    CaseName);

// Within a factor 86400 of the largest double the day product overflows; the
// remainder must stay a (huge) whole number rather than become infinite.
TEST(FormatElapsed, KeepsTheRemaindersOfTheLargestDoubleFinite) {
  // For both signs of the largest double, no part of the text may read as infinite or NaN, and the
  // text must end in zero minutes and seconds.
  for (const double seconds : {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()}) {
    const std::string text = FormatElapsed(seconds, Plain);
    EXPECT_EQ(text.find("inf"), std::string::npos) << text;
    EXPECT_EQ(text.find("nan"), std::string::npos) << text;
    EXPECT_EQ(text.substr(text.size() - 17), " hr 00 min 00 sec") << text;
  }
  // The days are the general form of the largest double over 86400. The hours are a huge negative
  // whole number, written in full.
  const std::string largest = FormatElapsed(std::numeric_limits<double>::max(), Plain);
  EXPECT_EQ(largest.rfind("2.08066335053509E+303 days -3064359850251333301", 0), 0u) << largest;
}

// ----------------------------------------------- rounding cross-checked on many values

// The 15 significant digits of x as the standard library rounds them.
double FifteenDigitValue(double x) {
  // to_chars in scientific form with precision 14 gives one digit before the point and 14 after,
  // 15 significant in all. Parsing that back gives the reference value. The longest such text,
  // with sign, exponent sign and three exponent digits, is 23 bytes, which fits the 32-byte
  // buffer.
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, 14);
  double parsed = 0;
  std::from_chars(text, written.ptr, parsed);
  return parsed;
}

// The whole text must be read as a number. Otherwise a failure is recorded, but the parsed value
// is still returned.
double Parse(const std::string& text) {
  double parsed = 0;
  const auto read = std::from_chars(text.data(), text.data() + text.size(), parsed);
  EXPECT_EQ(read.ptr, text.data() + text.size()) << text;
  return parsed;
}

// Round a plain decimal text half away from zero to two decimals, digit by digit.
std::string RoundTextToHundredths(const std::string& plain) {
  // For example, "9.995" becomes "9.995000" with the point at 1. Its third decimal is 5, so the
  // kept digits "999" carry through to "1000", and the point put back gives "10.00". Appending
  // "000" makes a third decimal exist even for whole numbers or a single decimal.
  const bool negative = plain[0] == '-';
  std::string digits = plain.substr(negative ? 1 : 0);
  std::size_t point = digits.find('.');
  if (point == std::string::npos) {
    point = digits.size();
    digits += '.';
  }
  digits += "000";
  // Only the third decimal decides, since 5 or more there means at least half a hundredth.
  const bool up = digits[point + 3] >= '5';
  std::string kept = digits.substr(0, point) + digits.substr(point + 1, 2);
  for (std::size_t i = kept.size(); up && i-- > 0;) {
    if (kept[i] == '9') {
      kept[i] = '0';
      if (i == 0) kept.insert(kept.begin(), '1');
    } else {
      ++kept[i];
      break;
    }
  }
  kept.insert(kept.size() - 2, ".");
  // The minus sign comes back only when a nonzero digit survives, so "-0.004" gives "0.00", as
  // FormatFixed2NoNegativeZero expects.
  if (negative && kept.find_first_not_of("0.") != std::string::npos) kept.insert(0, "-");
  return kept;
}

// The seed is fixed, so every run checks the same values. There are 20000 values with mantissas in
// [1, 10) times powers of ten from 1e-9 to 1e16, alternating in sign, followed by decimal texts
// ending in 5 and exact halves.
std::vector<double> ManyValues() {
  std::mt19937_64 random(20240613);
  std::vector<double> values;
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-9, 16);
  for (int i = 0; i < 20000; ++i) {
    const double v = mantissa(random) * std::pow(10.0, exponent(random));
    values.push_back(i % 2 == 0 ? v : -v);
  }
  // Decimal halves at the second decimal and at the 16th digit, where rounding is decided.
  std::uniform_int_distribution<long long> whole(0, 99'999'999'999);
  for (int i = 0; i < 5000; ++i) {
    values.push_back(
        Parse(std::to_string(whole(random) / 1000) + "." + std::to_string(whole(random) % 100) + "5"));
    values.push_back(
        Parse(std::to_string(whole(random)) + "." + std::to_string(whole(random) % 10000) + "5"));
  }
  // Exactly representable 16-digit halves: the standard library takes these to the even neighbour.
  for (long long m : {123456789012344LL, 123456789012345LL, 999999999999998LL, 100000000000000LL}) {
    // m has 15 digits and m + 0.5 is below 2^53, so the half is held exactly and the rounding at
    // the 16th digit is a true tie.
    values.push_back(static_cast<double>(m) + 0.5);
  }
  return values;
}

// The comparison is of parsed values, not texts, so FormatGeneral's plain or exponent form and
// dropped zeros do not matter; only the rounding to 15 digits must agree.
TEST(FormatGeneral, AgreesWithTheStandardRoundingToFifteenDigits) {
  for (const double x : ManyValues()) {
    const std::string text = FormatGeneral(x, Plain);
    ASSERT_EQ(Parse(text), FifteenDigitValue(x)) << "x = " << x << ", text " << text;
  }
}

// Only values whose general form is plain decimal are taken, since RoundTextToHundredths reads no
// exponent. FormatFixed2 must then equal that 15-digit text rounded half away from zero.
TEST(FormatFixed2, AgreesWithDigitByDigitRoundingOfTheFifteenDigitValue) {
  for (const double x : ManyValues()) {
    if (std::fabs(x) >= 1e15 || std::fabs(x) < 1e-4) continue;  // the general form is plain here
    const std::string general = FormatGeneral(x, Plain);
    ASSERT_EQ(FormatFixed2(x, Plain), RoundTextToHundredths(general))
        << "x = " << x << ", 15 digits " << general;
  }
}

}  // namespace
}  // namespace teska
