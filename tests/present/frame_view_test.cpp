// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/frame_view.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#include "core/parser.h"
#include "present_fixture.h"

namespace teska {
namespace {

using testing::AppendRecord;
using testing::ExampleSystLine;
using testing::ExampleSystValues;
using testing::LeadingValues;
using testing::Plain;
using testing::ReadBytes;
using testing::RecordingDisplay;
using testing::TempDir;
using testing::WriteBytes;

class SystExampleView : public ::testing::Test {
 protected:
  SystExampleView() { AppendRecord(state.SystRecords, ExampleSystValues(), ExampleSystLine); }
  LoadState state;
};

// The expected array has FirstMemsChannel entries, one per SYST box from channel 0 up; the MEMS
// tests below put the first MEMS box at channel 21.
TEST_F(SystExampleView, HoldsTheTextOfEveryBoxOfTheWindow) {
  const std::array<const char*, FirstMemsChannel> expected = {
      "725",   "2", "14",    "60", "RAW",   "26.25", "500", "25.50", "512",  "25.00", "0",
      "24.50", "0", "24.00", "0",  "-1.00", "0",     "0",   "18.76", "2.50", "31.27"};
  const FrameView view = BuildSystView(state, 1, Plain);
  for (std::size_t k = 0; k < expected.size(); ++k)
    EXPECT_EQ(view.ChannelTexts[k], expected[k]) << "channel " << k;
  // The elapsed text comes from the time in channel 0: 725 s is 12 min 5 s, and each field is
  // written with two digits.
  EXPECT_EQ(view.ElapsedText, "00 hr 12 min 05 sec");
  EXPECT_EQ(view.RawLine, ExampleSystLine);
}

// Boxes from FirstMemsChannel up to ChannelCount belong to the MEMS panel and must stay empty in a
// SYST view.
TEST_F(SystExampleView, FillsNoMemsChannel) {
  const FrameView view = BuildSystView(state, 1, Plain);
  for (int k = FirstMemsChannel; k < ChannelCount; ++k)
    EXPECT_EQ(view.ChannelTexts[k], "") << "channel " << k;
}

// Only the decimal mark changes: channels 5 and 18 carry two decimals and take the comma, while
// channel 0 has no fraction and stays "725".
TEST_F(SystExampleView, UsesTheDecimalSeparatorItIsGiven) {
  const FrameView view = BuildSystView(state, 1, NumberStyle{","});
  EXPECT_EQ(view.ChannelTexts[5], "26,25");
  EXPECT_EQ(view.ChannelTexts[18], "18,76");
  EXPECT_EQ(view.ChannelTexts[0], "725");
}

// One sensor-mode row: the value placed in channel 4 and the text its box must show.
struct SensorModeCase {
  const char* Name;
  double Mode;
  const char* Expected;
};
// A row prints as the case it names, in test listings and failure messages.
void PrintTo(const SensorModeCase& row, std::ostream* out) {
  *out << row.Name;
}

class SensorMode : public ::testing::TestWithParam<SensorModeCase> {};

// The mode reads PROC when the value compares equal to zero, so -0.0 counts too; 0.5, 1 and -1 all
// read RAW.
TEST_P(SensorMode, ReadsProcOnlyForZero) {
  LoadState state;
  // LeadingValues sets the first values in order, so the fifth, at index 4, is the mode.
  AppendRecord(state.SystRecords, LeadingValues({725, 2, 14, 60, GetParam().Mode}), "SYST");
  EXPECT_EQ(BuildSystView(state, 1, Plain).ChannelTexts[4], GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, SensorMode,
    ::testing::Values(SensorModeCase{"Zero", 0.0, "PROC"}, SensorModeCase{"NegativeZero", -0.0, "PROC"},
                      SensorModeCase{"One", 1.0, "RAW"}, SensorModeCase{"OneHalf", 0.5, "RAW"},
                      SensorModeCase{"MinusOne", -1.0, "RAW"}),
    [](const ::testing::TestParamInfo<SensorModeCase>& row) { return std::string(row.param.Name); });

// A MEMS value at index i lands in channel 21 + i: the time in 21 as given, the rest rounded to
// two decimals, so values[19] = 47.125 shows in channel 40 as "47.13".
TEST(MemsView, ShowsTheTimeInGeneralFormAndTheRestWithTwoDecimals) {
  LoadState state;
  auto values = LeadingValues({3600, 0.5, -0.53});
  values[19] = 47.125;
  values[20] = 99;  // never shown
  AppendRecord(state.MemsRecords, values, "MEMS 3600 0.5 -0.53");
  const FrameView view = BuildMemsView(state, 1, Plain);
  EXPECT_EQ(view.ChannelTexts[21], "3600");
  EXPECT_EQ(view.ChannelTexts[22], "0.50");
  EXPECT_EQ(view.ChannelTexts[23], "-0.53");
  // Channel 24 holds index 3, a value not given to LeadingValues, and prints "0.00".
  EXPECT_EQ(view.ChannelTexts[24], "0.00");
  EXPECT_EQ(view.ChannelTexts[40], "47.13");
  // 3600 s is exactly one hour, so the elapsed text reads 01 hr 00 min 00 sec.
  EXPECT_EQ(view.ElapsedText, "01 hr 00 min 00 sec");
  EXPECT_EQ(view.RawLine, "MEMS 3600 0.5 -0.53");
  // The SYST boxes, channels 0 to FirstMemsChannel - 1, stay empty in a MEMS view.
  for (int k = 0; k < FirstMemsChannel; ++k) EXPECT_EQ(view.ChannelTexts[k], "") << "channel " << k;
}

// Frame numbers the scroll bar could never give, and one above this load's count,
// are no frame: every text empty, and no value reported missing from a frame.
class FrameNumberOutsideTheLoad : public ::testing::TestWithParam<long long> {
 protected:
  // One record of each kind, so each count is 1 and frame 2 is the first number above it.
  FrameNumberOutsideTheLoad() {
    AppendRecord(state.SystRecords, ExampleSystValues(), ExampleSystLine);
    AppendRecord(state.MemsRecords, LeadingValues({3600, 0.5}), "MEMS 3600 0.5");
  }
  LoadState state;
};

TEST_P(FrameNumberOutsideTheLoad, IsNoSystFrame) {
  const FrameView view = BuildSystView(state, GetParam(), Plain);
  EXPECT_FALSE(view.HasFrame);
  EXPECT_TRUE(view.Missing.none());
  // Every text is checked, SYST and MEMS boxes alike, not only those of the kind asked for.
  for (const std::string& text : view.ChannelTexts) EXPECT_EQ(text, "");
  EXPECT_EQ(view.ElapsedText, "");
  EXPECT_EQ(view.RawLine, "");
}

TEST_P(FrameNumberOutsideTheLoad, IsNoMemsFrame) {
  const FrameView view = BuildMemsView(state, GetParam(), Plain);
  EXPECT_FALSE(view.HasFrame);
  for (const std::string& text : view.ChannelTexts) EXPECT_EQ(text, "");
  EXPECT_EQ(view.ElapsedText, "");
  EXPECT_EQ(view.RawLine, "");
}

// The rows cover zero, a negative, one above the count, the record capacity and one past it,
// 32767, and both ends of long long, so the range check must hold across all of long long.
INSTANTIATE_TEST_SUITE_P(Numbers, FrameNumberOutsideTheLoad,
                         ::testing::Values(0LL, -1LL, 2LL, RecordCapacity + 0LL, RecordCapacity + 1LL,
                                           32767LL, LLONG_MIN, LLONG_MAX));

// Damaged frames through the parser into the view: a value the frame did not carry
// has an empty box, never "0", "0.00" or "PROC"; the others read as in a whole frame.
struct DamagedView {
  // Row name, printed by PrintTo and used as the test name.
  const char* Name;
  // The damaged raw line fed to the parser; the view must keep it verbatim as RawLine.
  std::string Line;
  // SYST channels whose Missing bit must be set and whose box must be empty; every other channel
  // must match the whole frame's text.
  std::vector<int> MissingChannels;
  // Whether the elapsed text still matches the whole frame; the rows lose it only when the time
  // itself is missing.
  bool ElapsedShown;
  // Of MissingChannels, those whose field the line holds but which is no number.
  std::vector<int> NotANumber = {};
};
void PrintTo(const DamagedView& row, std::ostream* out) {
  *out << row.Name;
}

// Replaces the first occurrence of what; what must occur in line, since a find that gives npos
// makes replace throw std::out_of_range.
std::string Replaced(std::string line, std::string_view what, std::string_view with) {
  line.replace(line.find(what), what.size(), with);
  return line;
}

class DamagedSystView : public ::testing::TestWithParam<DamagedView> {};

// The example record through AppendRecord gives the whole view, and the damaged line through the
// parser gives the view compared against it.
TEST_P(DamagedSystView, LeavesExactlyTheMissingBoxesEmpty) {
  LoadState whole;
  AppendRecord(whole.SystRecords, ExampleSystValues(), ExampleSystLine);
  const FrameView wholeView = BuildSystView(whole, 1, Plain);
  LoadState state;
  // ClassifyLine from core/parser.h takes the raw line into the state's records, so frame 1 is
  // whatever the parser made of it.
  ClassifyLine(state, GetParam().Line);
  const FrameView view = BuildSystView(state, 1, Plain);
  const auto& missing = GetParam().MissingChannels;
  EXPECT_TRUE(view.HasFrame);
  for (int k = 0; k < FirstMemsChannel; ++k) {
    const bool isMissing = std::find(missing.begin(), missing.end(), k) != missing.end();
    // Missing and NotANumber are checked bit by bit for channels 0 to FirstMemsChannel - 1, so an
    // extra bit fails the test as surely as a lost one.
    EXPECT_EQ(view.Missing.test(static_cast<std::size_t>(k)), isMissing) << "channel " << k;
    const auto& notANumber = GetParam().NotANumber;
    EXPECT_EQ(view.NotANumber.test(static_cast<std::size_t>(k)),
              std::find(notANumber.begin(), notANumber.end(), k) != notANumber.end())
        << "channel " << k;
    EXPECT_EQ(view.ChannelTexts[k], isMissing ? "" : wholeView.ChannelTexts[k]) << "channel " << k;
  }
  // Expected elapsed text: the whole frame's when the row says it survives, otherwise empty.
  EXPECT_EQ(view.ElapsedText, GetParam().ElapsedShown ? wholeView.ElapsedText : "");
  EXPECT_EQ(view.RawLine, GetParam().Line);
}

// The cut line loses channels 16 and 18 to 20 but garbles no field, so NotANumber stays empty; the
// hex and mode rows keep their field but make it no number, so that channel is both missing and
// not a number; the time row drops the field, so only channel 0 is missing and the elapsed text
// goes.
INSTANTIATE_TEST_SUITE_P(
    Lines, DamagedSystView,
    ::testing::Values(
        DamagedView{
            "CutTwentyCharactersShort", std::string(ExampleSystLine).substr(0, 76), {16, 18, 19, 20}, true},
        DamagedView{"BadHexField", Replaced(ExampleSystLine, "0C00", "ZZZZ"), {18}, true, {18}},
        DamagedView{"BadSensorMode", Replaced(ExampleSystLine, " 60 1 ", " 60 X "), {4}, true, {4}},
        DamagedView{"MissingTime", Replaced(ExampleSystLine, "725 ", " "), {0}, false}),
    [](const auto& row) { return std::string(row.param.Name); });

// WithValue replaces the value token at the given index: index 0, the time, becomes X, and index
// 19 becomes 40, so only channel 21 is missing and not a number.
TEST(MemsView, LeavesTheTimeAndTheCutLastValueEmpty) {
  LoadState state;
  ClassifyLine(state, testing::WithValue(testing::WithValue(testing::ExampleMemsLine, 0, "X"), 19, "40"));
  const FrameView view = BuildMemsView(state, 1, Plain);
  EXPECT_EQ(view.ChannelTexts[21], "");
  EXPECT_EQ(view.ElapsedText, "");
  EXPECT_EQ(view.ChannelTexts[22], "0.50");
  EXPECT_EQ(view.ChannelTexts[39], "-3.20");
  EXPECT_EQ(view.ChannelTexts[40], "40.00");  // twenty tokens: the frame is whole
  EXPECT_TRUE(view.Missing.test(21));
  EXPECT_EQ(view.Missing.count(), 1u);
  EXPECT_TRUE(view.NotANumber.test(21));
  EXPECT_EQ(view.NotANumber.count(), 1u);
}

// ChannelValueText must give, for one channel and value, the same text the view builds, here
// checked against every SYST box of the example.
TEST(ChannelValueText, WritesEachChannelAsItsBoxDoes) {
  LoadState state;
  AppendRecord(state.SystRecords, ExampleSystValues(), ExampleSystLine);
  const FrameView view = BuildSystView(state, 1, Plain);
  for (int k = 0; k < FirstMemsChannel; ++k)
    EXPECT_EQ(ChannelValueText(k, ExampleSystValues()[static_cast<std::size_t>(k)], Plain),
              view.ChannelTexts[k])
        << "channel " << k;
  // MEMS channels follow the view's rules too: the time in general form, the others with two
  // decimals and the given separator.
  EXPECT_EQ(ChannelValueText(21, 3600, Plain), "3600");
  EXPECT_EQ(ChannelValueText(22, 0.5, NumberStyle{","}), "0,50");
}

// ------------------------------------------------------------------ show operations

class ShowFrame : public ::testing::Test {
 protected:
  // Records exist but no path is set, which is the state before any load; LoadFrom supplies the
  // paths a load would.
  ShowFrame() {
    AppendRecord(state.SystRecords, ExampleSystValues(), ExampleSystLine);
    AppendRecord(state.MemsRecords, LeadingValues({3600, 0.5}), "MEMS 3600 0.5");
  }
  // The report name comes from the log name with ".info": beacon.txt gives beacon.info.
  void LoadFrom(const std::string& logName) {
    state.LogPath = dir.File(logName);
    state.ReportPath = DerivePath(state.LogPath, ".info");
  }
  bool DirIsEmpty() const { return std::filesystem::is_empty(dir.Path()); }

  TempDir dir;
  LoadState state;
  RecordingDisplay display;
};

TEST_F(ShowFrame, DoesNothingBeforeAnyLoad) {
  const std::filesystem::path before = std::filesystem::current_path();
  // Run from inside dir so that any export written under an empty name would show up in
  // DirIsEmpty.
  std::filesystem::current_path(dir.Path());  // where an unnamed export would land
  const ShowOutcome syst = ShowSystFrame(state, display, 1, Plain);
  const ShowOutcome mems = ShowMemsFrame(state, display, 1, Plain);
  // The working directory is put back before the checks, so later tests run from where they
  // started.
  std::filesystem::current_path(before);

  EXPECT_FALSE(syst.Shown);
  EXPECT_FALSE(mems.Shown);
  EXPECT_TRUE(display.SystViews.empty());
  EXPECT_TRUE(display.MemsViews.empty());
  EXPECT_TRUE(DirIsEmpty());
  // CsvPath stays empty, since no export was written.
  EXPECT_EQ(state.CsvPath, "");
}

// A SYST show writes the report and then beacon_syst.csv beside the log, and CsvPath names the
// export it wrote.
TEST_F(ShowFrame, SystFramePutsItsViewIntoTheWindowAndWritesReportAndExport) {
  LoadFrom("beacon.txt");
  const ShowOutcome outcome = ShowSystFrame(state, display, 1, Plain);
  EXPECT_TRUE(outcome.Shown);
  EXPECT_TRUE(outcome.Failures.empty());
  ASSERT_EQ(display.SystViews.size(), 1u);
  EXPECT_TRUE(display.MemsViews.empty());
  EXPECT_EQ(display.SystViews[0].ChannelTexts[0], "725");
  EXPECT_EQ(display.SystViews[0].RawLine, ExampleSystLine);
  EXPECT_TRUE(std::filesystem::exists(dir.File("beacon.info")));
  EXPECT_EQ(state.CsvPath, dir.File("beacon_syst.csv"));
  EXPECT_TRUE(std::filesystem::exists(state.CsvPath));
  EXPECT_FALSE(std::filesystem::exists(dir.File("beacon_mems.csv")));
}

// A MEMS show writes only its export; in these tests the report comes from SYST shows alone.
TEST_F(ShowFrame, MemsFramePutsOnlyTheMemsViewAndWritesOnlyItsExport) {
  LoadFrom("beacon.txt");
  const ShowOutcome outcome = ShowMemsFrame(state, display, 1, Plain);
  EXPECT_TRUE(outcome.Shown);
  EXPECT_TRUE(outcome.Failures.empty());
  ASSERT_EQ(display.MemsViews.size(), 1u);
  EXPECT_TRUE(display.SystViews.empty());
  EXPECT_EQ(display.MemsViews[0].ChannelTexts[21], "3600");
  EXPECT_EQ(display.MemsViews[0].ElapsedText, "01 hr 00 min 00 sec");
  EXPECT_EQ(state.CsvPath, dir.File("beacon_mems.csv"));
  EXPECT_TRUE(std::filesystem::exists(state.CsvPath));
  EXPECT_FALSE(std::filesystem::exists(dir.File("beacon.info")));
}

// A File/Open cancelled after a load empties LogPath and keeps ReportPath.
TEST_F(ShowFrame, AfterACancelledOpenOnlyTheSystViewShowsAndWritesOnlyTheReport) {
  LoadFrom("beacon.txt");
  // Only LogPath is cleared; CsvPath gets a marker to prove that a SYST show with no export name
  // leaves it untouched.
  state.LogPath.clear();
  state.CsvPath = "the export written last";

  const ShowOutcome mems = ShowMemsFrame(state, display, 1, Plain);
  EXPECT_FALSE(mems.Shown);
  EXPECT_TRUE(display.MemsViews.empty());

  const ShowOutcome syst = ShowSystFrame(state, display, 1, Plain);
  EXPECT_TRUE(syst.Shown);
  EXPECT_TRUE(syst.Failures.empty());
  EXPECT_EQ(display.SystViews.size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(state.ReportPath));
  EXPECT_EQ(state.CsvPath, "the export written last");
  // Counting the directory's entries proves no export was written under any name.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // the report alone
}

// The "missing" directory does not exist, so each write fails while the view is still put into the
// window.
TEST_F(ShowFrame, ShowsTheViewAndReportsEveryFileThatCouldNotBeWritten) {
  state.LogPath = dir.File("missing/beacon.txt");
  state.ReportPath = dir.File("missing/beacon.info");

  const ShowOutcome syst = ShowSystFrame(state, display, 1, Plain);
  EXPECT_TRUE(syst.Shown);
  EXPECT_EQ(display.SystViews.size(), 1u);
  // Failures come in write order, report first and export second, each with its path and a set
  // error code.
  ASSERT_EQ(syst.Failures.size(), 2u);
  EXPECT_EQ(syst.Failures[0].Path, state.ReportPath);
  EXPECT_EQ(syst.Failures[1].Path, dir.File("missing/beacon_syst.csv"));
  EXPECT_TRUE(syst.Failures[0].Code);

  const ShowOutcome mems = ShowMemsFrame(state, display, 1, Plain);
  EXPECT_TRUE(mems.Shown);
  EXPECT_EQ(display.MemsViews.size(), 1u);
  ASSERT_EQ(mems.Failures.size(), 1u);
  EXPECT_EQ(mems.Failures[0].Path, dir.File("missing/beacon_mems.csv"));
}

// No frame, no report: the load's banner stays; the boxes empty and the export is written.
TEST_F(ShowFrame, AFrameNumberOutsideTheLoadShowsEmptyBoxesAndKeepsTheReport) {
  // With the records cleared, frames 1, 2 and RecordCapacity + 1 all lie outside the load.
  LoadFrom("beacon.txt");
  WriteBytes(state.ReportPath, "banner of this load\r\n");
  state.SystRecords.Clear();
  for (const long long n : {1LL, 2LL, RecordCapacity + 1LL}) {
    const ShowOutcome outcome = ShowSystFrame(state, display, n, Plain);
    EXPECT_TRUE(outcome.Shown);
    EXPECT_EQ(outcome.FilesWritten, std::vector<std::string>{dir.File("beacon_syst.csv")});
    ASSERT_FALSE(display.SystViews.empty());
    EXPECT_FALSE(display.SystViews.back().HasFrame);
    EXPECT_EQ(display.SystViews.back().ChannelTexts[4], "");
    // The banner bytes, CRLF included, must be unchanged after each show.
    EXPECT_EQ(ReadBytes(state.ReportPath), "banner of this load\r\n");
  }
}

// FilesWritten lists paths in the order they were written, report before export, and leaves out
// files a show does not write.
TEST_F(ShowFrame, NamesTheFilesItWroteInTheirOrder) {
  LoadFrom("beacon.txt");
  EXPECT_EQ(ShowSystFrame(state, display, 1, Plain).FilesWritten,
            (std::vector<std::string>{dir.File("beacon.info"), dir.File("beacon_syst.csv")}));
  EXPECT_EQ(ShowMemsFrame(state, display, 1, Plain).FilesWritten,
            std::vector<std::string>{dir.File("beacon_mems.csv")});
  state.LogPath.clear();  // a cancelled File/Open: no export has a name
  EXPECT_EQ(ShowSystFrame(state, display, 1, Plain).FilesWritten,
            std::vector<std::string>{dir.File("beacon.info")});
}

}  // namespace
}  // namespace teska
