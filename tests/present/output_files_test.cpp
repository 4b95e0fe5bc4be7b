// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/output_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ingest.h"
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

// Checks the frame report, the SYST and MEMS CSV exports, and how they reach disk. JoinLines and
// the two headers give the exact CRLF-ended bytes expected. Reports come from BuildSystView and
// FrameReportText, exports from SystCsvText and MemsCsvText. Damaged parser lines must leave an
// empty text or field for each missing value. The OutputFiles fixture puts a load's log and report
// in a temp folder. ShowSystFrame and ShowMemsFrame must each write only their own files, name
// exports after the log, and return each failure with its path and reason, keeping the log and
// earlier files intact.
std::string JoinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// Twenty-one names, one per SYST value, each padded to 19 characters as in the report lines, and
// each followed by a semicolon, the last too.
const std::string SystHeader =
    "Time               ;next command       ;received commands  ;TLM intervall      ;Sensor Mode        ;"
    "Temp Sensor 1      ;Light Sensor 1     ;Temp Sensor 2      ;Light Sensor 2     ;Temp Sensor 3      ;"
    "Light Sensor 3     ;Temp Sensor 4      ;Light Sensor 4     ;Temp Sensor 5      ;Light Sensor 5     ;"
    "Temp Sensor 6      ;Light Sensor 6     ;not used           ;Battery Voltage    ;Bus Voltage        ;"
    "Battery Current    ;";

// Twenty names, so only MEMS values 0 to 19 get a column.
const std::string MemsHeader =
    "Time               ;Melexis Gyro X axis;Melexis Gyro Y axis;Melexis Gyro Z axis;Melexis Gyro X Temp;"
    "Melexis Gyro Y Temp;Melexis Gyro Z Temp;Accelerometer X    ;Accelerometer Y    ;Accelerometer Z    ;"
    "AD Gyro X axis     ;AD Gyro Y Axis     ;AD Gyro Z Axis     ;AD Gyro X Temp     ;AD Gyro Y Temp     ;"
    "AD Gyro Z Temp     ;AD Gyro V Refp     ;PNI Magnetometer X ;PNI Magnetometer Y ;PNI Magnetometer Z ;";

// ------------------------------------------------------------------------- report

TEST(FrameReport, OfTheExampleFrameIsTwentyThreeExactLines) {
  LoadState state;
  AppendRecord(state.SystRecords, ExampleSystValues(), ExampleSystLine);
  // Shape: the raw text, a rule, then one line per value of padded name, colon, value and unit,
  // with a trailing space where the unit is empty. Mission time adds hours, minutes and seconds,
  // so 725 s is 00 hr 12 min 05 sec, and the battery reading is 3072 / 2 / 2047 * 25 = 18.759...,
  // shown as 18.76.
  const std::vector<std::string> expected = {
      ExampleSystLine,
      "----------------------------------------------",
      "Time               : 725 s --> 00 hr 12 min 05 sec",
      "next command       : 2 ",
      "received commands  : 14 ",
      "TLM intervall      : 60 s",
      "Sensor Mode        : RAW ",
      "Temp Sensor 1      : 26.25 ",
      "Light Sensor 1     : 500 ",
      "Temp Sensor 2      : 25.50 C",
      "Light Sensor 2     : 512 ",
      "Temp Sensor 3      : 25.00 C",
      "Light Sensor 3     : 0 ",
      "Temp Sensor 4      : 24.50 C",
      "Light Sensor 4     : 0 ",
      "Temp Sensor 5      : 24.00 C",
      "Light Sensor 5     : 0 ",
      "Temp Sensor 6      : -1.00 C",
      "Light Sensor 6     : 0 ",
      "not used           : 0 ",
      "Battery Voltage    : 18.76 V",
      "Bus Voltage        : 2.50 V",
      "Battery Current    : 31.27 mA",
  };
  // Guards the table itself: one raw line, one rule and 21 value lines.
  ASSERT_EQ(expected.size(), 23u);
  // Each report line, the last too, ends in CRLF, as JoinLines builds it.
  EXPECT_EQ(FrameReportText(state, BuildSystView(state, 1, Plain)), JoinLines(expected));
}

