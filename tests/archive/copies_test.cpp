// SPDX-License-Identifier: GPL-3.0-or-later
// Copies of one frame from several stations, files that are no receiver's log, and the
// satellite's reboots, over real archives: what the archive keeps, whatever the order of
// the imports.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "archive/frame_reading.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

struct Copy {
  std::string Station;
  std::string Line;
};

// What the archive holds at one mission time: its frames' values of one channel (absent as
// nothing), sorted, and how many conflicts it tells.
struct Outcome {
  std::vector<std::string> Values;
  std::size_t Conflicts = 0;
  std::uint64_t CheckedConflicts = 0;
  bool operator==(const Outcome&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Outcome& o) {
  out << "values {";
  for (const std::string& v : o.Values) out << " " << v;
  return out << " }, " << o.Conflicts << " conflicts listed, " << o.CheckedConflicts << " checked";
}

std::string ValueOf(const TelemetryRecord& record, int index) {
  const auto i = static_cast<std::size_t>(index);
  return record.Has(i) ? std::to_string(record.Value[i]) : "absent";
}

// The value at index that line decodes to.
std::string DecodedValue(const std::string& line, int index) {
  TelemetryRecord record;
  DecodeFrame(line.starts_with("MEMS") ? FrameKind::Mems : FrameKind::Syst, line, record);
  return ValueOf(record, index);
}

// Each copy from a log of its own, in the order given, into a fresh archive.
Outcome ImportCopies(const std::vector<Copy>& copies, int index) {
  FrameQuery query;
  query.Kind = copies.front().Line.starts_with("MEMS") ? FrameKind::Mems : FrameKind::Syst;
  TempDir dir;
  const std::string archive = NewArchive(dir);
  const auto store = OpenStore(archive);
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const std::string log = dir.File("log" + std::to_string(i) + ".txt");
    WriteBytes(log, Stamp(static_cast<long long>(60 + i)) + copies[i].Line + "\r\n");
    Import(*store, log, copies[i].Station);
  }
  Outcome outcome;
  {
    const Transaction reading = store->BeginRead();
    archive::ForEachFrame(*store, query, [&](const StoredFrame& frame) {
      outcome.Values.push_back(ValueOf(frame.Record, index));
    });
    outcome.Conflicts = archive::ReadConflicts(*store).size();
  }
  outcome.CheckedConflicts = archive::CheckArchive(*store).Conflicts;
  std::sort(outcome.Values.begin(), outcome.Values.end());
  EXPECT_EQ(IntegrityCheck(archive), "ok");
  return outcome;
}

const std::string SystA = Syst(1);
const std::string MemsA = Mems(1);
constexpr int LastMemsValue = 19;
constexpr int SystHexValue = 6;  // a hex field: "01F4", Light Sensor 1

struct CopiesCase {
  const char* Name;
  std::vector<Copy> Copies;
  int Index;                          // the channel value looked at
  std::vector<std::string> Expected;  // each frame's value of it
  std::size_t Conflicts;
};

class Copies : public ::testing::TestWithParam<CopiesCase> {};

// The same copies give the same frames and conflicts in whatever order they came in.
TEST_P(Copies, MakeTheSameFramesInEitherOrder) {
  const CopiesCase& c = GetParam();
  std::vector<std::string> expected = c.Expected;
  std::sort(expected.begin(), expected.end());
  const Outcome want{expected, c.Conflicts, c.Conflicts};
  EXPECT_EQ(ImportCopies(c.Copies, c.Index), want) << "in the order given";
  std::vector<Copy> reversed(c.Copies.rbegin(), c.Copies.rend());
  EXPECT_EQ(ImportCopies(reversed, c.Index), want) << "in the reverse order";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Copies,
    ::testing::Values(
        // A stray digit makes another value that both copies carry: both kept, never merged.
        CopiesCase{"AStrayDigitAtTheEndIsAConflict",
                   {{"alpha", MemsA}, {"beta", MemsA + "3"}},
                   LastMemsValue,
                   {DecodedValue(MemsA, LastMemsValue), DecodedValue(MemsA + "3", LastMemsValue)},
                   1},
        // A stray character that leaves no number: the noisy copy carries no value there.
        CopiesCase{"AStrayCharacterThatSpoilsTheLastValueReplacesNothing",
                   {{"alpha", MemsA}, {"beta", MemsA + "#"}},
                   LastMemsValue,
                   {DecodedValue(MemsA, LastMemsValue)},
                   0},
        CopiesCase{"ADamagedHexFieldIsTheSameFrame",
                   {{"alpha", SystA}, {"beta", WithValue(SystA, SystHexValue, "ZZZZ")}},
                   SystHexValue,
                   {DecodedValue(SystA, SystHexValue)},
                   0},
        CopiesCase{"ADamagedCopyAloneCarriesNoValueThere",
                   {{"beta", WithValue(SystA, SystHexValue, "ZZZZ")}},
                   SystHexValue,
                   {"absent"},
                   0},
        CopiesCase{"ACutCopyIsCompletedByTheWholeOne",
                   {{"alpha", FirstValues(MemsA, 12)}, {"beta", MemsA}},
                   LastMemsValue,
                   {DecodedValue(MemsA, LastMemsValue)},
                   0},
        CopiesCase{"CopiesThatDifferInAMiddleValueConflict",
                   {{"alpha", SystA}, {"beta", WithValue(SystA, SystHexValue, "1A41")}},
                   SystHexValue,
                   {DecodedValue(SystA, SystHexValue),
                    DecodedValue(WithValue(SystA, SystHexValue, "1A41"), SystHexValue)},
                   1},
        // The damaged copy agrees with both whole ones; they disagree with each other.
        CopiesCase{"ADamagedCopyBesideAConflict",
                   {{"alpha", SystA},
                    {"gamma", WithValue(SystA, SystHexValue, "ZZZZ")},
                    {"beta", WithValue(SystA, SystHexValue, "1A41")}},
                   SystHexValue,
                   {DecodedValue(SystA, SystHexValue),
                    DecodedValue(WithValue(SystA, SystHexValue, "1A41"), SystHexValue)},
                   1},
        CopiesCase{"OneStationsTwoEqualCopiesAreOneFrame",
                   {{"alpha", SystA}, {"alpha", SystA}},
                   SystHexValue,
                   {DecodedValue(SystA, SystHexValue)},
                   0}),
    [](const auto& row) { return std::string(row.param.Name); });

