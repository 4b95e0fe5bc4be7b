// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/log_follower.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "support/example_frames.h"
#include "support/test_support.h"

namespace teska {
namespace {

using testing::FirstValues;
using testing::ReadBytes;
using testing::SystLineAt;
using testing::TempDir;
using testing::WriteBytes;

// 2^40 bytes, far above any log written here, so an update given this limit reads everything the
// file holds.
constexpr std::size_t Unbounded = std::size_t{1} << 40;

// A pass as a receiver writes it: noise with UTF-8 text, SYST and MEMS frames in any
// letter case, every kind of line end, a line that holds both keywords, and the last
// line ended.
std::string PassLog() {
  // The header and the noise line carry multi-byte UTF-8 characters, so split cases can cut inside
  // them.
  std::string log = "# pass 2026-12-13 04:10 UTC, station Zürich, el 3.2°\r\n";
  for (int i = 0; i < 12; ++i) {
    // Mission times 725, 785, … step by 60 over the 12 rounds. SYST lines end in CR LF.
    log += FirstValues(SystLineAt(725 + 60 * i), 12) + "\r\n";
    log += "RSSI -108.4 dBm · Doppler +2.1 kHz\n";
    // Even rounds write a lower-case keyword. The line ends with a lone CR.
    log +=
        (i % 2 == 0 ? "mems " : "MEMS ") + std::to_string(3600 + i) + " 0.5 -0.25 0.1 25.1 25.3 25.0 2.45\r";
    // A line with both keywords, ended by LF then CR: two line ends in a reversed order, not one
    // CR LF.
    log += "x SYST 9 1 MEMS 8 0.5 ±\n\r";
  }
  // The log ends with a complete line, so a follower that reached the end has no partial line left
  // waiting.
  return log + "LOS\r\n";
}

// Where a split pattern cuts the final log: each piece is appended, then followed.
using SplitPattern = std::function<std::vector<std::size_t>(const std::string&)>;

// Cuts at n, 2n, … strictly inside the text. For a 10-byte text and n = 4 that gives 4 and 8; 0
// and the full size never appear.
std::vector<std::size_t> EveryNth(const std::string& text, std::size_t n) {
  std::vector<std::size_t> cuts;
  for (std::size_t at = n; at < text.size(); at += n) cuts.push_back(at);
  return cuts;
}

// After every occurrence of needle, shifted by offset within it.
std::vector<std::size_t> Inside(const std::string& text, const std::string& needle, std::size_t offset) {
  // Searching again from at + 1 keeps overlapping occurrences too.
  std::vector<std::size_t> cuts;
  for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1))
    cuts.push_back(at + offset);
  return cuts;
}

// A UTF-8 character of two or more bytes, cut after its first byte.
std::vector<std::size_t> InsideUtf8Characters(const std::string& text) {
  std::vector<std::size_t> cuts;
  for (std::size_t at = 0; at + 1 < text.size(); ++at) {
    // A byte of the form 11xxxxxx starts a multi-byte UTF-8 sequence, so cutting after it
    // separates it from its continuation bytes. The at + 1 < size bound keeps every cut inside the
    // text.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) == 0xC0) cuts.push_back(at + 1);
  }
  return cuts;
}

// One split pattern: where the log is cut into appends, and how many bytes each Update may read.
struct SplitCase {
  const char* Name;
  SplitPattern Cuts;
  // At most this many bytes per update: the rest waits for the next one.
  std::size_t Piece;
};

// The whole final log read by one File/Open.
LoadState LoadedAtOnce(const std::string& log) {
  // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
  LoadState state;
  EXPECT_TRUE(LoadLogFile(state, log).Loaded());
  return state;
}

