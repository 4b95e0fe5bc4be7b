// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/sqlite/sqlite_schema.h"

#include <cstdint>
#include <iterator>
#include <string>

namespace teska::archive::sqlite {
namespace {

// "TSK5": marks the file as ours, so another program's database is never taken for one.
constexpr int ApplicationId = 0x54534B35;

// Steps from one schema version to the next, each run in the one transaction that
// brings an archive up to date. Entry n turns version n into n + 1.
const char* const Migrations[] = {
    R"sql(
CREATE TABLE logs(
  id INTEGER PRIMARY KEY,
  station TEXT NOT NULL,
  path BLOB NOT NULL,
  size INTEGER NOT NULL,
  hash BLOB NOT NULL,
  read_offset INTEGER NOT NULL,
  read_lines INTEGER NOT NULL,
  read_after_cr INTEGER NOT NULL,
  first_import INTEGER NOT NULL,
  last_import INTEGER NOT NULL,
  frames_read INTEGER NOT NULL,
  new_frames INTEGER NOT NULL,
  new_receptions INTEGER NOT NULL);
CREATE INDEX logs_by_path ON logs(station, path);
CREATE INDEX logs_by_content ON logs(station, size, hash);
-- Clustered on kind and mission time: a channel over the whole mission, and the
-- export, read the table in order. A frame without a mission time has time_key
-- +infinity, so it comes last.
CREATE TABLE frames(
  kind INTEGER NOT NULL,
  time_key REAL NOT NULL,
  id INTEGER NOT NULL,
  text BLOB NOT NULL,
  blanks INTEGER NOT NULL,
  first_reception INTEGER,
  v0 REAL, v1 REAL, v2 REAL, v3 REAL, v4 REAL, v5 REAL, v6 REAL, v7 REAL, v8 REAL, v9 REAL, v10 REAL,
  v11 REAL, v12 REAL, v13 REAL, v14 REAL, v15 REAL, v16 REAL, v17 REAL, v18 REAL, v19 REAL, v20 REAL,
  PRIMARY KEY(kind, time_key, id)) WITHOUT ROWID;
CREATE UNIQUE INDEX frames_by_id ON frames(id);
CREATE INDEX frames_untimed ON frames(kind, text) WHERE time_key > 1e308;
CREATE TABLE receptions(
  log INTEGER NOT NULL,
  line INTEGER NOT NULL,
  frame INTEGER NOT NULL,
  time INTEGER,
  length INTEGER NOT NULL,
  PRIMARY KEY(log, line, frame)) WITHOUT ROWID;
CREATE INDEX receptions_by_frame ON receptions(frame);
-- A channel over the whole mission, packed, so that a chart need not read every frame:
-- channel -1 holds each kind's mission times and earliest receptions, channel n the values
-- of value n. A row is current while its generation is its kind's: every change to a
-- kind's frames counts the kind's generation up.
CREATE TABLE series_generation(kind INTEGER PRIMARY KEY, generation INTEGER NOT NULL);
INSERT INTO series_generation VALUES(0, 0), (1, 0);
CREATE TABLE series_cache(
  kind INTEGER NOT NULL,
  channel INTEGER NOT NULL,
  generation INTEGER NOT NULL,
  points BLOB NOT NULL,
  PRIMARY KEY(kind, channel)) WITHOUT ROWID;
)sql",
    R"sql(
-- The series cache gets row ids, so that a chart reads a kept channel where it lies, piece
-- by piece, instead of as one value copied whole. Its rows are only a copy of the frames:
-- they are dropped here and kept again by the next reader.
DROP TABLE series_cache;
CREATE TABLE series_cache(
  kind INTEGER NOT NULL,
  channel INTEGER NOT NULL,
  generation INTEGER NOT NULL,
  points BLOB NOT NULL,
  PRIMARY KEY(kind, channel));
)sql",
};
static_assert(std::size(Migrations) == FileSchemaVersion);

}  // namespace

SchemaStep PlanSchema(const Database& db, OpenMode mode) {
  const std::int64_t application = PragmaValue(db, "PRAGMA application_id");
  const std::int64_t version = PragmaValue(db, "PRAGMA user_version");
  const std::int64_t tables = PragmaValue(db, "SELECT COUNT(*) FROM sqlite_schema");
  const bool empty = application == 0 && version == 0 && tables == 0;
  if (!empty && application != ApplicationId) {
    throw ArchiveFailure(db.Name(), ArchiveError::NotAnArchive, "another program's database");
  }
  if (version > FileSchemaVersion) {
    throw ArchiveFailure(db.Name(), ArchiveError::NewerVersion,
                         "schema version " + std::to_string(version) + ", this program knows up to " +
                             std::to_string(FileSchemaVersion));
  }
  if (version == FileSchemaVersion) return SchemaStep::None;
  // Version 1 differs only in its series cache, which a reader then leaves aside.
  if (mode == OpenMode::Read && version == 1 && application == ApplicationId) {
    return SchemaStep::ReadWithoutSeriesCache;
  }
  if (mode == OpenMode::Read) {
    throw ArchiveFailure(db.Name(), empty ? ArchiveError::NotAnArchive : ArchiveError::ReadOnly,
                         empty ? "an empty file" : "needs an update that a reader cannot make");
  }
  return empty ? SchemaStep::Create : SchemaStep::Update;
}

void UpdateSchema(const Database& db) {
  const std::int64_t current = PragmaValue(db, "PRAGMA user_version");
  for (std::int64_t step = current; step < FileSchemaVersion; ++step) db.Execute(Migrations[step]);
  db.Execute(("PRAGMA application_id = " + std::to_string(ApplicationId)).c_str());
  db.Execute(("PRAGMA user_version = " + std::to_string(FileSchemaVersion)).c_str());
}

bool IsArchiveHeader(std::string_view firstBytes) {
  // The file format: a 16-byte magic string, and the application id at offset 68, big-endian.
  constexpr std::string_view Magic("SQLite format 3\0", 16);
  constexpr std::size_t IdOffset = 68;
  if (firstBytes.size() < 100 || !firstBytes.starts_with(Magic)) return false;
  std::uint32_t id = 0;
  for (std::size_t i = IdOffset; i < IdOffset + 4; ++i)
    id = id << 8 | static_cast<unsigned char>(firstBytes[i]);
  return id == static_cast<std::uint32_t>(ApplicationId);
}

void ApplyConnectionSettings(const Database& db, OpenMode mode) {
  if (mode != OpenMode::Read) {
    // Readers never wait for an import and never see half of one.
    db.Execute("PRAGMA journal_mode = WAL");
    // The log and its shared index stay beside the file when the last writer closes it (the
    // log emptied): a reader that may not write the folder (another user, or one on a
    // read-only mount) reads the archive through them, and without them could not read it.
    int keep = 1;
    sqlite3_file_control(db.Get(), "main", SQLITE_FCNTL_PERSIST_WAL, &keep);
    // The log a large import leaves is cut back to this once its frames are in the file.
    db.Execute("PRAGMA journal_size_limit = 67108864");
  }
  // A committed import is on the disk, its sync included.
  db.Execute("PRAGMA synchronous = FULL");
  if (db.Settings().Lean) {
    db.Execute("PRAGMA cache_size = -4096");
    db.Execute("PRAGMA mmap_size = 0");
  } else {
    db.Execute("PRAGMA cache_size = -65536");
    db.Execute("PRAGMA mmap_size = 1073741824");
  }
  db.Execute("PRAGMA temp_store = MEMORY");
}

}  // namespace teska::archive::sqlite
