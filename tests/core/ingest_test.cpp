#include "core/ingest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "test_support.h"

namespace teska {
namespace {

using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

const std::string Banner =
    "TESKA-5 (VORLAN) Telemetry Decoder   decoded by the ground station software team\r\n"
    "=============================================================\r\n"
    "\r\n";

// Two SYST frames and one MEMS frame among receiver noise, joined by lineEnd.
std::string SmallLog(const std::string& lineEnd) {
  return "AOS el 3.2 az 201.7" + lineEnd + "SYST 725 2 14 60 1 1A40" + lineEnd + "RSSI -108.4 dBm" + lineEnd +
         "MEMS 3600 0.5 -0.25" + lineEnd + "syst 785 3 15 60 0 1B00" + lineEnd + "LOS";
}

void ExpectSmallLogDecoded(const LoadState& state) {
  ASSERT_EQ(state.SystCount(), 2);
  ASSERT_EQ(state.MemsCount(), 1);
  EXPECT_EQ(state.SystRecords(1).RawText, "SYST 725 2 14 60 1 1A40");
  EXPECT_EQ(state.SystRecords(1).Value[5], 0x1A40 / 256.0);
  EXPECT_EQ(state.SystRecords(2).RawText, "SYST 785 3 15 60 0 1B00");
  EXPECT_EQ(state.MemsRecords(1).RawText, "MEMS 3600 0.5 -0.25");
  EXPECT_EQ(state.MemsRecords(1).Value[2], -0.25);
}

TEST(BannerText, IsTitleCreditRuleAndEmptyLine) {
  EXPECT_EQ(ReportBanner(), Banner);
}

TEST(LoadLogFile, DecodesTheLogAndWritesTheBannerNextToIt) {
  TempDir dir;
  const std::string log = dir.File("beacon.2009.txt");
  WriteBytes(log, SmallLog("\r\n") + "\r\n");
  LoadState state;
  const LoadOutcome outcome = LoadLogFile(state, log);
  EXPECT_TRUE(outcome.Loaded());
  EXPECT_FALSE(outcome.ReportFailure);
  ExpectSmallLogDecoded(state);
  EXPECT_EQ(state.ReportPath, dir.File("beacon.info"));
  EXPECT_EQ(ReadBytes(dir.File("beacon.info")), Banner);
}

class LineEndTest : public ::testing::TestWithParam<const char*> {};

TEST_P(LineEndTest, FileAndPastedTextSplitAlike) {
  TempDir dir;
  for (const std::string tail : {"", GetParam()}) {
    const std::string text = SmallLog(GetParam()) + tail;
    WriteBytes(dir.File("log.txt"), text);
    LoadState fromFile;
    ASSERT_TRUE(LoadLogFile(fromFile, dir.File("log.txt")).Loaded());
    ExpectSmallLogDecoded(fromFile);
    LoadState pasted;
    IngestPastedText(pasted, text, dir.Path().string());
    ExpectSmallLogDecoded(pasted);
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, LineEndTest, ::testing::Values("\r\n", "\n", "\r", "\n\r", "\r\n\r\n"),
                         [](const auto& row) {
                           std::string name;
                           for (const char* c = row.param; *c; ++c) name += *c == '\r' ? "CR" : "LF";
                           return name;
                         });

TEST(LoadLogFile, MixedLineEndsEachEndALine) {
  TempDir dir;
  WriteBytes(dir.File("log.txt"), "SYST 1\rSYST 2\nSYST 3\r\nMEMS 4\n\rSYST 5");
  LoadState state;
  ASSERT_TRUE(LoadLogFile(state, dir.File("log.txt")).Loaded());
  ASSERT_EQ(state.SystCount(), 4);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(state.SystRecords(n).Value[0], n);
  EXPECT_EQ(state.SystRecords(4).RawText, "SYST 5");
  EXPECT_EQ(state.MemsRecords(1).RawText, "MEMS 4");
}

TEST(LoadLogFile, EmptyFileYieldsAnEmptyLoad) {
  TempDir dir;
  WriteBytes(dir.File("old.txt"), SmallLog("\r\n"));
  WriteBytes(dir.File("empty.txt"), "");
  LoadState state;
  ASSERT_TRUE(LoadLogFile(state, dir.File("old.txt")).Loaded());
  ASSERT_TRUE(LoadLogFile(state, dir.File("empty.txt")).Loaded());
  EXPECT_EQ(state.SystCount(), 0);
  EXPECT_EQ(state.MemsCount(), 0);
  EXPECT_EQ(ReadBytes(dir.File("empty.info")), Banner);
}

TEST(LoadLogFile, EveryLoadStartsFromEmptyTables) {
  TempDir dir;
  std::string ten;
  for (int i = 1; i <= 10; ++i) ten += "SYST " + std::to_string(i) + " 2 3 4 5 1A40\r\n";
  WriteBytes(dir.File("ten.txt"), ten);
  WriteBytes(dir.File("three.txt"), "SYST 100\r\nSYST 200\r\nSYST 300 9\r\n");
  LoadState state;
  ASSERT_TRUE(LoadLogFile(state, dir.File("ten.txt")).Loaded());
  ASSERT_TRUE(LoadLogFile(state, dir.File("three.txt")).Loaded());
  EXPECT_EQ(state.SystCount(), 3);
  EXPECT_EQ(state.SystRecords(1).Value[1], 0);  // not the 2 of the earlier log
  EXPECT_EQ(state.SystRecords(1).Value[5], 0);
  EXPECT_EQ(state.SystRecords(3).Value[1], 9);
  EXPECT_TRUE(state.SystRecords(4).RawText.empty());  // above the count: a new record
  EXPECT_EQ(state.SystRecords(4).Value[0], 0);
}

TEST(LoadLogFile, KeepsTheFirstTwoThousandFramesOfAKindAndTalliesTheRest) {
  TempDir dir;
  std::string log;
  for (int i = 1; i <= RecordCapacity + 5; ++i) log += "SYST " + std::to_string(i) + "\r\n";
  log += "MEMS 1\r\n";
  WriteBytes(dir.File("long.txt"), log);
  LoadState state;
  ASSERT_TRUE(LoadLogFile(state, dir.File("long.txt")).Loaded());
  EXPECT_EQ(state.SystCount(), RecordCapacity);
  EXPECT_EQ(state.SystRecords.Dropped(), 5);
  EXPECT_EQ(state.MemsCount(), 1);
  EXPECT_EQ(state.MemsRecords.Dropped(), 0);
  EXPECT_EQ(state.SystRecords(RecordCapacity).Value[0], RecordCapacity);
}

// The keyword scan tests many positions at once: a keyword must be found at every
// offset of a line and in any letter case, and near-misses must not count.
TEST(IngestPastedText, FindsKeywordsAtEveryOffsetInAnyCase) {
  TempDir dir;
  for (std::size_t offset = 0; offset < 40; ++offset) {
    for (const char* keyword : {"SYST", "syst", "SyST", "MEMS", "mEmS"}) {
      const std::string line = std::string(offset, 'x') + keyword + " 5";
      LoadState state;
      IngestPastedText(state, "SYS MEM sxxt mxxs S\r\n" + line + "\r\nSYS", dir.Path().string());
      const bool syst = (keyword[0] | 0x20) == 's';
      ASSERT_EQ(state.SystCount(), syst ? 1 : 0) << line;
      ASSERT_EQ(state.MemsCount(), syst ? 0 : 1) << line;
      EXPECT_EQ((syst ? state.SystRecords : state.MemsRecords)(1).Value[0], 5) << line;
    }
  }
}

// Once one table is full, a line holding both keywords still fills the other.
TEST(IngestPastedText, FullTableDoesNotStopTheOtherKindOnTheSameLine) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < RecordCapacity; ++i) text += "SYST 1\n";
  text += "SYST 2 MEMS 3\nMEMS 4 SYST 5\nsyst 6\n";
  LoadState state;
  IngestPastedText(state, text, dir.Path().string());
  EXPECT_EQ(state.SystCount(), RecordCapacity);
  EXPECT_EQ(state.SystRecords.Dropped(), 3);
  ASSERT_EQ(state.MemsCount(), 2);
  EXPECT_EQ(state.MemsRecords(1).Value[0], 3);
  EXPECT_EQ(state.MemsRecords(2).RawText, "MEMS 4 SYST 5");
}

// Frames that straddle the reader's internal blocks, a CR LF split between two
// blocks and a line longer than a block must read as any other.
TEST(LoadLogFile, FramesAcrossBlockBoundariesAndHugeLinesReadWhole) {
  TempDir dir;
  const std::size_t block = 1 << 20;
  std::string log(block - 10, 'x');
  log += "\r\nSYST 1 2 3\r\n";  // starts 8 bytes before the boundary
  log += std::string(block - log.size() % block - 1, 'y') + "\r\nMEMS 7\r\n";  // CR LF split
  log += std::string(3 * block, 'z') + " SYST 42 43\r\n";                      // keyword far out
  WriteBytes(dir.File("big.txt"), log);
  LoadState state;
  ASSERT_TRUE(LoadLogFile(state, dir.File("big.txt")).Loaded());
  ASSERT_EQ(state.SystCount(), 2);
  EXPECT_EQ(state.SystRecords(1).RawText, "SYST 1 2 3");
  EXPECT_EQ(state.SystRecords(2).RawText, "SYST 42 43");
  ASSERT_EQ(state.MemsCount(), 1);
  EXPECT_EQ(state.MemsRecords(1).RawText, "MEMS 7");
}

struct UnreadableCase {
  const char* name;
  const char* relativePath;  // inside the test folder
  std::error_code code;
};

class UnreadableLogTest : public ::testing::TestWithParam<UnreadableCase> {};

TEST_P(UnreadableLogTest, LeavesTheCurrentLoadExactlyAsItWas) {
  TempDir dir;
  WriteBytes(dir.File("good.txt"), SmallLog("\r\n"));
  std::filesystem::create_directory(dir.File("folder.txt"));
  LoadState state;
  ASSERT_TRUE(LoadLogFile(state, dir.File("good.txt")).Loaded());
  std::filesystem::remove(dir.File("good.info"));

  const std::string bad = dir.File(GetParam().relativePath);
  const LoadOutcome outcome = LoadLogFile(state, bad);
  ASSERT_FALSE(outcome.Loaded());
  EXPECT_EQ(outcome.LogFailure->Path, bad);
  EXPECT_EQ(outcome.LogFailure->Code, GetParam().code);
  ExpectSmallLogDecoded(state);
  EXPECT_EQ(state.ReportPath, dir.File("good.info"));
  EXPECT_FALSE(std::filesystem::exists(DerivePath(bad, ".info")));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnreadableLogTest,
    ::testing::Values(UnreadableCase{"Missing", "missing.txt",
                                     make_error_code(std::errc::no_such_file_or_directory)},
                      UnreadableCase{"Folder", "folder.txt", IoError::NotARegularFile},
                      UnreadableCase{"MissingFolder", "nowhere/beacon.txt",
                                     make_error_code(std::errc::no_such_file_or_directory)}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(LoadLogFile, UnwritableReportStillDecodesAndSaysWhy) {
  TempDir dir;
  WriteBytes(dir.File("beacon.txt"), SmallLog("\r\n"));
  std::filesystem::create_directory(dir.File("beacon.info"));  // a folder in the report's way
  LoadState state;
  const LoadOutcome outcome = LoadLogFile(state, dir.File("beacon.txt"));
  EXPECT_TRUE(outcome.Loaded());
  ASSERT_TRUE(outcome.ReportFailure);
  EXPECT_EQ(outcome.ReportFailure->Path, dir.File("beacon.info"));
  EXPECT_EQ(outcome.ReportFailure->Code, IoError::NotARegularFile);
  ExpectSmallLogDecoded(state);
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("beacon.info")));
}

TEST(IngestPastedText, NamesTempFilesInTheProgramFolderAndWritesTheBanner) {
  TempDir dir;
  LoadState state;
  const LoadOutcome outcome = IngestPastedText(state, SmallLog("\r\n"), dir.Path().string());
  EXPECT_TRUE(outcome.Loaded());
  EXPECT_FALSE(outcome.ReportFailure);
  ExpectSmallLogDecoded(state);
  EXPECT_EQ(state.LogPath, dir.File("temp.txt"));
  EXPECT_EQ(state.ReportPath, dir.File("temp.info"));
  EXPECT_EQ(ReadBytes(dir.File("temp.info")), Banner);
  EXPECT_FALSE(std::filesystem::exists(dir.File("temp.txt")));
}

TEST(IngestPastedText, EmptyTextIsALoadWithoutFrames) {
  TempDir dir;
  LoadState state;
  state.LogPath = "/elsewhere/beacon.txt";
  IngestPastedText(state, SmallLog("\n"), dir.Path().string());
  std::filesystem::remove(dir.File("temp.info"));
  IngestPastedText(state, "", dir.Path().string());
  EXPECT_EQ(state.SystCount(), 0);
  EXPECT_EQ(state.MemsCount(), 0);
  EXPECT_EQ(state.SystRecords(1).RawText, "");
  EXPECT_EQ(state.LogPath, dir.File("temp.txt"));
  EXPECT_EQ(ReadBytes(dir.File("temp.info")), Banner);
}

TEST(IngestPastedText, UnwritableProgramFolderStillDecodes) {
  TempDir dir;
  LoadState state;
  const LoadOutcome outcome = IngestPastedText(state, SmallLog("\r\n"), dir.File("missing"));
  ASSERT_TRUE(outcome.ReportFailure);
  EXPECT_EQ(outcome.ReportFailure->Path, dir.File("missing") + "/temp.info");
  EXPECT_EQ(outcome.ReportFailure->Code, std::errc::no_such_file_or_directory);
  ExpectSmallLogDecoded(state);
}

}  // namespace
}  // namespace teska
