// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/ingest.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bitset>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/parser.h"
#include "support/example_frames.h"
#include "support/test_support.h"

#if defined(__SANITIZE_ADDRESS__)
// A process memory limit must make an allocation fail with std::bad_alloc, as it
// does without the sanitizer, rather than end the test program.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}
#endif

namespace teska {
namespace {

using testing::CurrentAddressSpace;
using testing::DropToNobody;
using testing::ExampleMemsLine;
using testing::ExampleSystLine;
using testing::FirstValues;
using testing::Nobody;
using testing::PortableCode;
using testing::ReadBytes;
using testing::RunInChild;
using testing::TempDir;
using testing::WithValue;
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
  EXPECT_EQ(state.SystRecords(1).Value[4], 1);
  EXPECT_FALSE(state.SystRecords(1).Has(5));  // the last token of a frame cut short
  EXPECT_EQ(state.SystRecords(2).RawText, "SYST 785 3 15 60 0 1B00");
  EXPECT_EQ(state.MemsRecords(1).RawText, "MEMS 3600 0.5 -0.25");
  EXPECT_EQ(state.MemsRecords(1).Value[1], 0.5);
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
    ASSERT_TRUE(IngestPastedText(pasted, text, dir.Path().string()).Loaded());
    ExpectSmallLogDecoded(pasted);
  }
}

INSTANTIATE_TEST_SUITE_P(Styles, LineEndTest, ::testing::Values("\r\n", "\n", "\r", "\n\r", "\r\n\r\n"),
                         [](const auto& row) {
                           std::string name;
                           for (const char* c = row.param; *c; ++c) name += *c == '\r' ? "CR" : "LF";
                           return name;
                         });

struct LastLineCase {
  const char* Name;
  std::string Line;  // the log's last line, written without a line end
  FrameKind Kind;    // of its frame
  int LostValue;     // the value its last token gives, which a log read to its end loses; -1: none
};

void PrintTo(const LastLineCase& row, std::ostream* out) {
  *out << row.Name;
}

class LastLineTest : public ::testing::TestWithParam<LastLineCase> {};

