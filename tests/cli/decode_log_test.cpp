// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/decode_log.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "cli_fixture.h"
#include "core/ingest.h"

namespace teska::cli {
namespace {

using testing::FirstLine;
using testing::ReadBytes;
using testing::ReceiverLog;
using testing::SystFrameLine;
using testing::TempDir;
using testing::WriteBytes;

DecodeOptions Options(FrameChoice frame = 1LL) {
  DecodeOptions options;
  options.Frame = frame;
  options.Style.DecimalSeparator = ".";
  return options;
}

TEST(DecodeLog, WritesTheReportAndBothExportsBesideTheLog) {
  TempDir dir;
  const std::string log = dir.File("pass.2026.txt");
  WriteBytes(log, ReceiverLog(4, 6));
  const LogReport report = DecodeLog(log, Options());
  EXPECT_TRUE(report.Succeeded());
  EXPECT_EQ(report.SystFrames, 4);
  EXPECT_EQ(report.MemsFrames, 6);
  EXPECT_EQ(report.ReportFrame, 1);
  EXPECT_EQ(report.FilesWritten, (std::vector<std::string>{dir.File("pass.info"), dir.File("pass_syst.csv"),
                                                           dir.File("pass_mems.csv")}));
  EXPECT_EQ(FirstLine(ReadBytes(dir.File("pass.info"))), SystFrameLine(1));
  EXPECT_EQ(testing::CountLines(ReadBytes(dir.File("pass_syst.csv"))), 1 + 4);
  EXPECT_EQ(testing::CountLines(ReadBytes(dir.File("pass_mems.csv"))), 1 + 6);
}

TEST(DecodeLog, WritesIntoTheOutputFolderUnderTheSameNamesAndNothingBesideTheLog) {
  TempDir logs;
  TempDir out;
  const std::string log = logs.File("beacon.txt");
  WriteBytes(log, ReceiverLog(2, 1));
  DecodeOptions options = Options();
  options.OutputDir = out.Path().string();
  const LogReport report = DecodeLog(log, options);
  EXPECT_TRUE(report.Succeeded());
  for (const char* name : {"beacon.info", "beacon_syst.csv", "beacon_mems.csv"}) {
    EXPECT_TRUE(std::filesystem::exists(out.File(name))) << name;
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(logs.Path()), {}), 1);
}

struct FrameCase {
  const char* Name;
  FrameChoice Frame;
  int SystFrames;
  long long Expected;  // the frame the report shows
};
// A row prints as the case it names, in test listings and failure messages.
void PrintTo(const FrameCase& row, std::ostream* out) {
  *out << row.Name;
}

class ReportFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ReportFrame, IsTheOneTheScrollBarWouldStandAt) {
  TempDir dir;
  const std::string log = dir.File("pass.txt");
  WriteBytes(log, ReceiverLog(GetParam().SystFrames, 2));
  const LogReport report = DecodeLog(log, Options(GetParam().Frame));
  EXPECT_TRUE(report.Succeeded());
  EXPECT_EQ(report.ReportFrame, GetParam().Expected);
  const std::string firstLine = FirstLine(ReadBytes(dir.File("pass.info")));
  EXPECT_EQ(firstLine,
            GetParam().SystFrames == 0 ? "" : SystFrameLine(static_cast<int>(GetParam().Expected)));
}

INSTANTIATE_TEST_SUITE_P(Rows, ReportFrame,
                         ::testing::Values(FrameCase{"FirstByDefault", 1LL, 5, 1},
                                           FrameCase{"Numbered", 3LL, 5, 3},
                                           FrameCase{"NumberedLast", 5LL, 5, 5},
                                           FrameCase{"Last", LastFrame{}, 5, 5},
                                           FrameCase{"EmptyFrameOneOfALogWithoutSyst", 1LL, 0, 1},
                                           FrameCase{"LastOfALogWithoutSystIsFrameOne", LastFrame{}, 0, 1}),
                         [](const auto& row) { return std::string(row.param.Name); });

// The report keeps the load's banner, as the window leaves it.
TEST(DecodeLog, AFrameBeyondTheLogFailsWritesNoExportAndLeavesTheBanner) {
  TempDir dir;
  const std::string log = dir.File("pass.txt");
  WriteBytes(log, ReceiverLog(3, 2));
  const LogReport report = DecodeLog(log, Options(4LL));
  EXPECT_TRUE(report.Decoded);
  EXPECT_FALSE(report.Succeeded());
  EXPECT_EQ(report.Failures, (std::vector<Failure>{{log, "no SYST frame 4: the log holds 3"}}));
  EXPECT_FALSE(std::filesystem::exists(dir.File("pass_syst.csv")));
  EXPECT_FALSE(std::filesystem::exists(dir.File("pass_mems.csv")));
  EXPECT_EQ(ReadBytes(dir.File("pass.info")), ReportBanner());
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 2);  // the log and its report
}

TEST(DecodeLog, ALogThatCannotBeReadIsNamedWithTheReasonAndNothingIsWritten) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder.txt"));
  for (const auto& [log, reason] : {std::pair{dir.File("missing.txt"), std::errc::no_such_file_or_directory},
                                    std::pair{dir.File("folder.txt"), std::errc::is_a_directory}}) {
    const LogReport report = DecodeLog(log, Options());
    EXPECT_FALSE(report.Decoded);
    EXPECT_EQ(report.Failures, (std::vector<Failure>{{log, std::make_error_code(reason).message()}}));
    EXPECT_TRUE(report.FilesWritten.empty());
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

TEST(OutputLogPath, NamesTheFilesBesideTheLogOrInTheOutputFolder) {
  EXPECT_EQ(OutputLogPath("/logs/pass.txt", std::nullopt), "/logs/pass.txt");
  EXPECT_EQ(OutputLogPath("/logs/pass.txt", "/out"), "/out/pass.txt");
  EXPECT_EQ(OutputLogPath("-", "/out"), "/out/stdin");
}

}  // namespace
}  // namespace teska::cli