// Records are numbered from 1. The drop tally is compared too, so frames past capacity must be
// counted the same way.
void ExpectSameTable(const RecordTable& followed, const RecordTable& loaded) {
  ASSERT_EQ(followed.Count(), loaded.Count());
  EXPECT_EQ(followed.Dropped(), loaded.Dropped());
  for (int n = 1; n <= loaded.Count(); ++n) {
    EXPECT_EQ(followed(n).RawText, loaded(n).RawText) << "record " << n;
    EXPECT_EQ(followed(n).Value, loaded(n).Value) << "record " << n;
  }
}

class FollowSplitTest : public ::testing::TestWithParam<SplitCase> {};

// The log starts empty before the follower exists, so every byte arrives through appends.
TEST_P(FollowSplitTest, EndsExactlyAsOneLoadOfTheFinalFile) {
  TempDir dir;
  const std::string text = PassLog();
  const std::string log = dir.File("pass.txt");
  WriteBytes(log, "");
  LoadState followed;
  LogFollower follower(followed, log);

  std::vector<std::size_t> cuts = GetParam().Cuts(text);
  // The final cut at the text's size makes sure the whole log is written.
  cuts.push_back(text.size());
  std::size_t written = 0;
  for (const std::size_t cut : cuts) {
    // Cuts at or before what is already written, such as repeats, are skipped.
    if (cut <= written) continue;
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // Update runs.
    std::ofstream(log, std::ios::binary | std::ios::app) << text.substr(written, cut - written);
    written = cut;
    FollowUpdate update;
    // With a small Piece one append needs several updates. Looping until MoreToRead is false
    // drains each append before the next.
    do {
      update = follower.Update(GetParam().Piece);
      // gtest streams the message only when the assertion fails, that is when LogFailure holds a
      // value.
      ASSERT_FALSE(update.LogFailure) << update.LogFailure->Message();
      ASSERT_FALSE(update.Vanished);
    } while (update.MoreToRead);
  }
  ASSERT_EQ(follower.Offset(), text.size());
  // Read before the load below, which writes the same report file. The follower's report must
  // equal the one a single load leaves.
  const std::string followedReport = ReadBytes(dir.File("pass.info"));

  const LoadState loaded = LoadedAtOnce(log);
  ExpectSameTable(followed.SystRecords, loaded.SystRecords);
  ExpectSameTable(followed.MemsRecords, loaded.MemsRecords);
  EXPECT_EQ(followedReport, ReadBytes(dir.File("pass.info")));
  EXPECT_EQ(followed.ReportPath, loaded.ReportPath);
}

// Cuts fall inside keywords of either case, between the halves of CR LF and LF CR, inside UTF-8
// characters, before each CR, and at fixed strides. The last two rows limit how many bytes each
// update reads. Every row must end with the same tables and report as one load.
INSTANTIATE_TEST_SUITE_P(
    Patterns, FollowSplitTest,
    ::testing::Values(
        SplitCase{"WholeFileAtOnce", [](const std::string&) { return std::vector<std::size_t>{}; },
                  Unbounded},
        SplitCase{"OneByteAtATime", [](const std::string& pass) { return EveryNth(pass, 1); }, Unbounded},
        SplitCase{"InsideAKeyword", [](const std::string& pass) { return Inside(pass, "SYST", 2); },
                  Unbounded},
        SplitCase{"InsideALowerCaseKeyword", [](const std::string& pass) { return Inside(pass, "mems", 3); },
                  Unbounded},
        SplitCase{"BetweenCrAndLf", [](const std::string& pass) { return Inside(pass, "\r\n", 1); },
                  Unbounded},
        SplitCase{"BetweenLfAndCr", [](const std::string& pass) { return Inside(pass, "\n\r", 1); },
                  Unbounded},
        SplitCase{"InsideAUtf8Character", InsideUtf8Characters, Unbounded},
        SplitCase{"JustBeforeEveryLineEnd", [](const std::string& pass) { return Inside(pass, "\r", 0); },
                  Unbounded},
        SplitCase{"InsideANumber", [](const std::string& pass) { return Inside(pass, "1A40", 2); },
                  Unbounded},
        SplitCase{"PiecesOfSevenBytes", [](const std::string& pass) { return EveryNth(pass, 7); }, Unbounded},
        SplitCase{"LargeAppendsReadFiveBytesPerUpdate",
                  [](const std::string& pass) { return EveryNth(pass, 500); }, 5},
        SplitCase{"WholeFileReadOneBytePerUpdate",
                  [](const std::string&) { return std::vector<std::size_t>{}; }, 1}),
    [](const auto& row) { return std::string(row.param.Name); });