// Only the first occurrence of what is replaced, and it must occur in line.
std::string Replaced(std::string line, std::string_view what, std::string_view with) {
  line.replace(line.find(what), what.size(), with);
  return line;
}

// A damaged frame through the parser into both files: the lines of its missing values
// keep their shape with an empty text; its export row has an empty field for each.
struct DamagedFiles {
  const char* Name;
  std::string Line;
  std::vector<std::pair<int, std::string>> ReportLines;  // line number (from 1), text
  // The export row expected after the header, without its CRLF.
  std::string CsvRow;
};
void PrintTo(const DamagedFiles& row, std::ostream* out) {
  *out << row.Name;
}

class DamagedFrameFiles : public ::testing::TestWithParam<DamagedFiles> {};

TEST_P(DamagedFrameFiles, WriteEmptyTextsAndFieldsForMissingValues) {
  LoadState whole;
  AppendRecord(whole.SystRecords, ExampleSystValues(), ExampleSystLine);
  std::vector<std::string> expected;
  // The undamaged frame's report is the base; each case changes only its raw line and the lines it
  // lists.
  const std::string wholeReport = FrameReportText(whole, BuildSystView(whole, 1, Plain));
  // The step of 2 skips the CRLF, and the report's final CRLF makes the last find land at size() -
  // 2, ending the loop exactly at the end.
  for (std::size_t at = 0; at < wholeReport.size();) {
    const std::size_t end = wholeReport.find("\r\n", at);
    expected.push_back(wholeReport.substr(at, end - at));
    at = end + 2;
  }
  // The report's first line is always the raw text, here the damaged line itself.
  expected[0] = GetParam().Line;
  // Report line numbers count from 1, hence number - 1.
  for (const auto& [number, text] : GetParam().ReportLines)
    expected[static_cast<std::size_t>(number - 1)] = text;

  LoadState state;
  // Unlike AppendRecord, ClassifyLine parses the text, so only values the parser could read are
  // present.
  ClassifyLine(state, GetParam().Line);
  EXPECT_EQ(FrameReportText(state, BuildSystView(state, 1, Plain)), JoinLines(expected));
  EXPECT_EQ(SystCsvText(state, Plain), JoinLines({SystHeader, GetParam().CsvRow}));
}

// Keeping 76 characters loses Light Sensor 6 and the last three values while "not used" survives,
// so the row reads -1.00;;0.00;;;;. ZZZZ in place of 0C00 empties only Battery Voltage. X for the
// sensor mode empties its line. A missing time keeps " s --> " with nothing around it.
INSTANTIATE_TEST_SUITE_P(
    Lines, DamagedFrameFiles,
    ::testing::Values(
        DamagedFiles{
            "CutTwentyCharactersShort",
            std::string(ExampleSystLine).substr(0, 76),
            {{19, "Light Sensor 6     :  "},
             {21, "Battery Voltage    :  V"},
             {22, "Bus Voltage        :  V"},
             {23, "Battery Current    :  mA"}},
            "725.00;2.00;14.00;60.00;1.00;26.25;500.00;25.50;512.00;25.00;0.00;24.50;0.00;24.00;0.00;"
            "-1.00;;0.00;;;;"},
        DamagedFiles{
            "BadHexField",
            Replaced(ExampleSystLine, "0C00", "ZZZZ"),
            {{21, "Battery Voltage    :  V"}},
            "725.00;2.00;14.00;60.00;1.00;26.25;500.00;25.50;512.00;25.00;0.00;24.50;0.00;24.00;0.00;"
            "-1.00;0.00;0.00;;2.50;31.27;"},
        DamagedFiles{"BadSensorMode",
                     Replaced(ExampleSystLine, " 60 1 ", " 60 X "),
                     {{7, "Sensor Mode        :  "}},
                     "725.00;2.00;14.00;60.00;;26.25;500.00;25.50;512.00;25.00;0.00;24.50;0.00;24.00;0.00;"
                     "-1.00;0.00;0.00;18.76;2.50;31.27;"},
        DamagedFiles{"MissingTime",
                     Replaced(ExampleSystLine, "725 ", " "),
                     {{3, "Time               :  s --> "}},
                     ";2.00;14.00;60.00;1.00;26.25;500.00;25.50;512.00;25.00;0.00;24.50;0.00;24.00;0.00;"
                     "-1.00;0.00;0.00;18.76;2.50;31.27;"}),
    [](const auto& row) { return std::string(row.param.Name); });