// A log read to its end may have been cut inside its last token, even where its last line
// holds every token of its frame: that token counts as missing, for that line only. Pasted
// text ends where the person chose: its last line counts as it stands. Either way the line
// itself (the report's raw line) is what was received.
TEST_P(LastLineTest, LosesItsLastValueInALogButNotInAPaste) {
  const LastLineCase& row = GetParam();
  TempDir dir;
  const std::string text = std::string(ExampleSystLine) + "\r\n" + row.Line;
  WriteBytes(dir.File("log.txt"), text);
  LoadState asWritten;
  ClassifyLine(asWritten, row.Line);
  const TelemetryRecord& whole = asWritten.Records(row.Kind)(1);
  TelemetryRecord cut = whole;
  if (row.LostValue >= 0) cut.Present.reset(static_cast<std::size_t>(row.LostValue));

  LoadState fromFile;
  ASSERT_TRUE(LoadLogFile(fromFile, dir.File("log.txt")).Loaded());
  LoadState pasted;
  ASSERT_TRUE(IngestPastedText(pasted, text, dir.Path().string()).Loaded());
  for (const LoadState* state : {&fromFile, &pasted}) {
    const bool file = state == &fromFile;
    const RecordTable& table = state->Records(row.Kind);
    const TelemetryRecord& last = table(table.Count());
    EXPECT_EQ(last.Present, (file ? cut : whole).Present) << (file ? "file" : "paste");
    for (std::size_t i = 0; i < ValueCount; ++i) {
      if (last.Has(i)) {
        EXPECT_EQ(last.Value[i], whole.Value[i]) << i;
      }
    }
    EXPECT_EQ(last.RawText, whole.RawText);
    // The line before, which has its line end, keeps every value.
    EXPECT_TRUE(state->SystRecords(1).HasAll(SystFrameValues));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LastLineTest,
    ::testing::Values(
        LastLineCase{"AWholeSystFrame", ExampleSystLine, FrameKind::Syst, 20},
        LastLineCase{"AWholeMemsFrame", ExampleMemsLine, FrameKind::Mems, 19},
        // "...0A8E 055" of "...0A8E 0550": 10.38 mA where about 166 mA was sent.
        LastLineCase{"CutInsideItsLastToken",
                     [] {
                       std::string line = WithValue(ExampleSystLine, 20, "0550");
                       line.pop_back();
                       return line;
                     }(),
                     FrameKind::Syst, 20},
        LastLineCase{"CutShortOfItsTokens", FirstValues(ExampleSystLine, 10), FrameKind::Syst, -1},
        LastLineCase{"ABlankAfterItsLastToken", std::string(ExampleSystLine) + " ", FrameKind::Syst, -1},
        LastLineCase{"ATokenBeyondItsFrame", std::string(ExampleMemsLine) + " 7", FrameKind::Mems, -1},
        LastLineCase{"InSmallLetters", "2026-12-13 09:41:06 utc " + std::string(ExampleMemsLine),
                     FrameKind::Mems, 19},
        LastLineCase{"OneToken", "SYST 725", FrameKind::Syst, -1},
        LastLineCase{"TheKeywordAlone", "SYST", FrameKind::Syst, -1}),
    [](const auto& row) { return std::string(row.param.Name); });

TEST(LoadLogFile, MixedLineEndsEachEndALine) {
  TempDir dir;
  WriteBytes(dir.File("log.txt"), "SYST 1 \rSYST 2 \nSYST 3 \r\nMEMS 4\n\rSYST 5");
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
  WriteBytes(dir.File("three.txt"), "SYST 100\r\nSYST 200\r\nSYST 300 9 \r\n");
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
  for (int i = 1; i <= RecordCapacity + 5; ++i) log += "SYST " + std::to_string(i) + " \r\n";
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
      const std::string line = std::string(offset, 'x') + keyword + " 5 ";
      LoadState state;
      ASSERT_TRUE(IngestPastedText(state, "SYS MEM sxxt mxxs S\r\n" + line + "\r\nSYS", dir.Path().string())
                      .Loaded());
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
  text += "SYST 2 MEMS 3 \nMEMS 4 SYST 5\nsyst 6\n";
  LoadState state;
  ASSERT_TRUE(IngestPastedText(state, text, dir.Path().string()).Loaded());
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
// A row prints as the case it names, in test listings and failure messages.
void PrintTo(const UnreadableCase& row, std::ostream* out) {
  *out << row.name;
}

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
  ASSERT_TRUE(IngestPastedText(state, SmallLog("\n"), dir.Path().string()).Loaded());
  std::filesystem::remove(dir.File("temp.info"));
  ASSERT_TRUE(IngestPastedText(state, "", dir.Path().string()).Loaded());
  EXPECT_EQ(state.SystCount(), 0);
  EXPECT_EQ(state.MemsCount(), 0);
  EXPECT_EQ(state.SystRecords(1).RawText, "");
  EXPECT_EQ(state.LogPath, dir.File("temp.txt"));
  EXPECT_EQ(ReadBytes(dir.File("temp.info")), Banner);
}

// temp.txt stands for the pasted log: a report that is that file by another name
// is not written.
TEST(IngestPastedText, NeverReplacesTheFileThatStandsForTheLog) {
  TempDir dir;
  WriteBytes(dir.File("temp.txt"), "kept\r\n");
  std::filesystem::create_hard_link(dir.File("temp.txt"), dir.File("temp.info"));
  LoadState state;
  const LoadOutcome outcome = IngestPastedText(state, SmallLog("\r\n"), dir.Path().string());
  ASSERT_TRUE(outcome.ReportFailure);
  EXPECT_EQ(outcome.ReportFailure->Code, IoError::WouldReplaceTheLog);
  EXPECT_EQ(outcome.ReportFailure->Message(), dir.File("temp.info") + ": would replace the log");
  ExpectSmallLogDecoded(state);
  EXPECT_EQ(ReadBytes(dir.File("temp.txt")), "kept\r\n");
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

TEST(DerivePath, ALeadingDotBelongsToTheName) {
  EXPECT_EQ(DerivePath("/logs/.beacon.txt", ".info"), "/logs/.beacon.info");
  EXPECT_EQ(DerivePath("/logs/.beacon.txt", "_syst.csv"), "/logs/.beacon_syst.csv");
  EXPECT_EQ(DerivePath("/logs/..pass.2026.txt", ".info"), "/logs/..pass.info");
  EXPECT_EQ(DerivePath("/logs/.hidden", ".info"), "/logs/.hidden.info");
  EXPECT_EQ(DerivePath("/logs/beacon.txt", ".info"), "/logs/beacon.info");
}

// ------------------------------------------------------------- the chunk decoder

// The tables as text, to compare two decodings at once.
std::string Tables(const LoadState& state) {
  std::string text;
  for (const RecordTable* table : {&state.SystRecords, &state.MemsRecords}) {
    text += "[" + std::to_string(table->Count()) + "+" + std::to_string(table->Dropped()) + "]";
    for (int n = 1; n <= table->Count(); ++n) {
      text += (*table)(n).RawText + "|";
      for (const double value : (*table)(n).Value) text += std::to_string(value) + " ";
    }
  }
  return text;
}

// CR LF, CR, LF and LF CR line ends, frames of both kinds, and an unfinished last line.
const std::string MixedLog =
    "noise SYST 1 2 3\r\nMEMS 4.5 5.\rxx\nsyst 7 1A40 0010\n\rMEMS 8 9\r\n\r\nSYST 9 9";

std::string DecodedWhole(const std::string& text) {
  LoadState whole;
  LogDecoder decoder(whole);
  decoder.Feed(text);
  decoder.Finish(LineEnding::Missing);
  return Tables(whole);
}

TEST(LogDecoder, TwoPiecesSplitAnywhereDecodeAsTheWholeText) {
  const std::string expected = DecodedWhole(MixedLog);
  ASSERT_EQ(expected.substr(0, 3), "[3+");
  for (std::size_t split = 0; split <= MixedLog.size(); ++split) {
    LoadState state;
    LogDecoder decoder(state);
    decoder.Feed(std::string_view(MixedLog).substr(0, split));
    decoder.Feed(std::string_view(MixedLog).substr(split));
    decoder.Finish(LineEnding::Missing);
    EXPECT_EQ(Tables(state), expected) << "split at " << split;
  }
}

TEST(LogDecoder, OneByteAtATimeDecodesAsTheWholeText) {
  LoadState state;
  LogDecoder decoder(state);
  for (const char c : MixedLog) decoder.Feed(std::string_view(&c, 1));
  decoder.Finish(LineEnding::Missing);
  EXPECT_EQ(Tables(state), DecodedWhole(MixedLog));
}

TEST(LogDecoder, DecodesAsLineByLineParsingDoes) {
  LoadState byLine;
  for (const char* line :
       {"noise SYST 1 2 3", "MEMS 4.5 5.", "xx", "syst 7 1A40 0010", "", "MEMS 8 9", "", ""}) {
    ClassifyLine(byLine, line);
  }
  ClassifyLine(byLine, "SYST 9 9", LineEnding::Missing);
  EXPECT_EQ(DecodedWhole(MixedLog), Tables(byLine));
}

// A growing log: only complete lines are decoded as bytes arrive; the unfinished
// one waits for its line end or for Finish.
TEST(LogDecoder, CarriesTheUnfinishedLineUntilItsEndOrFinish) {
  LoadState state;
  LogDecoder decoder(state);
  decoder.Feed("SYST 1\r\nSYST 2 3");
  EXPECT_EQ(state.SystCount(), 1);
  EXPECT_EQ(decoder.CarriedBytes(), 8u);
  decoder.Feed(" 4\r");
  EXPECT_EQ(state.SystCount(), 2);
  EXPECT_EQ(state.SystRecords(2).RawText, "SYST 2 3 4");
  decoder.Feed("\nMEMS 5");
  EXPECT_EQ(state.MemsCount(), 0);
  decoder.Finish(LineEnding::Missing);
  EXPECT_EQ(state.MemsCount(), 1);
  EXPECT_EQ(decoder.CarriedBytes(), 0u);
  decoder.Feed("MEMS 6\n");
  EXPECT_EQ(state.MemsCount(), 2);
}

TEST(LoadLogDescriptor, ReadsAPipeToItsEndAndNamesTheReportAfterTheGivenPath) {
  TempDir dir;
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  const std::string text = SmallLog("\r\n");
  ASSERT_EQ(::write(fds[1], text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fds[1]);
  LoadState state;
  const LoadOutcome outcome = LoadLogDescriptor(state, fds[0], dir.File("stdin.txt"));
  ::close(fds[0]);
  EXPECT_TRUE(outcome.Loaded());
  EXPECT_FALSE(outcome.ReportFailure);
  ExpectSmallLogDecoded(state);
  EXPECT_EQ(ReadBytes(dir.File("stdin.info")), Banner);
}

// ------------------------------------------------------------- a frame watcher

// What a watcher was handed: one frame.
struct Watched {
  FrameKind Kind;
  std::int64_t Number;
  std::bitset<ValueCount> Present;
  std::array<double, ValueCount> Value;
  std::string RawText;
  bool operator==(const Watched&) const = default;
};

class RecordingWatcher final : public FrameWatcher {
 public:
  RecordingWatcher(std::bitset<ValueCount> syst, std::bitset<ValueCount> mems) : wanted_{syst, mems} {}
  std::bitset<ValueCount> Wanted(FrameKind kind) const override { return wanted_[KindIndex(kind)]; }
  void Take(FrameKind kind, const TelemetryRecord& record, std::int64_t number) override {
    seen.push_back({kind, number, record.Present, record.Value, record.RawText});
  }
  std::vector<Watched> seen;

 private:
  std::array<std::bitset<ValueCount>, 2> wanted_;
};

// Frames beyond both tables, each different: SYST frame i with its battery voltage at i,
// MEMS frame i with its Y gyro at i / 10, in mixed letter case, a line holding both
// keywords and a damaged frame among them.
std::string LongLog() {
  std::string log;
  for (int i = 1; i <= RecordCapacity + 3; ++i) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%04X", i);
    std::string syst = testing::WithValue(testing::SystLineAt(i), 18, hex);
    if (i % 7 == 0) syst[0] = 's';
    if (i == RecordCapacity + 2) syst = testing::WithValue(syst, 19, "ZZZZ");
    log += "DATA " + syst + "\r\n";
    const std::string mems = testing::WithValue(testing::MemsLineAt(i), 2, std::to_string(i / 10.0));
    log += (i == RecordCapacity - 1 ? "Both " + syst + " " : "DATA ") + mems + "\n";
  }
  return log;
}

// What a watcher must be handed of LongLog: every frame of every line in order, numbered
// per kind; a stored frame as the table holds it, one beyond only its wanted values.
std::vector<Watched> ExpectedWatch(const std::string& log, std::bitset<ValueCount> syst,
                                   std::bitset<ValueCount> mems) {
  std::vector<Watched> expected;
  std::int64_t numbers[2] = {0, 0};
  std::size_t start = 0;
  while (start < log.size()) {
    const std::size_t end = log.find('\n', start);
    std::string upper = log.substr(start, end - start);
    start = end + 1;
    if (!upper.empty() && upper.back() == '\r') upper.pop_back();
    UpperCaseAscii(upper);
    for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
      if (upper.find(FrameKeyword(kind)) == std::string::npos) continue;
      const std::int64_t number = ++numbers[KindIndex(kind)];
      const std::bitset<ValueCount> wanted = kind == FrameKind::Syst ? syst : mems;
      TelemetryRecord record;
      if (number <= RecordCapacity) {
        DecodeFrame(kind, upper, record);
      } else if (wanted.any()) {
        DecodeFrameValues(kind, upper, wanted, record, LineEnding::Written);
      } else {
        continue;
      }
      expected.push_back({kind, number, record.Present, record.Value, record.RawText});
    }
  }
  return expected;
}

TEST(FrameWatcher, IsHandedEveryFrameInTheLogsOrderBeyondTheTablesOnlyWithTheValuesItWants) {
  const std::string log = LongLog();
  const std::bitset<ValueCount> syst = std::bitset<ValueCount>().set(0).set(18).set(19);
  const std::bitset<ValueCount> none;
  const std::vector<Watched> expected = ExpectedWatch(log, syst, none);
  // Both tables full, SYST frames beyond them handed on (one more from the line with both
  // keywords), MEMS frames beyond them not.
  ASSERT_EQ(expected.size(), std::size_t{RecordCapacity + 4 + RecordCapacity});
  EXPECT_EQ(expected.back().Number, RecordCapacity + 4);
  EXPECT_EQ(expected.back().Value[18], (RecordCapacity + 3) / 2.0 / 2047 * 25);

  TempDir dir;
  WriteBytes(dir.File("long.txt"), log);
  const int fd = ::open(dir.File("long.txt").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  LoadState state;
  RecordingWatcher whole(syst, none);
  const LoadOutcome outcome =
      LoadLogDescriptor(state, fd, dir.File("long.txt"), ReportStart::LeftToCaller, whole);
  ::close(fd);
  ASSERT_TRUE(outcome.Loaded());
  EXPECT_EQ(whole.seen, expected);
  EXPECT_EQ(state.SystRecords.Dropped(), 4);
  EXPECT_EQ(state.MemsRecords.Dropped(), 3);

  // In pieces split anywhere, the watcher sees the same.
  LoadState pieces;
  RecordingWatcher piecewise(syst, none);
  LogDecoder decoder(pieces, piecewise);
  for (std::size_t at = 0; at < log.size(); at += 997) decoder.Feed(std::string_view(log).substr(at, 997));
  decoder.Finish(LineEnding::Written);
  EXPECT_EQ(piecewise.seen, expected);
}

// A frame beyond the tables on a last line without its line end is read as one in a table
// is: its last token may have been cut, so the watcher is not handed it as a value.
TEST(FrameWatcher, IsNotHandedTheLastTokenOfAnUnfinishedLastLineBeyondTheTables) {
  const std::bitset<ValueCount> syst = std::bitset<ValueCount>().set(19).set(20);
  LoadState state;
  RecordingWatcher watcher(syst, {});
  LogDecoder decoder(state, watcher);
  decoder.Feed(LongLog());
  decoder.Feed("DATA " + testing::SystLineAt(RecordCapacity + 9));
  decoder.Finish(LineEnding::Missing);
  ASSERT_FALSE(watcher.seen.empty());
  const Watched& last = watcher.seen.back();
  EXPECT_EQ(last.Number, RecordCapacity + 5);
  EXPECT_TRUE(last.Present[19]);
  EXPECT_FALSE(last.Present[20]);
}

TEST(FrameWatcher, MakesNoDifferenceToTheTables) {
  const std::string log = LongLog();
  LoadState watched;
  RecordingWatcher watcher(std::bitset<ValueCount>().set(), std::bitset<ValueCount>().set());
  LogDecoder decoder(watched, watcher);
  decoder.Feed(log);
  decoder.Finish(LineEnding::Written);
  EXPECT_EQ(Tables(watched), DecodedWhole(log));
  EXPECT_EQ(watcher.seen,
            ExpectedWatch(log, std::bitset<ValueCount>().set(), std::bitset<ValueCount>().set()));
}

// --------------------------------------------------------------- hostile logs

// What a load in a child process saw, after a good load of SmallLog.
struct ChildLoad {
  PortableCode Log;
  PortableCode Report;
  int Syst = 0;
  int Mems = 0;
  std::size_t FirstRawTextSize = 0;
  bool ReportPathKept = false;  // still the good load's
};

std::string PlantFifo(const TempDir& dir) {
  ::mkfifo(dir.File("pass.txt").c_str(), 0644);
  return dir.File("pass.txt");
}

std::string PlantSocket(const TempDir& dir) {
  testing::MakeSocketAt(dir.File("pass.txt"));
  return dir.File("pass.txt");
}

std::string PlantFolder(const TempDir& dir) {
  std::filesystem::create_directory(dir.File("pass.txt"));
  return dir.File("pass.txt");
}

std::string EndlessDevice(const TempDir&) {
  return "/dev/zero";
}

std::string PlantVanishedFile(const TempDir& dir) {
  WriteBytes(dir.File("pass.txt"), SmallLog("\r\n"));
  std::filesystem::remove(dir.File("pass.txt"));
  return dir.File("pass.txt");
}

std::string PlantUnreadableFile(const TempDir& dir) {
  WriteBytes(dir.File("pass.txt"), SmallLog("\r\n"));
  ::chmod(dir.File("pass.txt").c_str(), 0);
  return dir.File("pass.txt");
}

// A raw capture without a single line end, far larger than the memory allowed:
// a sparse file, so that it costs no disk.
std::string PlantHugeLine(const TempDir& dir) {
  const std::string path = dir.File("capture.bin");
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0 && ::ftruncate(fd, off_t{512} << 20) == 0) ::close(fd);
  return path;
}

constexpr std::size_t FiftyMegabytes = 50'000'000;

std::string PlantFiftyMegabyteLine(const TempDir& dir) {
  const std::string path = dir.File("long.txt");
  std::ofstream out(path, std::ios::binary);
  out << "SYST 1 2 " << std::string(FiftyMegabytes - 9, 'x');
  return path;
}

std::string PlantLogNamedInfo(const TempDir& dir) {
  WriteBytes(dir.File("pass.info"), SmallLog("\r\n"));
  return dir.File("pass.info");
}

std::string PlantHiddenLog(const TempDir& dir) {
  WriteBytes(dir.File(".beacon.txt"), SmallLog("\r\n"));
  return dir.File(".beacon.txt");
}

void CheckLogUntouched(const TempDir& dir) {
  EXPECT_EQ(ReadBytes(dir.File("pass.info")), SmallLog("\r\n"));
}

void CheckHiddenLogsOwnReport(const TempDir& dir) {
  EXPECT_EQ(ReadBytes(dir.File(".beacon.info")), Banner);
  EXPECT_FALSE(std::filesystem::exists(dir.File(".info")));
}

struct HostileLog {
  const char* name;
  std::string (*plant)(const TempDir& dir);  // makes the case; returns the log to open
  std::error_code expectedLog;               // none: the log loads
  std::error_code expectedReport;
  int syst = 2;  // the good load's counts stay when the log fails
  int mems = 1;
  bool asNobody = false;
  std::size_t memoryLimitMiB = 0;  // above what the process already has; 0: none
  void (*check)(const TempDir& dir) = nullptr;
  std::size_t firstRawTextSize = 23;  // "SYST 725 2 14 60 1 1A40" of the good load
};
// A row prints as the case it names, in test listings and failure messages.
void PrintTo(const HostileLog& row, std::ostream* out) {
  *out << row.name;
}

class HostileLogTest : public ::testing::TestWithParam<HostileLog> {};

// Each case runs for real in a child process, killed if the load blocks.
TEST_P(HostileLogTest, FailsWithItsReasonAndKeepsTheLoadOrLoads) {
  const HostileLog& row = GetParam();
  TempDir dir;
  WriteBytes(dir.File("good.txt"), SmallLog("\r\n"));
  ::chmod(dir.Path().c_str(), 0777);  // nobody may write the good load's report
  if (row.asNobody && !testing::NobodyCanEnter(dir.Path()))
    GTEST_SKIP() << testing::NobodyCannotEnter(dir.Path());
  const std::string path = row.plant(dir);
  const auto result = RunInChild<ChildLoad>(
      [&] {
        LoadState state;
        if (row.asNobody && !DropToNobody()) return ChildLoad{};
        if (!LoadLogFile(state, dir.File("good.txt")).Loaded()) return ChildLoad{};
        if (row.memoryLimitMiB > 0) {
          const rlim_t bytes = CurrentAddressSpace() + (rlim_t{row.memoryLimitMiB} << 20);
          const rlimit limit{bytes, bytes};
          ::setrlimit(RLIMIT_AS, &limit);
        }
        const LoadOutcome outcome = LoadLogFile(state, path);
        return ChildLoad{PortableCode::Of(outcome.LogFailure),
                         PortableCode::Of(outcome.ReportFailure),
                         state.SystCount(),
                         state.MemsCount(),
                         state.SystRecords(1).RawText.size(),
                         state.ReportPath == dir.File("good.info")};
      },
      60);
  ASSERT_TRUE(result) << "the load blocked or ended the process";
  EXPECT_EQ(result->Log.Code(), row.expectedLog) << result->Log.Code().message();
  EXPECT_EQ(result->Report.Code(), row.expectedReport) << result->Report.Code().message();
  EXPECT_EQ(result->Syst, row.syst);
  EXPECT_EQ(result->Mems, row.mems);
  EXPECT_EQ(result->ReportPathKept, static_cast<bool>(row.expectedLog));
  EXPECT_EQ(result->FirstRawTextSize, row.firstRawTextSize);
  if (row.check != nullptr) row.check(dir);
}

const std::error_code NotARegularFile = IoError::NotARegularFile;

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileLogTest,
    ::testing::Values(
        HostileLog{"Fifo", PlantFifo, NotARegularFile, {}},
        HostileLog{"Socket", PlantSocket, NotARegularFile, {}},
        HostileLog{"Folder", PlantFolder, NotARegularFile, {}},
        HostileLog{"EndlessDevice", EndlessDevice, NotARegularFile, {}},
        HostileLog{
            "VanishedFile", PlantVanishedFile, make_error_code(std::errc::no_such_file_or_directory), {}},
        HostileLog{"UnreadableFile",
                   PlantUnreadableFile,
                   make_error_code(std::errc::permission_denied),
                   {},
                   2,
                   1,
                   true},
        HostileLog{"LargerThanTheMemoryAllowed",
                   PlantHugeLine,
                   make_error_code(std::errc::not_enough_memory),
                   {},
                   2,
                   1,
                   false,
                   256},
        HostileLog{
            "FiftyMegabyteLine", PlantFiftyMegabyteLine, {}, {}, 1, 0, false, 0, nullptr, FiftyMegabytes},
        HostileLog{"LogNamedInfo",
                   PlantLogNamedInfo,
                   {},
                   IoError::WouldReplaceTheLog,
                   2,
                   1,
                   false,
                   0,
                   CheckLogUntouched},
        HostileLog{"HiddenLog", PlantHiddenLog, {}, {}, 2, 1, false, 0, CheckHiddenLogsOwnReport}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace teska