// Appends text to the log and follows it to its end.
FollowUpdate AppendAndFollow(LogFollower& follower, const std::string& log, const std::string& text) {
  // The stream is closed at the end of the statement, so Update sees the appended bytes.
  std::ofstream(log, std::ios::binary | std::ios::app) << text;
  return follower.Update(Unbounded);
}

// Two SYST frames with different values and one MEMS frame, each ended by CR LF, used as known
// appends.
const std::string Syst1 = "SYST 725 2 14 60 1 1A40\r\n";
const std::string Syst2 = "SYST 785 3 15 60 0 1B00\r\n";
const std::string Mems1 = "MEMS 3600 0.5 -0.25\r\n";

// LoadSerial is preset so the test can see that the first update starts a new load. The report
// path keeps only "pass" from "pass.2026.txt", becoming pass.info.
TEST(LogFollower, FirstUpdateIsANewLoadWithReportBanner) {
  TempDir dir;
  const std::string log = dir.File("pass.2026.txt");
  WriteBytes(log, Syst1 + Mems1);
  LoadState state;
  state.LoadSerial = 7;
  LogFollower follower(state, log);
  const FollowUpdate update = follower.Update(Unbounded);
  EXPECT_TRUE(update.Restarted);
  EXPECT_EQ(update.NewFrames, 2);
  EXPECT_FALSE(update.MoreToRead);
  EXPECT_EQ(state.SystCount(), 1);
  EXPECT_EQ(state.MemsCount(), 1);
  EXPECT_NE(state.LoadSerial, 7u);
  EXPECT_EQ(state.ReportPath, dir.File("pass.info"));
  EXPECT_EQ(ReadBytes(state.ReportPath), ReportBanner());
}

TEST(LogFollower, ReadsOnlyAppendedBytesIntoTheNextRecordsOfTheSameLoad) {
  TempDir dir;
  const std::string log = dir.File("pass.txt");
  WriteBytes(log, Syst1);
  LoadState state;
  LogFollower follower(state, log);
  ASSERT_FALSE(follower.Update(Unbounded).LogFailure);
  // Kept to check that the appends below stay in the same load.
  const std::uint64_t serial = state.LoadSerial;
  // Overwritten so a fresh banner, which a restart would write, would show.
  WriteBytes(state.ReportPath, "report of the frame shown last\r\n");

  const FollowUpdate update = AppendAndFollow(follower, log, Syst2 + Mems1);
  EXPECT_FALSE(update.Restarted);
  EXPECT_EQ(update.NewFrames, 2);
  EXPECT_EQ(state.LoadSerial, serial);
  ASSERT_EQ(state.SystCount(), 2);
  EXPECT_EQ(state.SystRecords(2).RawText, "SYST 785 3 15 60 0 1B00");
  EXPECT_EQ(state.MemsCount(), 1);
  EXPECT_EQ(follower.Offset(), Syst1.size() + Syst2.size() + Mems1.size());
  EXPECT_EQ(ReadBytes(state.ReportPath), "report of the frame shown last\r\n");  // no new banner

  // Nothing was appended, so nothing may change.
  const FollowUpdate nothing = follower.Update(Unbounded);
  EXPECT_FALSE(nothing.TablesChanged());
}

