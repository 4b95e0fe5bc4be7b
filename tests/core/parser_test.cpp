// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "support/example_frames.h"

namespace teska {
namespace {

constexpr const char* ExampleSyst = testing::ExampleSystLine;

// Checks that exactly one SYST record was stored and returns it. Records are numbered from 1, so
// SystRecords(1) is the first record.
const TelemetryRecord& OnlySyst(const LoadState& state) {
  EXPECT_EQ(state.SystCount(), 1);
  return state.SystRecords(1);
}

// The last three expected values are not exact binary fractions, so the loop compares with
// EXPECT_DOUBLE_EQ, which allows a few units in the last place, rather than exact equality.
TEST(ParseSystLine, DecodesTheExampleFrameIntoEngineeringUnits) {
  LoadState state;
  ClassifyLine(state, ExampleSyst);
  const TelemetryRecord& r = OnlySyst(state);
  // clang-format off
  const double expected[] = {725, 2, 14, 60, 1, 26.25, 500, 25.5, 512, 25, 0, 24.5, 0, 24, 0, -1, 0, 0,
                             18.75915974596971, 2.501221299462628, 31.265266243282852};
  // clang-format on
  for (int i = 0; i < ValueCount; ++i) EXPECT_DOUBLE_EQ(r.Value[i], expected[i]) << "Value(" << i << ")";
  EXPECT_EQ(r.RawText, ExampleSyst);
  EXPECT_EQ(state.MemsCount(), 0);
  // Present.all() needs every one of the ValueCount bits, so a whole frame must mark every value
  // as present.
  EXPECT_TRUE(r.Present.all());
}

TEST(ParseSystLine, MarksOnlyTheValuesTheFrameCarriedAsPresent) {
  LoadState state;
  // After the keyword and one skipped character, the line splits at single blanks into "1", "X",
  // "3" and "". That is four tokens, so no value from index 4 on has a token.
  ClassifyLine(state, "SYST 1 X 3 ");
  const TelemetryRecord& r = OnlySyst(state);
  EXPECT_TRUE(r.Has(0));
  EXPECT_FALSE(r.Has(1));  // not a number
  EXPECT_TRUE(r.Has(2));
  EXPECT_FALSE(r.Has(3));  // an empty token after the last blank
  EXPECT_FALSE(r.Has(4));  // no token at all
  // Value 17 reads as present in every SYST record whatever tokens arrived; the cut tests below
  // check this again.
  EXPECT_TRUE(r.Has(17));  // the unused channel is there whenever the frame is
  EXPECT_FALSE(r.Has(18));
}

// The first blank after SYST is the skipped character, so the second blank opens an empty token 0.
// Every later token then lands one index later, and each index keeps its own conversion. Index 5
// turns "1" into 1/256, and index 6 reads its token as hex.
TEST(ParseSystLine, SecondBlankAfterKeywordShiftsEveryToken) {
  LoadState state;
  ClassifyLine(state, "SYST  " + std::string(ExampleSyst).substr(5));
  const TelemetryRecord& r = OnlySyst(state);
  EXPECT_FALSE(r.Has(0));  // empty token 0: the step failed
  EXPECT_EQ(r.Value[0], 0);
  EXPECT_EQ(r.Value[1], 725);
  EXPECT_EQ(r.Value[4], 60);
  EXPECT_EQ(r.Value[5], 1 / 256.0);  // token 5 is "1"
  EXPECT_EQ(r.Value[6], 0x1A40);
}

// Exactly one character after the keyword is skipped, whatever it is. In "SYST: 725" the colon is
// skipped and the blank opens an empty token 0. In "SYST:725" only the colon goes, so 725 lands in
// token 0.
TEST(ParseSystLine, SkipsExactlyOneCharacterAfterTheKeyword) {
  LoadState colonBlank;
  ClassifyLine(colonBlank, "SYST: 725 2 ");
  EXPECT_FALSE(OnlySyst(colonBlank).Has(0));
  EXPECT_EQ(OnlySyst(colonBlank).Value[1], 725);
  EXPECT_EQ(OnlySyst(colonBlank).Value[2], 2);

  LoadState colon;
  ClassifyLine(colon, "SYST:725 2 ");
  EXPECT_EQ(OnlySyst(colon).Value[0], 725);
  EXPECT_EQ(OnlySyst(colon).Value[1], 2);
}

// The line is upper-cased before the keyword is searched for. RawText starts at the keyword, so
// "RX> " is not stored.
TEST(ParseSystLine, RecognisesLowerCaseAndStoresTheLineUpperCased) {
  LoadState state;
  ClassifyLine(state, "rx> syst 10 beacon");
  const TelemetryRecord& r = OnlySyst(state);
  EXPECT_EQ(r.Value[0], 10);
  EXPECT_EQ(r.RawText, "SYST 10 BEACON");
}

// Only the four letters are matched, so "SYSTEM" counts. Skipping one character removes the "E",
// which leaves "M" as token 0.
TEST(ParseSystLine, KeywordInsideALongerWordCounts) {
  LoadState state;
  ClassifyLine(state, "SYSTEM 5 ");
  const TelemetryRecord& r = OnlySyst(state);
  EXPECT_FALSE(r.Has(0));  // token 0 is "M"
  EXPECT_EQ(r.Value[1], 5);
  EXPECT_EQ(r.RawText, "SYSTEM 5 ");
}

// A frame cut short after a whole frame: nothing of the whole frame's values leaks into it.
TEST(ParseSystLine, CutFrameFillsWhatItHasAndLeavesTheRestMissing) {
  LoadState state;
  ClassifyLine(state, ExampleSyst);
  // This frame has five tokens. The fifth ends the line with no blank after it, so it is not read.
  // Indices past it must read 0, not the earlier record's values.
  ClassifyLine(state, "SYST 1 2 3 4 5");
  ASSERT_EQ(state.SystCount(), 2);
  const TelemetryRecord& r = state.SystRecords(2);
  for (int i = 0; i <= 3; ++i) {
    EXPECT_TRUE(r.Has(i)) << "Value(" << i << ")";
    EXPECT_EQ(r.Value[i], i + 1);
  }
  EXPECT_FALSE(r.Has(4));  // the last token: the cut may have fallen inside it
  for (int i = 4; i < ValueCount; ++i) {
    EXPECT_EQ(r.Has(i), i == 17) << "Value(" << i << ")";
    EXPECT_EQ(r.Value[i], 0) << "Value(" << i << ")";
  }
}

TEST(ParseSystLine, BadTokensFailTheirStepOnly) {
  LoadState state;
  // Tokens split at single blanks only. That gives "1\t2", "X", "3", "ZZ", "1", "ZZ", "12G4" and
  // "8" at indices 0 to 7. Each bad token fails only its own value and leaves its neighbours
  // decoded.
  ClassifyLine(state, "SYST 1\t2 X 3 ZZ 1 ZZ 12G4 8");
  const TelemetryRecord& r = OnlySyst(state);
  EXPECT_FALSE(r.Has(0));  // a tab belongs to the token
  EXPECT_FALSE(r.Has(1));
  EXPECT_EQ(r.Value[2], 3);
  EXPECT_FALSE(r.Has(3));
  EXPECT_EQ(r.Value[4], 1);
  EXPECT_FALSE(r.Has(5));       // ZZ holds no hex digit
  EXPECT_EQ(r.Value[6], 0x12);  // 12G4 reads up to the G
  EXPECT_FALSE(r.Has(7));       // the cut frame's last token
  for (int i : {0, 1, 3, 5, 7}) EXPECT_EQ(r.Value[i], 0) << "Value(" << i << ")";
}

// Each damaged line against the whole example frame: the values it carries are the
// whole frame's, to the last bit; every other value is missing (and holds 0).
struct DamagedLine {
  // Used both as the instance's test name and as its printed form.
  const char* Name;
  std::string Line;
  std::vector<int> Missing;  // besides the values beyond the line's tokens
  // Of Missing, the values whose field the line holds but which is no number; the
  // others were not in the frame.
  std::vector<int> NotANumber = {};
};
// GoogleTest finds this overload by argument-dependent lookup and prints a parameter row through
// it.
void PrintTo(const DamagedLine& row, std::ostream* out) {
  *out << row.Name;
}

// Only the first occurrence is replaced, and what must occur somewhere in line.
std::string Replaced(std::string line, std::string_view what, std::string_view with) {
  line.replace(line.find(what), what.size(), with);
  return line;
}

class DamagedSystLine : public ::testing::TestWithParam<DamagedLine> {};

// Each damaged line is decoded on its own and compared value by value with the whole example
// frame. A missing value must hold 0, and WhyMissing must say whether its field held something
// other than a number or was not in the frame at all.
TEST_P(DamagedSystLine, CarriesExactlyItsWholeValues) {
  LoadState whole;
  ClassifyLine(whole, ExampleSyst);
  LoadState damaged;
  ClassifyLine(damaged, GetParam().Line);
  const TelemetryRecord& expected = whole.SystRecords(1);
  const TelemetryRecord& r = OnlySyst(damaged);
  // Only the SYST frame's own values are compared; Value 17's presence is covered by leaving 17
  // out of every Missing list.
  for (int i = 0; i < SystFrameValues; ++i) {
    const auto& missing = GetParam().Missing;
    const bool isMissing = std::find(missing.begin(), missing.end(), i) != missing.end();
    EXPECT_EQ(r.Has(i), !isMissing) << "Value(" << i << ")";
    EXPECT_EQ(r.Value[i], isMissing ? 0.0 : expected.Value[i]) << "Value(" << i << ")";
    if (!isMissing) continue;
    const auto& notANumber = GetParam().NotANumber;
    const bool isNoNumber = std::find(notANumber.begin(), notANumber.end(), i) != notANumber.end();
    EXPECT_EQ(WhyMissing(FrameKind::Syst, r, static_cast<std::size_t>(i)),
              isNoNumber ? Absence::NotANumber : Absence::NotInFrame)
        << "Value(" << i << ")";
  }
  // RawText is the damaged line exactly as given.
  EXPECT_EQ(r.RawText, GetParam().Line);
}

// Lengths 89, 90 and 91 bracket the end of token 19. Its text is complete at length 90, but it
// counts only from 91, once the blank at index 90 has arrived. EmptyHexField leaves an empty token
// 18, which reads as not in frame. A bad token reads as no number. MissingTime turns "SYST 725 2"
// into "SYST  2", so only token 0 empties and no index shifts.
INSTANTIATE_TEST_SUITE_P(
    Lines, DamagedSystLine,
    ::testing::Values(
        DamagedLine{"CutTwentyCharactersShort", std::string(ExampleSyst).substr(0, 76), {16, 18, 19, 20}},
        DamagedLine{"CutInsideAToken", std::string(ExampleSyst).substr(0, 89), {19, 20}},
        DamagedLine{"CutRightAfterTheBlankBeforeTheLastToken", std::string(ExampleSyst).substr(0, 91), {20}},
        DamagedLine{"CutAtATokenEndWithoutItsBlank", std::string(ExampleSyst).substr(0, 90), {19, 20}},
        DamagedLine{"BadHexField", Replaced(ExampleSyst, "0C00", "ZZZZ"), {18}, {18}},
        DamagedLine{"EmptyHexField", Replaced(ExampleSyst, " 0C00 ", "  "), {18}},
        DamagedLine{"BadDecimalField", Replaced(ExampleSyst, " 14 ", " 1O4 "), {2}, {2}},
        DamagedLine{
            "BadFieldsAndACut", Replaced(ExampleSyst, "0C00", "ZZZZ").substr(0, 89), {18, 19, 20}, {18}},
        DamagedLine{"MissingTime", Replaced(ExampleSyst, "725 ", " "), {0}},
        DamagedLine{
            "KeywordAlone", "SYST", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 18, 19, 20}}),
    [](const auto& row) { return std::string(row.param.Name); });

// A cut at every character of the frame up to its last token: a value is there exactly
// when its token and the blank after it arrived, or when the whole frame did. (A cut
// inside the last of all 21 tokens leaves a frame that looks whole.)
TEST(ParseSystLine, CutAtEveryCharacterCarriesOnlyWholeTokens) {
  LoadState whole;
  ClassifyLine(whole, ExampleSyst);
  const std::string line = ExampleSyst;
  // Cuts strictly inside the last token are skipped: they look like a whole frame, so the rule
  // tested here does not hold for them.
  const std::size_t lastTokenStart = line.rfind(' ') + 1;
  // Length 5 is the shortest cut, the keyword plus its skipped character.
  for (std::size_t length = 5; length <= line.size(); ++length) {
    if (length > lastTokenStart && length < line.size()) continue;
    LoadState cut;
    ClassifyLine(cut, line.substr(0, length));
    const TelemetryRecord& r = cut.SystRecords(1);
    std::size_t tokenEnd = 5;
    for (int i = 0; i < SystFrameValues; ++i) {
      // find returns npos for the last token, and min clamps that to the line's end. The last
      // value therefore counts only when the whole line arrived. If token 0 ends at a blank at
      // index 8, value 0 is present from length 9 on.
      tokenEnd = std::min(line.find(' ', tokenEnd), line.size());
      const bool arrived = length == line.size() || tokenEnd < length;
      EXPECT_EQ(r.Has(i), arrived || i == 17) << "cut to " << length << ", Value(" << i << ")";
      EXPECT_EQ(r.Value[i], r.Has(i) ? whole.SystRecords(1).Value[i] : 0.0)
          << "cut to " << length << ", Value(" << i << ")";
      // Steps past the blank so the next search starts inside the next token.
      ++tokenEnd;
    }
  }
}

TEST(ParseMemsLine, CutFrameLosesItsLastTokenAndAWholeOneKeepsAll) {
  std::string line = "MEMS";
  // Builds twenty tokens, "1.5" through "20.5", so that token i holds i + 1.5.
  for (int i = 0; i < 20; ++i) line += " " + std::to_string(i + 1) + ".5";
  LoadState state;
  ClassifyLine(state, line);
  // "20.5" cut to "20." still reads as 20 because a trailing point is accepted. With all twenty
  // tokens there, the frame counts as whole and its last token is read.
  ClassifyLine(state, line.substr(0, line.size() - 1));  // 20.5 cut to 20.
  // With only 19 tokens, the last one, "19.5", has no blank after it and is dropped. Values 0 to
  // 17 survive, while 18 and 19 are missing.
  ClassifyLine(state, line.substr(0, line.rfind(' ')));  // 19 tokens
  ASSERT_EQ(state.MemsCount(), 3);
  EXPECT_TRUE(state.MemsRecords(1).HasAll(MemsFrameValues));
  EXPECT_TRUE(state.MemsRecords(2).HasAll(MemsFrameValues));  // still 20 tokens: nothing was cut off
  EXPECT_EQ(state.MemsRecords(2).Value[19], 20);
  const TelemetryRecord& cut = state.MemsRecords(3);
  for (int i = 0; i < 18; ++i) EXPECT_EQ(cut.Value[i], i + 1.5);
  EXPECT_FALSE(cut.Has(18));
  EXPECT_FALSE(cut.Has(19));
  // Only the third record lacks any of the MEMS frame's values, so exactly one is counted as
  // damaged.
  EXPECT_EQ(DamagedFrames(state.MemsRecords, MemsFrameValues), 1);
}

// The last field of a cut frame is not read, number or not: the cut may have fallen inside it.
TEST(WhyMissing, TellsAFieldThatIsNoNumberFromOneThatWasCutOrNeverThere) {
  LoadState state;
  // The tokens are "1", "X", "3", "", "5" and "Y". "X" is no number, the empty token 3 counts as
  // never there, and "Y" is the cut frame's last token, so it is not judged at all.
  ClassifyLine(state, "MEMS 1 X 3  5 Y");
  ClassifyLine(state, "SYST");
  const TelemetryRecord& mems = state.MemsRecords(1);
  const std::vector<std::pair<std::size_t, Absence>> expected{{1, Absence::NotANumber},
                                                              {3, Absence::NotInFrame},
                                                              {5, Absence::NotInFrame},
                                                              {19, Absence::NotInFrame}};
  for (const auto& [i, absence] : expected) {
    EXPECT_FALSE(mems.Has(i)) << "Value(" << i << ")";
    EXPECT_EQ(WhyMissing(FrameKind::Mems, mems, i), absence) << "Value(" << i << ")";
  }
  EXPECT_EQ(WhyMissing(FrameKind::Syst, state.SystRecords(1), 0), Absence::NotInFrame);
  // A default record, with no frame at all, reports its values as not in the frame.
  EXPECT_EQ(WhyMissing(FrameKind::Syst, TelemetryRecord{}, 0), Absence::NotInFrame);
}

TEST(ParseSystLine, KeywordAtTheVeryEndYieldsARecordWithoutTokens) {
  for (const char* line : {"SYST", "SYST ", "xSYST:"}) {
    LoadState state;
    ClassifyLine(state, line);
    EXPECT_EQ(state.SystCount(), 1) << line;
    // SplitFrameTokens takes the keyword's position. In all three lines nothing follows the
    // keyword once its one character is skipped, or there is no character to skip, so no token
    // exists. The record equals a default one.
    EXPECT_EQ(SplitFrameTokens(line, std::string_view(line).find("SYST")).Count, 0u) << line;
    EXPECT_EQ(state.SystRecords(1).Value, TelemetryRecord{}.Value) << line;
  }
}

TEST(ParseSystLine, TrailingBlankMakesAnEmptyLastToken) {
  // The trailing blank ends token 2 and opens an empty token 3, which gives the tokens "1", "2"
  // and "".
  const FrameTokens tokens = SplitFrameTokens("SYST 1 2 ", 0);
  ASSERT_EQ(tokens.Count, 3u);
  EXPECT_EQ(tokens.Tokens[2], "");
}

TEST(ParseSystLine, StopsStoringAndCountingAtTheCapacity) {
  LoadState state;
  // Each frame carries its own number in Value[0], so the stored frames can be identified.
  for (int i = 1; i <= RecordCapacity + 3; ++i) ClassifyLine(state, "SYST " + std::to_string(i) + " ");
  EXPECT_EQ(state.SystCount(), RecordCapacity);
  EXPECT_EQ(state.SystRecords.Dropped(), 3);
  EXPECT_EQ(state.SystRecords(RecordCapacity).Value[0], RecordCapacity);
  // Past the capacity nothing was written, so the slot after the last stored frame still reads 0.
  EXPECT_EQ(state.SystRecords(RecordCapacity + 1).Value[0], 0);
}

TEST(ParseMemsLine, StoresTwentyDecimalsAndIgnoresFurtherTokens) {
  std::string line = "MEMS";
  // Builds 25 tokens, from "0.5" to "24.5".
  for (int i = 0; i < 25; ++i) line += " " + std::to_string(i) + ".5";
  LoadState state;
  ClassifyLine(state, line);
  ASSERT_EQ(state.MemsCount(), 1);
  const TelemetryRecord& r = state.MemsRecords(1);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(r.Value[i], i + 0.5);
  // Tokens beyond the twentieth are ignored and leave Value[20] at 0.
  EXPECT_EQ(r.Value[20], 0);
  EXPECT_EQ(state.SystCount(), 0);
}

TEST(ClassifyLine, LineWithBothKeywordsFillsBothTablesEachFromItsOwnKeyword) {
  LoadState state;
  // The SYST frame's tokens run on through "MEMS" and its numbers, while the MEMS frame starts at
  // its own keyword. Each table gets one record.
  ClassifyLine(state, "SYST 1 2 MEMS 3 -4.5 ");
  ASSERT_EQ(state.SystCount(), 1);
  ASSERT_EQ(state.MemsCount(), 1);
  EXPECT_EQ(state.SystRecords(1).Value[0], 1);
  EXPECT_EQ(state.SystRecords(1).Value[1], 2);
  EXPECT_EQ(state.SystRecords(1).Value[2], 0);  // "MEMS" is no number
  EXPECT_EQ(state.SystRecords(1).Value[3], 3);
  EXPECT_EQ(state.MemsRecords(1).Value[0], 3);
  EXPECT_EQ(state.MemsRecords(1).Value[1], -4.5);
  EXPECT_EQ(state.MemsRecords(1).RawText, "MEMS 3 -4.5 ");
}

TEST(ClassifyLine, UpperCasesAsciiOnlyAndKeepsOtherBytes) {
  LoadState state;
  // Multi-byte sequences, a high byte and an embedded NUL must survive byte for byte, and only
  // ASCII letters change. sizeof - 1 keeps the embedded NUL inside the view.
  const char received[] = "syst 1 \xc3\xa9t\xc3\xa9 \xef\xac\x86 \xff\x00z";
  const char stored[] = "SYST 1 \xc3\xa9T\xc3\xa9 \xef\xac\x86 \xff\x00Z";
  ClassifyLine(state, std::string_view(received, sizeof received - 1));
  EXPECT_EQ(OnlySyst(state).RawText, std::string(stored, sizeof stored - 1));
}

TEST(ClassifyLine, LineWithoutKeywordAddsNothing) {
  LoadState state;
  // Near misses split by a blank, such as "SYS T" and "MEM S", are not keywords.
  ClassifyLine(state, "RX 437.525 MHZ RSSI -108 SYS T MEM S");
  EXPECT_EQ(state.SystCount(), 0);
  EXPECT_EQ(state.MemsCount(), 0);
}

struct HexCase {
  const char* name;
  const char* text;
  std::optional<float> expected;
};
// A row prints as the case it names, in test listings and failure messages.
void PrintTo(const HexCase& row, std::ostream* out) {
  *out << row.name;
}

class HexToSingleTest : public ::testing::TestWithParam<HexCase> {};

// Up to four digits are read as a 16-bit two's complement number, and five to eight digits as a
// 32-bit one. "FF00" is 65280 - 65536 = -256, while "0FF00", having five digits, stays 65280.
// 2147483647 has no exact float, so it rounds to 2147483648. Reading stops at the first character
// that is not an upper-case hex digit, so "12G4" gives 0x12 = 18.
TEST_P(HexToSingleTest, ReadsTwosComplementHex) {
  EXPECT_EQ(HexToSingle(GetParam().text), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HexToSingleTest,
    ::testing::Values(HexCase{"EmptyIsNoReading", "", std::nullopt},
                      HexCase{"NoHexDigitIsNoReading", "ZZZZ", std::nullopt},
                      HexCase{"ZeroIsAReading", "0", 0.0f}, HexCase{"StopsAtFirstNonHex", "12G4", 18.0f},
                      HexCase{"FourDigits", "1A40", 6720.0f}, HexCase{"Largest16Bit", "7FFF", 32767.0f},
                      HexCase{"Smallest16Bit", "8000", -32768.0f}, HexCase{"FF00IsMinus256", "FF00", -256.0f},
                      HexCase{"FFFFIsMinusOne", "FFFF", -1.0f},
                      HexCase{"FiveDigitsAre32Bit", "0FF00", 65280.0f},
                      HexCase{"FiveDigitsLeadingZeros", "0FFFF", 65535.0f},
                      HexCase{"EightDigitsNegative", "FFFFFFFF", -1.0f},
                      HexCase{"Smallest32Bit", "80000000", -2147483648.0f},
                      HexCase{"Largest32BitRoundsToSingle", "7FFFFFFF", 2147483648.0f},
                      HexCase{"NineDigitsFail", "123456789", std::nullopt},
                      HexCase{"NineDigitsWithLeadingZerosFail", "000000001", std::nullopt},
                      HexCase{"LowerCaseIsNotHex", "ff", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(HexToSingle, TooLongTokenLeavesTheValueMissing) {
  LoadState state;
  // Tokens 5 and 6 each have nine digits and fail. Token 5 additionally shows a failed value
  // reading 0.
  ClassifyLine(state, "SYST 1 2 3 4 5 123456789 123456789 ");
  EXPECT_FALSE(OnlySyst(state).Has(5));
  EXPECT_FALSE(OnlySyst(state).Has(6));
  EXPECT_EQ(OnlySyst(state).Value[5], 0);
}

struct DecimalCase {
  const char* name;
  const char* token;
  std::optional<double> expected;
};
// A row prints as the case it names, in test listings and failure messages.
void PrintTo(const DecimalCase& row, std::ostream* out) {
  *out << row.name;
}

class ReadDecimalTest : public ::testing::TestWithParam<DecimalCase> {};

// The accepted form is an optional sign, digits with at most one point and at least one digit, and
// an optional upper-case E with a signed integer. Underflow gives 0, overflow gives no number, and
// tabs, commas, hex, lower-case e, INF and NAN are all refused.
TEST_P(ReadDecimalTest, ReadsTheTelemetryNotationOnly) {
  EXPECT_EQ(ReadDecimal(GetParam().token), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadDecimalTest,
    ::testing::Values(
        DecimalCase{"Integer", "725", 725.0}, DecimalCase{"Negative", "-3", -3.0},
        DecimalCase{"PlusSign", "+2.5", 2.5}, DecimalCase{"Fraction", "26.25", 26.25},
        DecimalCase{"LeadingPoint", ".5", 0.5}, DecimalCase{"NegativeLeadingPoint", "-.5", -0.5},
        DecimalCase{"Exponent", "1E3", 1000.0}, DecimalCase{"SignedExponent", "1.5E-3", 0.0015},
        DecimalCase{"PlusExponent", "2E+2", 200.0}, DecimalCase{"UnderflowIsZero", "1E-400", 0.0},
        DecimalCase{"LongUnderflowIsZero", "0.0000000001E-999", 0.0},
        DecimalCase{"Largest", "1.7976931348623157E308", 1.7976931348623157e308},
        DecimalCase{"OverflowIsNoNumber", "1E400", std::nullopt},
        DecimalCase{"OverflowDespiteNegativeExponent", "1000000000000E-2", 1e10},
        DecimalCase{"Empty", "", std::nullopt}, DecimalCase{"TrailingPoint", "5.", 5.0},
        DecimalCase{"TrailingPointBeforeExponent", "1.E2", 100.0},
        DecimalCase{"NegativeTrailingPoint", "-7.", -7.0}, DecimalCase{"PointOnly", ".", std::nullopt},
        DecimalCase{"SignedPointOnly", "-.", std::nullopt},
        DecimalCase{"PointBeforeExponent", ".E2", std::nullopt},
        DecimalCase{"TrailingPointOverflow", "1.E400", std::nullopt},
        DecimalCase{"DecimalComma", "1,5", std::nullopt}, DecimalCase{"BareExponent", "1E", std::nullopt},
        DecimalCase{"NoMantissa", "E3", std::nullopt}, DecimalCase{"LowerCaseExponent", "1e3", std::nullopt},
        DecimalCase{"LeadingTab", "\t5", std::nullopt}, DecimalCase{"TrailingTab", "5\t", std::nullopt},
        DecimalCase{"Hex", "0X10", std::nullopt}, DecimalCase{"SignOnly", "-", std::nullopt},
        DecimalCase{"TwoPoints", "1.2.3", std::nullopt}, DecimalCase{"Infinity", "INF", std::nullopt},
        DecimalCase{"NotANumber", "NAN", std::nullopt}, DecimalCase{"Word", "MEMS", std::nullopt}),
    [](const auto& row) { return std::string(row.param.name); });

// Short tokens take a quicker road than long ones; both must give the double
// nearest to the decimal, as the standard library's reader does.
TEST(ReadDecimal, AgreesWithTheStandardReaderOnRandomTokens) {
  // A fixed seed makes the 200000 tokens the same on every run.
  std::mt19937_64 random(725);
  for (int round = 0; round < 200000; ++round) {
    std::string token = random() % 2 ? "-" : "";
    const int digits = 1 + static_cast<int>(random() % 18);
    // A point at position 0 or at position digits is never written, so some tokens are plain
    // integers.
    const int point = static_cast<int>(random() % static_cast<unsigned>(digits + 1));
    for (int i = 0; i < digits; ++i) {
      if (i == point && i > 0) token += '.';
      token += static_cast<char>('0' + random() % 10);
    }
    double expected = 0;
    // from_chars gives the correctly rounded double, so ReadDecimal must match it exactly, not
    // just nearly.
    std::from_chars(token.data(), token.data() + token.size(), expected);
    ASSERT_EQ(ReadDecimal(token), expected) << token;
  }
}

TEST(ReadDecimal, HugeMantissaOverflowsEvenWithNegativeExponent) {
  // The mantissa has 401 digits, so even after E-5 the value is about 1E395, beyond the largest
  // double.
  const std::string huge = "1" + std::string(400, '0') + "E-5";
  EXPECT_EQ(ReadDecimal(huge), std::nullopt);
}

}  // namespace
}  // namespace teska

namespace teska {
namespace {

// One frame decoded on its own is exactly the frame a load puts into its table.
TEST(DecodeFrame, GivesTheRecordALoadWouldStore) {
  // Each line is classified, then decoded directly from an upper-cased copy of the whole line.
  // DecodeFrame must find the keyword itself and give the same values, presence bits and RawText
  // that the load stored. The same record serves both kinds when a line holds both keywords.
  const std::string lines[] = {ExampleSyst, "syst 1 x 3", "DATA MEMS 3600 0.5 -0.25", "SYSTEM READY",
                               "SYST 725 2 MEMS 1 2 3"};
  for (const std::string& line : lines) {
    LoadState state;
    ClassifyLine(state, line);
    std::string upper = line;
    UpperCaseAscii(upper);
    TelemetryRecord record;
    if (state.SystCount() == 1) {
      DecodeFrame(FrameKind::Syst, upper, record);
      EXPECT_EQ(record.Value, state.SystRecords(1).Value) << line;
      EXPECT_EQ(record.Present, state.SystRecords(1).Present) << line;
      EXPECT_EQ(record.RawText, state.SystRecords(1).RawText) << line;
    }
    if (state.MemsCount() == 1) {
      DecodeFrame(FrameKind::Mems, upper, record);
      EXPECT_EQ(record.Value, state.MemsRecords(1).Value) << line;
      EXPECT_EQ(record.Present, state.MemsRecords(1).Present) << line;
      EXPECT_EQ(record.RawText, state.MemsRecords(1).RawText) << line;
    }
  }
}

// Of the values wanted, each is what the whole frame's decoding gives; the others read as
// not carried. Frames whole, cut, damaged and empty, against single values, none, every
// one and scattered sets.
TEST(DecodeFrameValues, DecodesEachWantedValueAsTheWholeFrameDoesAndNoOther) {
  const std::string lines[] = {ExampleSyst,
                               testing::ExampleMemsLine,
                               testing::FirstValues(ExampleSyst, 12),
                               testing::FirstValues(testing::ExampleMemsLine, 7),
                               testing::WithValue(ExampleSyst, 18, "ZZZZ"),
                               testing::WithValue(testing::ExampleMemsLine, 3, "1.2.3"),
                               "NOISE SYST  725 2",
                               "DATA MEMS",
                               "SYST 725 2 MEMS 1 2 3"};
  // The masks are none, all, each value alone, and the two scattered sets below.
  std::vector<std::bitset<ValueCount>> masks{std::bitset<ValueCount>(), std::bitset<ValueCount>().set()};
  for (std::size_t i = 0; i < ValueCount; ++i) masks.push_back(std::bitset<ValueCount>().set(i));
  // Sets the even values 0, 2, …, 20.
  masks.push_back(std::bitset<ValueCount>(0b1'0101'0101'0101'0101'0101));
  // Sets values 0, 3, 7, 9, 18, 19 and 20.
  masks.push_back(std::bitset<ValueCount>(0b1'1100'0000'0010'1000'1001));
  for (const std::string& line : lines) {
    std::string upper = line;
    UpperCaseAscii(upper);
    for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
      // A kind whose keyword is not in the line has no frame to decode.
      if (upper.find(FrameKeyword(kind)) == std::string::npos) continue;
      TelemetryRecord whole;
      DecodeFrame(kind, upper, whole);
      for (const auto& wanted : masks) {
        TelemetryRecord part;
        part.RawText = "kept";
        // part.RawText is preset so the test can show that decoding selected values leaves RawText
        // untouched.
        DecodeFrameValues(kind, upper, wanted, part, LineEnding::Written);
        const std::string where = line + " / " + wanted.to_string();
        EXPECT_EQ(part.Present, whole.Present & wanted) << where;
        for (std::size_t i = 0; i < ValueCount; ++i) {
          EXPECT_EQ(part.Value[i], part.Has(i) ? whole.Value[i] : 0.0) << where << " value " << i;
        }
        EXPECT_EQ(part.RawText, "kept") << where;
      }
    }
  }
}

// A reused record keeps nothing of the frame before: a short frame's missing values stay missing.
TEST(DecodeFrame, LeavesNothingOfTheFrameDecodedBefore) {
  // The record first holds the whole example frame, so every field carries a value.
  TelemetryRecord record;
  DecodeFrame(FrameKind::Syst, ExampleSyst, record);
  // "SYST 9 8" has only two tokens, so value 2 and value 18 must be reset to 0 and marked missing.
  // RawText must become the new frame.
  DecodeFrame(FrameKind::Syst, "SYST 9 8", record);
  EXPECT_EQ(record.Value[0], 9);
  EXPECT_FALSE(record.Has(2));
  EXPECT_EQ(record.Value[18], 0);
  EXPECT_FALSE(record.Has(18));
  EXPECT_EQ(record.RawText, "SYST 9 8");
}

}  // namespace
}  // namespace teska