// What an import of bytes does: refused as no receiver's log, or how many frames it added.
struct BinaryCase {
  const char* Name;
  std::string Bytes;
  bool Refused;
  std::int64_t Frames = 0;
};

std::string Lines(std::size_t bytes) {
  std::string text;
  while (text.size() < bytes) text += "RX 437.525 MHz RSSI -117.8 dBm SNR 6.2 dB\r\n";
  return text;
}

class NotALog : public ::testing::TestWithParam<BinaryCase> {};

TEST_P(NotALog, IsRefusedNamedAndAddsNothing) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  const auto store = OpenStore(archive);
  WriteBytes(dir.File("log"), GetParam().Bytes);
  ImportOptions options;
  options.Station = "alpha";
  const ImportOutcome outcome = ImportLog(*store, dir.File("log"), options);
  if (GetParam().Refused) {
    ASSERT_TRUE(outcome.LogFailure);
    EXPECT_NE(outcome.LogFailure->Message().find("not a receiver's log: binary data"), std::string::npos)
        << outcome.LogFailure->Message();
    EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM frames"), 0);
    EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM logs"), 0);
  } else {
    ASSERT_FALSE(outcome.LogFailure) << outcome.LogFailure->Message();
    EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM frames"), GetParam().Frames);
  }
}

const std::string Frame = Syst(1) + "\r\n";

// A log with a NUL byte at offset.
std::string NulAt(std::size_t offset) {
  std::string text = Frame + Lines(offset);
  text.resize(offset);
  return text + '\0' + "\r\n";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotALog,
    ::testing::Values(
        BinaryCase{"AnSqliteFile", std::string("SQLite format 3\0", 16) + Frame, true},
        BinaryCase{"AWriteAheadLog", std::string("\x37\x7f\x06\x82", 4) + Frame, true},
        BinaryCase{"AWriteAheadLogOfTheOtherByteOrder", std::string("\x37\x7f\x06\x83", 4) + Frame, true},
        BinaryCase{"ARollbackJournal", std::string("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7", 8) + Frame, true},
        BinaryCase{"ANulAmongTheFirstLines", Frame + std::string(1, '\0') + Frame, true},
        BinaryCase{"ANulJustInsideTheFirst4KiB", NulAt(4095), true},
        BinaryCase{"ANulJustAfterTheFirst4KiB", NulAt(4096), false, 1},
        // A log regrown after copy-and-truncate starts with a run of NULs.
        BinaryCase{"ALeadingRunOfNuls", std::string(10000, '\0') + Frame, false, 1},
        BinaryCase{"ANulAfterALeadingRun", std::string(100, '\0') + Frame + '\0' + Frame, true},
        // The 4 KiB are counted from the end of the leading run.
        BinaryCase{"ANulInsideThe4KiBAfterALeadingRun", std::string(1000, '\0') + NulAt(4095), true},
        BinaryCase{"ANulJustBeyondThe4KiBAfterALeadingRun", std::string(1000, '\0') + NulAt(4096), false, 1},
        BinaryCase{"AnEmptyLog", "", false}),
    [](const auto& row) { return std::string(row.param.Name); });