TEST(LogFollower, APartialLastLineWaitsForItsEnd) {
  TempDir dir;
  const std::string log = dir.File("pass.txt");
  WriteBytes(log, Syst1 + "SYST 785 3 15");
  LoadState state;
  LogFollower follower(state, log);
  ASSERT_FALSE(follower.Update(Unbounded).LogFailure);
  // The unended "SYST 785 3 15" is held back, not parsed as a short frame.
  EXPECT_EQ(state.SystCount(), 1);

  // A CR at the end may be the first half of a CR LF: the line is complete either way.
  FollowUpdate update = AppendAndFollow(follower, log, " 60 0 1B00\r");
  EXPECT_EQ(update.NewFrames, 1);
  ASSERT_EQ(state.SystCount(), 2);
  EXPECT_EQ(state.SystRecords(2).RawText, "SYST 785 3 15 60 0 1B00");
  // The LF completes the CR LF already counted, so it yields no empty line and no frame.
  update = AppendAndFollow(follower, log, "\n");
  EXPECT_EQ(update.NewFrames, 0);
  EXPECT_EQ(state.SystCount(), 2);
}

TEST(LogFollower, KeepsTheFirstTwoThousandFramesOfAKindAndTalliesTheRestAsALoadDoes) {
  TempDir dir;
  const std::string log = dir.File("pass.txt");
  std::string text;
  // RecordCapacity + 3 SYST lines, so three lines go past capacity. Halving the text by bytes may
  // split a line across the two reads.
  for (int i = 0; i < RecordCapacity + 3; ++i) text += "SYST " + std::to_string(i) + "\r\n";
  WriteBytes(log, text.substr(0, text.size() / 2));
  LoadState state;
  LogFollower follower(state, log);
  ASSERT_FALSE(follower.Update(Unbounded).LogFailure);
  const FollowUpdate update = AppendAndFollow(follower, log, text.substr(text.size() / 2) + Mems1);
  EXPECT_EQ(state.SystCount(), RecordCapacity);
  // Frames past capacity are counted, not stored, and the count carries over from the first update
  // to the second.
  EXPECT_EQ(state.SystRecords.Dropped(), 3);
  EXPECT_EQ(state.MemsCount(), 1);
  const LoadState loaded = LoadedAtOnce(log);
  ExpectSameTable(state.SystRecords, loaded.SystRecords);
  EXPECT_GT(update.NewFrames, 0);
}

TEST(LogFollower, ReadsABoundedPieceAndSaysThatMoreRemains) {
  TempDir dir;
  const std::string log = dir.File("pass.txt");
  WriteBytes(log, Syst1 + Syst2 + Mems1);
  LoadState state;
  LogFollower follower(state, log);
  // Exactly the first line's bytes are allowed, so the update stops at its end and reports that
  // more remains.
  FollowUpdate update = follower.Update(Syst1.size());
  EXPECT_TRUE(update.MoreToRead);
  EXPECT_EQ(follower.Offset(), Syst1.size());
  EXPECT_EQ(state.SystCount(), 1);
  update = follower.Update(Unbounded);
  EXPECT_FALSE(update.MoreToRead);
  EXPECT_FALSE(update.Restarted);
  EXPECT_EQ(state.SystCount(), 2);
  EXPECT_EQ(state.MemsCount(), 1);
}

// Each way a log can stop being the file that was read: the next update reads it
// from the start as a new load.
struct RestartCase {
  const char* Name;
  std::function<void(const std::string& log, const std::string& folder)> Change;
};

class FollowRestartTest : public ::testing::TestWithParam<RestartCase> {};