// ------------------------------------------------------------------------- exports

const std::string ExampleSystRow =
    "725.00;2.00;14.00;60.00;1.00;26.25;500.00;25.50;512.00;25.00;0.00;24.50;0.00;24.00;0.00;-1.00;0.00;0.00;"
    "18.76;2.50;31.27;";

// Every value is written with two decimals, even whole counts like 725.
TEST(SystExport, OfALoadOfTheExampleFrameIsItsHeaderAndOneRow) {
  LoadState state;
  AppendRecord(state.SystRecords, ExampleSystValues(), ExampleSystLine);
  EXPECT_EQ(SystCsvText(state, Plain), JoinLines({SystHeader, ExampleSystRow}));
}

TEST(SystExport, WritesNumbersWithTheDecimalSeparatorItIsGiven) {
  LoadState state;
  AppendRecord(state.SystRecords, ExampleSystValues(), ExampleSystLine);
  // Only the decimal separator changes; fields are still split by semicolons.
  const std::string text = SystCsvText(state, NumberStyle{","});
  EXPECT_NE(text.find("\r\n725,00;2,00;14,00;60,00;1,00;26,25;"), std::string::npos) << text;
  // The last 8 bytes are the final field, its semicolon and the CRLF.
  EXPECT_EQ(text.substr(text.size() - 8), "31,27;\r\n");
}

TEST(SystExport, OfAFrameOfZeroReadingsIsAllZeros) {
  LoadState state;
  // The empty braces make every value 0 while AppendRecord still marks all of them present.
  AppendRecord(state.SystRecords, {}, "");
  std::string zeros;
  // One 0.00 field per SYST value, and FirstMemsChannel counts them.
  for (int k = 0; k < FirstMemsChannel; ++k) zeros += "0.00;";
  EXPECT_EQ(SystCsvText(state, Plain), JoinLines({SystHeader, zeros}));
}

// The row writer the exports share with every other writer of export rows.
TEST(CsvRow, LeavesTheFieldOfEachMissingValueEmpty) {
  TelemetryRecord record;
  record.Value = LeadingValues({725, 2.5, -0.004});
  // Bit 20 is set but lies past the 3 values written, so of those only value 1 is missing and its
  // field stays empty.
  record.Present.set(0).set(2).set(20);
  // AppendCsvRow appends to row rather than replacing what it holds.
  std::string row = "already there;";
  AppendCsvRow(row, record, 3, NumberStyle{","});
  EXPECT_EQ(row, "already there;725,00;;0,00;\r\n");
  std::string none;
  // A default record has no value present: MemsFrameValues empty fields, each closed by a
  // semicolon.
  AppendCsvRow(none, TelemetryRecord{}, MemsFrameValues, Plain);
  EXPECT_EQ(none, std::string(MemsFrameValues, ';') + "\r\n");
}

TEST(MemsExport, HasOneNamePerMemsChannelAndLeavesValueTwentyOut) {
  LoadState state;
  auto values = LeadingValues({3600, 0.5, -0.53});
  values[19] = 47.125;
  // Value 19 is the last exported one, written as 47.13; value 20 is set only to show it never
  // appears in the row.
  values[20] = 99;
  AppendRecord(state.MemsRecords, values, "MEMS");
  std::string row = "3600.00;0.50;-0.53;";
  // Values 3 to 18 are zero.
  for (int k = 3; k < 19; ++k) row += "0.00;";
  row += "47.13;";
  EXPECT_EQ(MemsCsvText(state, Plain), JoinLines({MemsHeader, row}));
}

TEST(Exports, OfAnEmptyLoadHoldOnlyTheirHeader) {
  // A default LoadState has no records, so each export is its header line alone.
  const LoadState state;
  EXPECT_EQ(SystCsvText(state, Plain), JoinLines({SystHeader}));
  EXPECT_EQ(MemsCsvText(state, Plain), JoinLines({MemsHeader}));
}