// A real SQLite database and the write-ahead log it is writing, both holding frame texts.
TEST(NotALog, NeitherARealDatabaseNorItsWriteAheadLogAddAnything) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(dir.File("other.db").c_str(), &db), SQLITE_OK);
  const std::string sql = "PRAGMA journal_mode = WAL; CREATE TABLE t(x); INSERT INTO t VALUES('" + Syst(1) +
                          "\n" + Syst(2) + "\n');";
  ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
  const auto store = OpenStore(archive);
  for (const char* name : {"other.db", "other.db-wal"}) {
    ImportOptions options;
    options.Station = "alpha";
    const ImportOutcome outcome = ImportLog(*store, dir.File(name), options);
    ASSERT_TRUE(outcome.LogFailure) << name;
    EXPECT_NE(outcome.LogFailure->Message().find("binary data"), std::string::npos) << name;
  }
  sqlite3_close(db);
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM frames"), 0);
}

// A boot's frames: SYST frames at mission times first, first + 60, ..., received days days
// after the first boot's frames at the same mission times would have been.
std::string BootLog(long long first, int frames, long long days) {
  std::string log;
  for (int i = 0; i < frames; ++i) {
    const long long missionTime = first + 60LL * i;
    log += Stamp(missionTime - 1000 + days * 86400) + "DATA " + SystLineAt(missionTime) + "\r\n";
  }
  return log;
}

struct Boots {
  std::vector<std::string> T0s;
  std::int64_t Frames = 0;
  bool operator==(const Boots&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Boots& b) {
  out << b.Frames << " frames, T0s";
  for (const std::string& t : b.T0s) out << " " << t;
  return out;
}

Boots ImportBoots(const std::vector<std::pair<std::string, std::string>>& logs) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  const auto store = OpenStore(archive);
  for (const auto& [station, bytes] : logs) {
    const std::string log = dir.File(station + std::to_string(bytes.size()) + ".txt");
    WriteBytes(log, bytes);
    Import(*store, log, station);
  }
  Boots boots;
  {
    const Transaction reading = store->BeginRead();
    for (const BootRow& boot : store->BootRows()) boots.T0s.push_back(boot.T0 ? FormatUtc(*boot.T0) : "none");
  }
  std::sort(boots.T0s.begin(), boots.T0s.end());
  boots.Frames = Scalar(archive, "SELECT COUNT(*) FROM frames");
  return boots;
}

// After a reboot mission time counts from 0 again: the second boot's frames, some with the
// very texts of the first boot's, are frames of their own, and the same logs in any order
// give the same boots.
TEST(Reboot, OpensASecondBootWhoseFramesNeverMergeWithTheFirstsInAnyOrder) {
  const std::string first = BootLog(1000, 5, 0);
  const std::string second = BootLog(1000, 5, 2);  // the same texts, two days later
  // Mission times 60 to 1200, and 1000 to 1120 again: with the second, 25 frames of boot 2.
  const std::string third = BootLog(60, 20, 2) + BootLog(1000, 3, 2);
  const Boots expected{{"2026-12-13T08:43:20.250Z", "2026-12-15T08:43:20.250Z"}, 5 + 25};
  EXPECT_EQ(ImportBoots({{"alpha", first}, {"beta", second}, {"gamma", third}}), expected);
  EXPECT_EQ(ImportBoots({{"gamma", third}, {"beta", second}, {"alpha", first}}), expected);
  EXPECT_EQ(ImportBoots({{"beta", second}, {"alpha", first}, {"gamma", third}}), expected);
}

// A mission time of 1E308 is one frame however often it comes, and a value decoded as -0.0
// stays -0.0: a second decoding finds nothing to change.
TEST(Numbers, AnEnormousMissionTimeIsStoredOnceAndANegativeZeroKeepsItsSign) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  const auto store = OpenStore(archive);
  const std::string enormous = "SYST 1E308 2 14 60";
  const std::string negativeZero = WithValue(MemsA, 2, "-0.0");
  for (const char* station : {"alpha", "beta", "gamma"}) {
    const std::string log = dir.File(std::string(station) + ".txt");
    WriteBytes(log, Stamp(60) + enormous + "\r\n" + Stamp(61) + negativeZero + "\r\n");
    Import(*store, log, station);
  }
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM frames"), 2);
  EXPECT_EQ(RedecodeFrames(*store, nullptr).FramesChanged, 0u);
  FrameQuery mems;
  mems.Kind = FrameKind::Mems;
  std::vector<StoredFrame> frames;
  {
    const Transaction reading = store->BeginRead();
    archive::ForEachFrame(*store, mems, [&](const StoredFrame& frame) { frames.push_back(frame); });
  }
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_TRUE(frames[0].Record.Has(2));
  EXPECT_TRUE(std::signbit(frames[0].Record.Value[2]));
}

}  // namespace
}  // namespace teska::testing