TEST_P(FollowRestartTest, ReadsTheLogAgainFromItsStartAsANewLoad) {
  TempDir dir;
  const std::string log = dir.File("pass.txt");
  WriteBytes(log, Syst1 + Syst2 + Mems1);
  LoadState state;
  LogFollower follower(state, log);
  ASSERT_FALSE(follower.Update(Unbounded).LogFailure);
  const std::uint64_t serial = state.LoadSerial;
  // Overwritten so the banner of the new load can be seen replacing it.
  WriteBytes(state.ReportPath, "report of the frame shown last\r\n");

  GetParam().Change(log, dir.Path().string());
  const FollowUpdate update = follower.Update(Unbounded);
  EXPECT_TRUE(update.Restarted);
  EXPECT_NE(state.LoadSerial, serial);
  EXPECT_EQ(ReadBytes(state.ReportPath), ReportBanner());
  const LoadState loaded = LoadedAtOnce(log);
  ExpectSameTable(state.SystRecords, loaded.SystRecords);
  ExpectSameTable(state.MemsRecords, loaded.MemsRecords);
  // After the restart the follower stands at the end of the changed file.
  EXPECT_EQ(follower.Offset(), std::filesystem::file_size(log));
}

// Each row changes the log so that continuing from the old offset would be wrong: shorter, empty,
// a different file under the same name, rewritten first bytes in a file that grew, or removed and
// written again.
INSTANTIATE_TEST_SUITE_P(
    Changes, FollowRestartTest,
    ::testing::Values(RestartCase{"Shrunk",
                                  [](const std::string& log, const std::string&) { WriteBytes(log, Syst2); }},
                      RestartCase{"TruncatedToNothing",
                                  [](const std::string& log, const std::string&) { WriteBytes(log, ""); }},
                      RestartCase{"ReplacedByRename",
                                  [](const std::string& log, const std::string& folder) {
                                    // Same size and same first bytes: only the inode tells.
                                    WriteBytes(folder + "/next.txt", Syst1 + Syst2 + Mems1 + Syst2);
                                    // The rename puts a file with a new inode under the old name.
                                    std::filesystem::rename(folder + "/next.txt", log);
                                  }},
                      RestartCase{"FirstBytesRewrittenInPlace",
                                  [](const std::string& log, const std::string&) {
                                    // Bytes 5 to 7 become "999", inside the first SYST frame's
                                    // mission time. Syst2 is then appended, so only the first
                                    // bytes show that the file changed.
                                    std::fstream file(log, std::ios::binary | std::ios::in | std::ios::out);
                                    file.seekp(5);
                                    file << "999";  // "SYST 999 ..." and the file as long as before
                                    file.seekp(0, std::ios::end);
                                    file << Syst2;
                                  }},
                      RestartCase{"RemovedAndWrittenAgain",
                                  [](const std::string& log, const std::string&) {
                                    std::filesystem::remove(log);
                                    WriteBytes(log, Mems1 + Mems1 + Mems1 + Syst1);
                                  }}),
    [](const auto& row) { return std::string(row.param.Name); });

// A pass log longer than the first bytes kept: a header of more than 256 bytes, then
// SYST frames from mission time first on.
std::string LongPassLog(int first, int frames) {
  std::string log =
      "# pass 2026-12-13 04:10 UTC, station Zürich, receiver 437.525 MHz" + std::string(240, '.') + "\r\n";
  for (int i = 0; i < frames; ++i) {
    log += FirstValues(SystLineAt(first + i), 12) + "\r\n";
  }
  return log;
}

// Rewrites that keep the log's first bytes and make it longer: the last bytes read no
// longer stand where they were, so the log is read again from its start.
struct RewriteCase {
  const char* Name;
  std::function<void(const std::string& log)> Change;
};
// A row prints as the case it names, in test listings and failure messages.
void PrintTo(const RewriteCase& row, std::ostream* out) {
  *out << row.Name;
}

class FollowRewriteTest : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(FollowRewriteTest, IsReadAgainFromItsStart) {
  TempDir dir;
  const std::string log = dir.File("pass.txt");
  WriteBytes(log, LongPassLog(725, 40));
  LoadState state;
  LogFollower follower(state, log);
  ASSERT_FALSE(follower.Update(Unbounded).LogFailure);
  // All 40 frames are read before the change, so the follower's offset is the old end of the file.
  ASSERT_EQ(state.SystCount(), 40);