TEST(Exports, HoldOnlyTheRowsOfTheCurrentLoad) {
  LoadState state;
  for (int n = 1; n <= 10; ++n) AppendRecord(state.SystRecords, LeadingValues({60.0 * n}), "SYST");
  // Clear must drop the ten earlier rows: four CRLFs mean the header and three rows, and no 60.00
  // from before may remain.
  state.SystRecords.Clear();
  for (int n = 1; n <= 3; ++n) AppendRecord(state.SystRecords, LeadingValues({n + 0.0}), "SYST");
  const std::string text = SystCsvText(state, Plain);
  std::size_t lines = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  EXPECT_EQ(lines, 4u);
  EXPECT_EQ(text.find("60.00;"), std::string::npos);
  EXPECT_NE(text.find("\r\n3.00;"), std::string::npos);
}

// ------------------------------------------------------------------ writing to disk

class OutputFiles : public ::testing::Test {
 protected:
  // One full SYST frame and one MEMS frame, with log and report inside the temp folder so exports
  // named after the log land there too.
  OutputFiles() {
    AppendRecord(state.SystRecords, ExampleSystValues(), ExampleSystLine);
    AppendRecord(state.MemsRecords, LeadingValues({3600, 0.5}), "MEMS 3600 0.5");
    state.LogPath = dir.File("beacon.txt");
    state.ReportPath = dir.File("beacon.info");
  }

  // Declared before state and display, so it outlives them and is removed last.
  TempDir dir;
  LoadState state;
  RecordingDisplay display;
};

TEST_F(OutputFiles, ReplaceTheReportAndExportWithTheirExactBytes) {
  // The old report is longer than the new one, so an exact byte match also shows the file was
  // truncated, not overwritten in place.
  WriteBytes(state.ReportPath,
             "the banner of this load, much longer than anything the report needs to be\r\n");
  // An empty Failures list means both the report and the SYST export were written.
  ASSERT_TRUE(ShowSystFrame(state, display, 1, Plain).Failures.empty());
  const FrameView view = BuildSystView(state, 1, Plain);
  EXPECT_EQ(ReadBytes(state.ReportPath), FrameReportText(state, view));
  // The export takes the log's name before its first dot, plus _syst.csv.
  EXPECT_EQ(ReadBytes(dir.File("beacon_syst.csv")), JoinLines({SystHeader, ExampleSystRow}));
}

TEST_F(OutputFiles, ShowingAMemsFrameLeavesTheReportUntouched) {
  WriteBytes(state.ReportPath, "report of the SYST frame shown last\r\n");
  ASSERT_TRUE(ShowMemsFrame(state, display, 1, Plain).Failures.empty());
  EXPECT_EQ(ReadBytes(state.ReportPath), "report of the SYST frame shown last\r\n");
  // Only the header is compared; the MEMS row is checked elsewhere.
  EXPECT_EQ(ReadBytes(dir.File("beacon_mems.csv")).substr(0, MemsHeader.size()), MemsHeader);
}

TEST_F(OutputFiles, ShowingASystFrameLeavesTheMemsExportUntouched) {
  WriteBytes(dir.File("beacon_mems.csv"), "mems export of the MEMS frame shown last\r\n");
  ASSERT_TRUE(ShowSystFrame(state, display, 1, Plain).Failures.empty());
  EXPECT_EQ(ReadBytes(dir.File("beacon_mems.csv")), "mems export of the MEMS frame shown last\r\n");
}

TEST_F(OutputFiles, NameExportsAfterTheLogCutAtTheFirstDotOfItsFileName) {
  std::filesystem::create_directory(dir.File("radio.logs"));
  // The dot in the folder name is kept: only the file name is cut, so beacon.2009.txt gives
  // beacon.
  state.LogPath = dir.File("radio.logs/beacon.2009.txt");
  ASSERT_FALSE(WriteSystCsv(state, Plain).has_value());
  // Each export write records its path in CsvPath, replacing the one before.
  EXPECT_EQ(state.CsvPath, dir.File("radio.logs/beacon_syst.csv"));
  ASSERT_FALSE(WriteMemsCsv(state, Plain).has_value());
  EXPECT_EQ(state.CsvPath, dir.File("radio.logs/beacon_mems.csv"));
  EXPECT_TRUE(std::filesystem::exists(dir.File("radio.logs/beacon_syst.csv")));
  EXPECT_TRUE(std::filesystem::exists(dir.File("radio.logs/beacon_mems.csv")));
}

