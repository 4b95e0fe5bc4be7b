// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/decode_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "cli/log_summary.h"
#include "cli_fixture.h"
#include "core/ingest.h"
#include "present/frame_view.h"
#include "present/output_files.h"

namespace teska::cli {
namespace {

using testing::FirstLine;
using testing::ReadBytes;
using testing::ReceiverLog;
using testing::SystFrameLine;
using testing::TempDir;
using testing::WriteBytes;

DecodeOptions Options(FrameChoice frame = FirstFrame{}) {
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
  std::optional<long long> Expected;  // the frame the report shows; none: the banner
};
// A row prints as the case it names, in test listings and failure messages.
void PrintTo(const FrameCase& row, std::ostream* out) {
  *out << row.Name;
}

class ReportFrame : public ::testing::TestWithParam<FrameCase> {};

TEST_P(ReportFrame, IsTheOneAskedForOrTheBannerWithoutSystFrames) {
  TempDir dir;
  const std::string log = dir.File("pass.txt");
  WriteBytes(log, ReceiverLog(GetParam().SystFrames, 2));
  const LogReport report = DecodeLog(log, Options(GetParam().Frame));
  EXPECT_TRUE(report.Succeeded());
  EXPECT_EQ(report.ReportFrame, GetParam().Expected);
  const std::string written = ReadBytes(dir.File("pass.info"));
  if (GetParam().Expected) {
    EXPECT_EQ(FirstLine(written), SystFrameLine(static_cast<int>(*GetParam().Expected)));
  } else {
    EXPECT_EQ(written, ReportBanner());
  }
  EXPECT_EQ(testing::CountLines(ReadBytes(dir.File("pass_syst.csv"))), 1 + GetParam().SystFrames);
  EXPECT_EQ(testing::CountLines(ReadBytes(dir.File("pass_mems.csv"))), 1 + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, ReportFrame,
    ::testing::Values(FrameCase{"FirstByDefault", FirstFrame{}, 5, 1}, FrameCase{"Numbered", 3LL, 5, 3},
                      FrameCase{"NumberedLast", 5LL, 5, 5}, FrameCase{"Last", LastFrame{}, 5, 5},
                      FrameCase{"BannerByDefaultWithoutSyst", FirstFrame{}, 0, std::nullopt},
                      FrameCase{"BannerAsLastWithoutSyst", LastFrame{}, 0, std::nullopt}),
    [](const auto& row) { return std::string(row.param.Name); });

// A frame the log does not hold is found before anything is written.
TEST(DecodeLog, AFrameBeyondTheLogFailsAndLeavesEveryFileAsItWas) {
  for (const auto& [syst, frame] : {std::pair{3, 4LL}, std::pair{0, 1LL}}) {
    TempDir dir;
    const std::string log = dir.File("pass.txt");
    WriteBytes(log, ReceiverLog(syst, 2));
    const LogReport report = DecodeLog(log, Options(frame));
    EXPECT_TRUE(report.Decoded);
    EXPECT_FALSE(report.Succeeded());
    EXPECT_EQ(report.FrameNotHeld, frame);
    EXPECT_EQ(FailureLines(report), "teska-decode: " + log + ": no SYST frame " + std::to_string(frame) +
                                        ": the log holds " + std::to_string(syst) + "\n");
    EXPECT_TRUE(report.FilesWritten.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // the log alone

    for (const char* name : {"pass.info", "pass_syst.csv", "pass_mems.csv"}) WriteBytes(dir.File(name), name);
    EXPECT_FALSE(DecodeLog(log, Options(frame)).Succeeded());
    for (const char* name : {"pass.info", "pass_syst.csv", "pass_mems.csv"}) {
      EXPECT_EQ(ReadBytes(dir.File(name)), name) << name << " changed";
    }
  }
}

// One file that cannot be replaced stops the others before they are written.
TEST(DecodeLog, AFileThatCannotBeReplacedIsNamedAndNoneIsWritten) {
  TempDir dir;
  const std::string log = dir.File("pass.txt");
  WriteBytes(log, ReceiverLog(2, 2));
  WriteBytes(dir.File("pass.info"), "old report");
  ASSERT_EQ(::mkfifo(dir.File("pass_mems.csv").c_str(), 0644), 0);
  const LogReport report = DecodeLog(log, Options());
  EXPECT_FALSE(report.Succeeded());
  EXPECT_EQ(report.Failures, (std::vector<IoFailure>{{dir.File("pass_mems.csv"), IoError::NotARegularFile}}));
  EXPECT_TRUE(report.FilesWritten.empty());
  EXPECT_EQ(ReadBytes(dir.File("pass.info")), "old report");
  EXPECT_FALSE(std::filesystem::exists(dir.File("pass_syst.csv")));
}

// Temporary files a killed run left beside the files are removed; those of a live writer
// (which holds a lock on its file) and files that only look alike are not.
TEST(DecodeLog, RemovesTheTemporaryFilesOfKilledRunsInTheFoldersItWritesTo) {
  TempDir dir;
  TempDir out;
  const std::string log = dir.File("pass.txt");
  WriteBytes(log, ReceiverLog(2, 2));
  for (const char* name : {".tskAAAA1111", ".tskBBBB2222"}) WriteBytes(out.File(name), "debris");
  WriteBytes(out.File(".tskHeld0000"), "a live writer's");
  const int held = ::open(out.File(".tskHeld0000").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  WriteBytes(out.File("tskCCCC3333"), "not ours");
  WriteBytes(dir.File(".tskDDDD4444"), "in a folder this run does not write to");
  DecodeOptions options = Options();
  options.OutputDir = out.Path().string();
  EXPECT_TRUE(DecodeLog(log, options).Succeeded());
  ::close(held);
  EXPECT_FALSE(std::filesystem::exists(out.File(".tskAAAA1111")));
  EXPECT_FALSE(std::filesystem::exists(out.File(".tskBBBB2222")));
  EXPECT_TRUE(std::filesystem::exists(out.File(".tskHeld0000")));
  EXPECT_TRUE(std::filesystem::exists(out.File("tskCCCC3333")));
  EXPECT_TRUE(std::filesystem::exists(dir.File(".tskDDDD4444")));
}

// Cut and damaged frames are counted per kind, and their files hold no made-up value.
TEST(DecodeLog, CountsDamagedFramesAndWritesTheirMissingValuesEmpty) {
  TempDir dir;
  const std::string log = dir.File("pass.txt");
  const std::string cutSyst = SystFrameLine(2).substr(0, SystFrameLine(2).size() - 20);
  std::string badMems = testing::MemsFrameLine(2);
  badMems.replace(badMems.find(" 0.5 "), 5, " 0,5 ");
  WriteBytes(log, "DATA " + SystFrameLine(1) + "\r\nDATA " + cutSyst + "\r\nDATA " + badMems + "\r\nDATA " +
                      testing::MemsFrameLine(3) + "\r\n");
  const LogReport report = DecodeLog(log, Options(LastFrame{}));
  EXPECT_TRUE(report.Succeeded());
  EXPECT_EQ(report.SystDamaged, 1);
  EXPECT_EQ(report.MemsDamaged, 1);
  const std::string syst = ReadBytes(dir.File("pass_syst.csv"));
  EXPECT_NE(
      syst.find("\r\n726.00;2.00;14.00;60.00;1.00;26.25;500.00;25.50;512.00;25.00;0.00;24.50;0.00;24.00;"
                "0.00;-1.00;;0.00;;;;\r\n"),
      std::string::npos)
      << syst;
  EXPECT_NE(ReadBytes(dir.File("pass_mems.csv")).find("\r\n3602.00;;-0.25;"), std::string::npos);
  const std::string info = ReadBytes(dir.File("pass.info"));
  EXPECT_NE(info.find("\r\nBattery Voltage    :  V\r\n"), std::string::npos) << info;
}

TEST(DecodeLog, ALogThatCannotBeReadIsNamedWithTheReasonAndNothingIsWritten) {
  TempDir dir;
  std::filesystem::create_directory(dir.File("folder.txt"));
  for (const auto& [log, reason] : {std::pair{dir.File("missing.txt"), std::errc::no_such_file_or_directory},
                                    std::pair{dir.File("folder.txt"), std::errc::is_a_directory}}) {
    const LogReport report = DecodeLog(log, Options());
    EXPECT_FALSE(report.Decoded);
    EXPECT_EQ(report.Failures, (std::vector<IoFailure>{{log, std::make_error_code(reason)}}));
    EXPECT_TRUE(report.FilesWritten.empty());
  }
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}

// One frame line of 50 MB, decoded with its report and exports written, under a real limit of
// the process's address space: twice the line and 32 MiB above what the process had. The
// loaded record keeps the line and the shown frame's view a copy; the report is written from
// that copy, never joined with the rest of its text in memory.
TEST(DecodeLog, DecodesAFiftyMegabyteFrameLineInTwiceItsSizeAndThirtyTwoMebibytes) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizer's allocator holds freed memory back and reserves its own beyond any limit
  // set later, and ends the program where an allocation fails instead of throwing.
  GTEST_SKIP() << "runs without AddressSanitizer only (a build with tests and without TESKA_SANITIZE)";
#endif
  constexpr std::size_t LineBytes = 50'000'000;
  TempDir dir;
  const std::string log = dir.File("long.txt");
  const std::string head = "SYST 725 2 14 60 1 1A40 ";
  WriteBytes(log, head + std::string(LineBytes - head.size(), 'x'));
  const auto decoded = testing::RunInChild<bool>(
      [&] {
        const rlim_t bytes = testing::CurrentAddressSpace() + 2 * LineBytes + (rlim_t{32} << 20);
        const rlimit limit{bytes, bytes};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return false;
        try {
          return DecodeLog(log, Options()).Succeeded();
        } catch (const std::bad_alloc&) {
          return false;
        }
      },
      120);
  ASSERT_TRUE(decoded) << "the decode ended the process";
  EXPECT_TRUE(*decoded);
  // Read before the load below, which starts its own report with the banner.
  const std::string info = ReadBytes(dir.File("long.info"));
  LoadState state;
  ASSERT_TRUE(LoadLogFile(state, log).Loaded());
  const std::string expected = FrameReportText(state, BuildSystView(state, 1, Options().Style));
  EXPECT_GT(info.size(), LineBytes);
  EXPECT_EQ(info.size(), expected.size());
  EXPECT_TRUE(info == expected) << "the report differs from the frame's report text";
}

TEST(OutputLogPath, NamesTheFilesBesideTheLogOrInTheOutputFolder) {
  EXPECT_EQ(OutputLogPath("/logs/pass.txt", std::nullopt), "/logs/pass.txt");
  EXPECT_EQ(OutputLogPath("/logs/pass.txt", "/out"), "/out/pass.txt");
  EXPECT_EQ(OutputLogPath("-", "/out"), "/out/stdin");
}

}  // namespace
}  // namespace teska::cli