  GetParam().Change(log);
  const FollowUpdate update = follower.Update(Unbounded);
  EXPECT_TRUE(update.Restarted);
  const LoadState loaded = LoadedAtOnce(log);
  ExpectSameTable(state.SystRecords, loaded.SystRecords);
  EXPECT_EQ(follower.Offset(), std::filesystem::file_size(log));
}

// Each row keeps the long header and makes the file longer, so neither the size nor the first
// bytes show the change.
INSTANTIATE_TEST_SUITE_P(
    Rows, FollowRewriteTest,
    ::testing::Values(RewriteCase{"TruncatedAndWrittenLonger",
                                  [](const std::string& log) {
                                    // The same file (O_TRUNC keeps the inode), now with other frames after
                                    // the same start.
                                    std::ofstream(log, std::ios::binary | std::ios::trunc)
                                        << LongPassLog(5000, 45);
                                  }},
                      RewriteCase{"RemovedAndWrittenLonger",
                                  [](const std::string& log) {
                                    // ext4 and tmpfs often give the new file the inode just freed.
                                    std::filesystem::remove(log);
                                    WriteBytes(log, LongPassLog(5000, 45));
                                  }},
                      RewriteCase{"LastFrameRewrittenInPlaceThenAppended",
                                  [](const std::string& log) {
                                    // Writes "99" 60 bytes before the end, inside the tail already
                                    // read, then appends a whole new frame line.
                                    std::fstream file(log, std::ios::binary | std::ios::in | std::ios::out);
                                    file.seekp(-60, std::ios::end);
                                    file << "99";
                                    file.seekp(0, std::ios::end);
                                    file << FirstValues(SystLineAt(9999), 12) << "\r\n";
                                  }}),
    [](const auto& row) { return std::string(row.param.Name); });

// Only the last 64 KiB before the read offset are checked: a long log gains its lines at
// the cost of one read of that size per update, however long it grows.
TEST(LogFollower, ARewriteWithinTheLastBytesReadIsSeenInALongLog) {
  TempDir dir;
  const std::string log = dir.File("pass.txt");
  // 5000 frames put the whole log well past the 64 KiB that are checked.
  WriteBytes(log, LongPassLog(725, 5000));  // about 300 KB
  LoadState state;
  LogFollower follower(state, log);
  ASSERT_FALSE(follower.Update(Unbounded).LogFailure);
  {
    std::fstream file(log, std::ios::binary | std::ios::in | std::ios::out);
    // 60 KiB before the end, inside the checked tail, so this one-byte change must force a
    // restart.
    file.seekp(-(60 * 1024), std::ios::end);
    file << "X";
  }
  EXPECT_TRUE(follower.Update(Unbounded).Restarted);
  // LongPassLog(0, 0) is the header alone, so cutting it off leaves exactly one frame line.
  std::ofstream(log, std::ios::binary | std::ios::app)
      << LongPassLog(9000, 1).substr(LongPassLog(0, 0).size());
  // After the restart the follower is at the end again, so the next append is read as one new
  // frame.
  const FollowUpdate appended = follower.Update(Unbounded);
  EXPECT_FALSE(appended.Restarted);
  EXPECT_EQ(appended.NewFrames, 1);
}