TEST_F(OutputFiles, WithoutALogNoExportIsWrittenAnywhere) {
  state.LogPath.clear();
  state.CsvPath = "the export written last";
  const std::filesystem::path before = std::filesystem::current_path();
  // Working in the temp folder would make any export written to a bare relative name show up
  // there.
  std::filesystem::current_path(dir.Path());
  const auto syst = WriteSystCsv(state, Plain);
  const auto mems = WriteMemsCsv(state, Plain);
  // Put back before the fixture's TempDir is removed.
  std::filesystem::current_path(before);
  // Without a log neither export is written nor reported as failed, CsvPath is untouched and the
  // folder stays empty.
  EXPECT_FALSE(syst.has_value());
  EXPECT_FALSE(mems.has_value());
  EXPECT_EQ(state.CsvPath, "the export written last");
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// ------------------------------------------------------------------------ failures

TEST_F(OutputFiles, ReportAMissingFolderWithTheFileNameAndTheSystemsReason) {
  // The report's folder does not exist; the failure carries the path and the system's errc.
  state.ReportPath = dir.File("no such folder/beacon.info");
  const auto failure = WriteFrameReport(state, BuildSystView(state, 1, Plain));
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->Path, state.ReportPath);
  EXPECT_EQ(failure->Code, std::errc::no_such_file_or_directory);
}

TEST_F(OutputFiles, ReportAFolderStandingAtTheExportsPath) {
  // A folder standing at the export's path makes the write fail, yet CsvPath is still set to that
  // path.
  std::filesystem::create_directory(dir.File("beacon_syst.csv"));
  const auto failure = WriteSystCsv(state, Plain);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->Path, dir.File("beacon_syst.csv"));
  // Only that some error code is set is checked, since the exact code depends on the system.
  EXPECT_TRUE(failure->Code);
  EXPECT_EQ(state.CsvPath, dir.File("beacon_syst.csv"));
}

// Links to the log in the place of every output: none of them may replace it,
// while the frame is still shown.
TEST_F(OutputFiles, NoOutputEverReplacesTheLog) {
  WriteBytes(state.LogPath, "the log\r\n");
  // The log's identity is recorded before the links are made, so each output can be checked
  // against it.
  state.LogIdentity = IdentityOfPath(state.LogPath);
  std::filesystem::create_symlink("beacon.txt", state.ReportPath);
  std::filesystem::create_symlink("beacon.txt", dir.File("beacon_syst.csv"));
  // Two symbolic links and a hard link make every output path reach the log file itself.
  std::filesystem::create_hard_link(state.LogPath, dir.File("beacon_mems.csv"));
  const ShowOutcome syst = ShowSystFrame(state, display, 1, Plain);
  const ShowOutcome mems = ShowMemsFrame(state, display, 1, Plain);
  EXPECT_TRUE(syst.Shown);
  EXPECT_TRUE(mems.Shown);
  // Failures are listed in write order, report first, and the frame still counts as shown.
  EXPECT_EQ(syst.Failures,
            (std::vector<IoFailure>{{state.ReportPath, IoError::WouldReplaceTheLog},
                                    {dir.File("beacon_syst.csv"), IoError::WouldReplaceTheLog}}));
  EXPECT_EQ(mems.Failures,
            (std::vector<IoFailure>{{dir.File("beacon_mems.csv"), IoError::WouldReplaceTheLog}}));
  EXPECT_EQ(ReadBytes(state.LogPath), "the log\r\n");
}

TEST_F(OutputFiles, ReportADeviceInsteadOfWritingToIt) {
  // Skipped where the system has no /dev/full.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  state.ReportPath = "/dev/full";
  const auto failure = WriteFrameReport(state, BuildSystView(state, 1, Plain));
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->Path, "/dev/full");
  // A path that is not a regular file is refused with NotARegularFile rather than with an error
  // from the write.
  EXPECT_EQ(failure->Code, IoError::NotARegularFile);
}

