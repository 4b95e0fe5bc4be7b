// SPDX-License-Identifier: GPL-3.0-or-later
// An archive file of the previous version, laid out as that version wrote it: brought to
// this version by its first writer, read without being written by a reader.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>

#include "archive/frame_reading.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

// The tables the previous version (schema 2) kept: a frame was its kind and its whole text;
// a cut reception kept the length of its copy.
constexpr const char* PreviousTables = R"sql(
PRAGMA application_id = 1414744885;
CREATE TABLE logs(id INTEGER PRIMARY KEY, station TEXT NOT NULL, path BLOB NOT NULL, size INTEGER NOT NULL,
  hash BLOB NOT NULL, read_offset INTEGER NOT NULL, read_lines INTEGER NOT NULL, read_after_cr INTEGER NOT NULL,
  first_import INTEGER NOT NULL, last_import INTEGER NOT NULL, frames_read INTEGER NOT NULL,
  new_frames INTEGER NOT NULL, new_receptions INTEGER NOT NULL);
CREATE TABLE frames(kind INTEGER NOT NULL, time_key REAL NOT NULL, id INTEGER NOT NULL, text BLOB NOT NULL,
  blanks INTEGER NOT NULL, first_reception INTEGER,
  v0 REAL, v1 REAL, v2 REAL, v3 REAL, v4 REAL, v5 REAL, v6 REAL, v7 REAL, v8 REAL, v9 REAL, v10 REAL,
  v11 REAL, v12 REAL, v13 REAL, v14 REAL, v15 REAL, v16 REAL, v17 REAL, v18 REAL, v19 REAL, v20 REAL,
  PRIMARY KEY(kind, time_key, id)) WITHOUT ROWID;
CREATE TABLE receptions(log INTEGER NOT NULL, line INTEGER NOT NULL, frame INTEGER NOT NULL, time INTEGER,
  length INTEGER NOT NULL, PRIMARY KEY(log, line, frame)) WITHOUT ROWID;
CREATE TABLE series_generation(kind INTEGER PRIMARY KEY, generation INTEGER NOT NULL);
INSERT INTO series_generation VALUES(0, 0), (1, 0);
CREATE TABLE series_cache(kind INTEGER NOT NULL, channel INTEGER NOT NULL, generation INTEGER NOT NULL,
  points BLOB NOT NULL, PRIMARY KEY(kind, channel));
PRAGMA user_version = 2;
)sql";

// Nanoseconds of a reception seconds after 2026-12-13 09:00:00.250 UTC.
std::string Nanos(long long seconds) {
  return std::to_string((1'797'152'400LL + seconds) * 1'000'000'000LL + 250'000'000LL);
}

std::string Text(const std::string& line) {
  return "X'" + [&] {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string hex;
    for (const unsigned char c : line) {
      hex += Hex[c >> 4];
      hex += Hex[c & 15];
    }
    return hex;
  }() + "'";
}

// Station alpha heard frame 1 once, which a relative and a rotated log both hold (two rows
// of the previous version), beta heard it too; at mission time 1180 alpha and beta heard two
// different texts, which the previous version kept as two frames.
std::string PreviousArchive(const TempDir& dir) {
  const std::string path = dir.File("old.teska");
  const std::string other = WithValue(Syst(3), 6, "1A41");
  std::string sql = PreviousTables;
  sql +=
      "INSERT INTO logs VALUES(1, 'alpha', CAST('p.txt' AS BLOB), 1, X'00', 1, 4, 0, 1, 1, 3, 3, 3),"
      "(2, 'alpha', CAST('/data/p.txt.1' AS BLOB), 2, X'01', 1, 1, 0, 2, 2, 1, 0, 1),"
      "(3, 'beta', CAST('/data/b.txt' AS BLOB), 3, X'02', 1, 2, 0, 3, 3, 2, 1, 2);";
  sql += "INSERT INTO frames(kind, time_key, id, text, blanks) VALUES(0, 1060, 1, " + Text(Syst(1)) +
         ", 0), (0, 1120, 2, " + Text(Syst(2)) + ", 0), (0, 1180, 3, " + Text(Syst(3)) +
         ", 0), (0, 1180, 4, " + Text(other) + ", 0);";
  const std::string n = std::to_string(Syst(1).size());
  sql += "INSERT INTO receptions VALUES(1, 1, 1, " + Nanos(60) + ", " + n + "), (2, 1, 1, " + Nanos(60) +
         ", " + n + "), (3, 1, 1, " + Nanos(61) + ", " + n + "), (1, 2, 2, " + Nanos(120) + ", " + n +
         "), (1, 3, 3, " + Nanos(180) + ", " + n + "), (3, 2, 4, " + Nanos(181) + ", " + n + ");";
  sqlite3* db = nullptr;
  EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
  return path;
}

TEST(OlderArchive, IsBroughtUpToDateByItsFirstWriterWithDuplicatesFoldedAndConflictsKept) {
  TempDir dir;
  const std::string archive = PreviousArchive(dir);
  {
    const auto store = OpenStore(archive, OpenMode::Write);
    const std::optional<MigrationReport> report = store->Migrated();
    ASSERT_TRUE(report);
    EXPECT_EQ(report->FromVersion, 2);
    EXPECT_EQ(report->FoldedReceptions, 1u);
    EXPECT_EQ(report->Conflicts, 1u);
    EXPECT_EQ(report->PathsAsTyped, 1u);
    EXPECT_EQ(report->Boots, 1u);
  }
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM frames"), 4);
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM receptions"), 5);
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM lines"), 6);
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM logs WHERE as_typed <> 0"), 1);
  EXPECT_EQ(IntegrityCheck(archive), "ok");
  const auto store = OpenStore(archive, OpenMode::Write);
  EXPECT_FALSE(store->Migrated());
  const CheckReport check = archive::CheckArchive(*store);
  EXPECT_TRUE(check.Problems.empty());
  EXPECT_EQ(check.Conflicts, 1u);
  EXPECT_EQ(check.Receptions, 5u);
  // Removing the relative log leaves the reception the rotated log holds too.
  EXPECT_EQ(RemoveLogs(*store, {"p.txt", "alpha"}).Logs.size(), 1u);
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM receptions"), 3);
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM frames"), 2);
}

TEST(OlderArchive, IsReadWithoutBeingWritten) {
  TempDir dir;
  const std::string archive = PreviousArchive(dir);
  const std::string before = ReadBytes(archive);
  std::size_t frames = 0;
  {
    const auto store = OpenStore(archive, OpenMode::Read);
    const Transaction reading = store->BeginRead();
    archive::ForEachFrame(*store, {}, [&](const StoredFrame&) { ++frames; });
  }
  EXPECT_EQ(frames, 4u);
  EXPECT_EQ(ReadBytes(archive), before);
  EXPECT_EQ(Scalar(archive, "PRAGMA user_version"), 2);
}

}  // namespace
}  // namespace teska::testing