TEST(LogFollower, AVanishedLogIsReportedKeepsTheTablesAndResumesWhenItComesBack) {
  TempDir dir;
  const std::string log = dir.File("pass.txt");
  const std::string aside = dir.File("aside.txt");
  WriteBytes(log, Syst1 + Syst2);
  LoadState state;
  LogFollower follower(state, log);
  ASSERT_FALSE(follower.Update(Unbounded).LogFailure);

  // The log is moved aside, not deleted, so its inode survives.
  std::filesystem::rename(log, aside);
  FollowUpdate update = follower.Update(Unbounded);
  // Vanished is reported, and the tables read so far stay as they were.
  EXPECT_TRUE(update.Vanished);
  EXPECT_FALSE(update.TablesChanged());
  EXPECT_EQ(state.SystCount(), 2);

  // The same file comes back, grown: only what it gained is read.
  std::ofstream(aside, std::ios::binary | std::ios::app) << Mems1;
  // The same inode comes back longer, so it is followed from the old offset and not restarted.
  std::filesystem::rename(aside, log);
  update = follower.Update(Unbounded);
  EXPECT_FALSE(update.Vanished);
  EXPECT_FALSE(update.Restarted);
  EXPECT_EQ(update.NewFrames, 1);
  EXPECT_EQ(state.SystCount(), 2);
  EXPECT_EQ(state.MemsCount(), 1);
}

TEST(LogFollower, AFifoInTheLogsPlaceIsAFailureNotABlock) {
  TempDir dir;
  const std::string log = dir.File("pass.txt");
  WriteBytes(log, Syst1);
  LoadState state;
  LogFollower follower(state, log);
  ASSERT_FALSE(follower.Update(Unbounded).LogFailure);
  std::filesystem::remove(log);
  // A FIFO with no writer in the log's place. The update must come back with a failure naming the
  // path, not wait on it.
  ASSERT_EQ(::mkfifo(log.c_str(), 0600), 0);
  const FollowUpdate update = follower.Update(Unbounded);
  ASSERT_TRUE(update.LogFailure);
  EXPECT_EQ(update.LogFailure->Path, log);
  EXPECT_FALSE(update.TablesChanged());
  EXPECT_EQ(state.SystCount(), 1);
}

// Root reads every file, so the case runs in a child that has become nobody; its
// exit code tells what it saw.
TEST(LogFollower, AnUnreadableLogIsAFailureThatChangesNothing) {
  TempDir dir;
  // The folder is opened to everyone so the nobody user can reach the log. If the helper finds
  // that it still cannot, the test is skipped with its reason.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::all);
  if (!testing::NobodyCanEnter(dir.Path())) GTEST_SKIP() << testing::NobodyCannotEnter(dir.Path());
  const std::string log = dir.File("pass.txt");
  WriteBytes(log, Syst1);
  // Owner-only read and write, so a process running as another user cannot open the log.
  std::filesystem::permissions(log, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The group ids are dropped first, because once the user id is given up the process may no
    // longer change its group.
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(10);
    LoadState state;
    // A path set in advance. A failed first update must leave it and the empty tables as they
    // were.
    state.ReportPath = "the report of the load before";
    LogFollower follower(state, log);
    const FollowUpdate update = follower.Update(Unbounded);
    // _exit skips gtest's and the C library's exit handlers in the child. Each code from 11 to 14
    // names the check that failed.
    if (!update.LogFailure) ::_exit(11);
    if (update.LogFailure->Code != std::error_code(EACCES, std::generic_category())) ::_exit(12);
    if (update.TablesChanged() || update.Vanished) ::_exit(13);
    if (state.ReportPath != "the report of the load before" || state.SystCount() != 0) ::_exit(14);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  // The parent can only see the exit code, so the message explains the codes.
  EXPECT_EQ(WEXITSTATUS(status), 0) << "10: could not become nobody; 11..14: see the checks above";
}

TEST(LogFollower, AFolderInTheLogsPlaceIsAFailure) {
  TempDir dir;
  const std::string log = dir.File("pass.txt");
  // A directory under the log's name must be reported as a failure, with the tables left
  // unchanged.
  std::filesystem::create_directory(log);
  LoadState state;
  LogFollower follower(state, log);
  const FollowUpdate update = follower.Update(Unbounded);
  ASSERT_TRUE(update.LogFailure);
  EXPECT_FALSE(update.TablesChanged());
}

}  // namespace
}  // namespace teska