// Makes a folder unwritable for as long as it lives. Permission bits do not stop
// root, so root makes the folder immutable instead.
class UnwritableFolder {
 public:
  // chattr runs through the shell, and the folder counts as made only if it exits with 0; others
  // keep only the owner's read and search bits.
  explicit UnwritableFolder(const std::filesystem::path& folder) : folder_(folder) {
    if (::geteuid() == 0) {
      immutable_ = std::system(("chattr +i '" + folder_.string() + "' 2>/dev/null").c_str()) == 0;
      made_ = immutable_;
    } else {
      std::filesystem::permissions(folder_,
                                   std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
      made_ = true;
    }
  }
  // Undoes the constructor's change so the temp folder can be removed afterwards.
  ~UnwritableFolder() {
    if (immutable_) {
      [[maybe_unused]] const int undone = std::system(("chattr -i '" + folder_.string() + "'").c_str());
    } else if (made_) {
      std::filesystem::permissions(folder_, std::filesystem::perms::owner_all);
    }
  }
  // Copies are deleted so the change is undone only once.
  UnwritableFolder(const UnwritableFolder&) = delete;
  UnwritableFolder& operator=(const UnwritableFolder&) = delete;
  // False only for root when chattr failed.
  bool Made() const { return made_; }

 private:
  std::filesystem::path folder_;
  bool immutable_ = false;
  bool made_ = false;
};

TEST_F(OutputFiles, ReportAReadOnlyFolderAndKeepThePreviousFiles) {
  const std::filesystem::path folder = dir.Path() / "logs";
  std::filesystem::create_directory(folder);
  state.LogPath = (folder / "beacon.txt").string();
  state.ReportPath = (folder / "beacon.info").string();
  // Both earlier files must survive the refused writes byte for byte.
  WriteBytes(state.ReportPath, "previous report\r\n");
  WriteBytes((folder / "beacon_syst.csv").string(), "previous export\r\n");

  ShowOutcome outcome;
  {
    // Scoped so the folder is writable again before the checks and before the temp folder is
    // removed.
    const UnwritableFolder readOnly(folder);
    // Skipping returns from the test, and readOnly's destructor still runs.
    if (!readOnly.Made()) GTEST_SKIP() << "running as root where chattr cannot make a folder immutable";
    outcome = ShowSystFrame(state, display, 1, Plain);
  }
  EXPECT_TRUE(outcome.Shown);
  // Two failures, report first and then the SYST export, while the frame is still shown.
  ASSERT_EQ(outcome.Failures.size(), 2u);
  EXPECT_EQ(outcome.Failures[0].Path, state.ReportPath);
  EXPECT_EQ(outcome.Failures[1].Path, (folder / "beacon_syst.csv").string());
  EXPECT_TRUE(outcome.Failures[0].Code);
  EXPECT_EQ(ReadBytes(state.ReportPath), "previous report\r\n");
  EXPECT_EQ(ReadBytes((folder / "beacon_syst.csv").string()), "previous export\r\n");
}

// A log without damage gives the very files it always gave, byte for byte.
TEST(UndamagedLog, WritesTheFilesItAlwaysGave) {
  TempDir dir;
  const std::string source = TESKA_SOURCE_DIR;
  // The sample log is copied into a temp folder so its outputs land there and not in the source
  // tree.
  std::filesystem::copy_file(source + "/examples/sample_pass.txt", dir.File("pass.txt"));
  LoadState state;
  state.LogPath = dir.File("pass.txt");
  ASSERT_TRUE(LoadLogFile(state, state.LogPath).Loaded());
  RecordingDisplay display;
  ASSERT_TRUE(ShowSystFrame(state, display, 1, Plain).Failures.empty());
  ASSERT_TRUE(ShowMemsFrame(state, display, 1, Plain).Failures.empty());
  // Expected bytes of pass.info, pass_syst.csv and pass_mems.csv, named after the log cut at its
  // first dot.
  const std::string golden = source + "/tests/present/golden/sample_pass";
  EXPECT_EQ(ReadBytes(dir.File("pass.info")), ReadBytes(golden + ".info"));
  EXPECT_EQ(ReadBytes(dir.File("pass_syst.csv")), ReadBytes(golden + "_syst.csv"));
  EXPECT_EQ(ReadBytes(dir.File("pass_mems.csv")), ReadBytes(golden + "_mems.csv"));
}

}  // namespace
}  // namespace teska
