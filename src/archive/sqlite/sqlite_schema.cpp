// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/sqlite/sqlite_schema.h"

#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>

namespace teska::archive::sqlite {
namespace {

// "TSK5": marks the file as ours, so another program's database is never taken for one.
constexpr int ApplicationId = 0x54534B35;

// The tables of this version. Values are kept in columns without a type, so that a value is
// kept as decoded: a REAL column would keep -0.0 as the integer 0.
constexpr const char* Tables = R"sql(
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
  new_receptions INTEGER NOT NULL,
  rewritten INTEGER NOT NULL,
  as_typed INTEGER NOT NULL,
  timeless_boot INTEGER NOT NULL,
  timeless_last);
-- A log is a station's file: one row per station and path.
CREATE UNIQUE INDEX log_paths ON logs(path, station);
CREATE INDEX log_contents ON logs(station, size, hash);
CREATE TABLE stations(
  id INTEGER PRIMARY KEY,
  name TEXT NOT NULL UNIQUE,
  current INTEGER NOT NULL,
  first_member INTEGER,
  last_member INTEGER);
CREATE TABLE boots(
  id INTEGER PRIMARY KEY,
  name BLOB NOT NULL,
  t0 INTEGER,
  opened_t0 INTEGER,
  first_member INTEGER,
  last_member INTEGER,
  target INTEGER NOT NULL,
  by_hand INTEGER NOT NULL,
  timeless INTEGER NOT NULL,
  split_from INTEGER NOT NULL,
  split_at INTEGER,
  opened_station BLOB NOT NULL,
  opened_log BLOB NOT NULL,
  position INTEGER NOT NULL);
-- Clustered on kind, boot and mission time: a channel over the whole mission, and the
-- export, read the table in order. A frame without a mission time has boot 0.
CREATE TABLE frames(
  kind INTEGER NOT NULL,
  boot INTEGER NOT NULL,
  time_key REAL NOT NULL,
  id INTEGER NOT NULL,
  first_reception INTEGER,
  marks INTEGER NOT NULL,
  v0, v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15, v16, v17, v18, v19, v20,
  PRIMARY KEY(kind, boot, time_key, id)) WITHOUT ROWID;
CREATE UNIQUE INDEX frame_ids ON frames(id);
CREATE TABLE copies(
  id INTEGER PRIMARY KEY,
  frame INTEGER NOT NULL,
  text BLOB NOT NULL,
  blanks INTEGER NOT NULL,
  untimed INTEGER NOT NULL);
CREATE INDEX copy_frames ON copies(frame);
CREATE INDEX copy_untimed_texts ON copies(text) WHERE untimed = 1;
CREATE TABLE receptions(
  id INTEGER PRIMARY KEY,
  copy INTEGER NOT NULL,
  station INTEGER NOT NULL,
  time INTEGER,
  cluster INTEGER NOT NULL,
  role INTEGER NOT NULL,
  offset_ns INTEGER,
  running_t0 INTEGER);
CREATE INDEX reception_copies ON receptions(copy, station, time);
CREATE INDEX reception_times ON receptions(time) WHERE time IS NOT NULL;
CREATE INDEX reception_runs ON receptions(cluster) WHERE time IS NULL;
CREATE TABLE lines(
  log INTEGER NOT NULL,
  line INTEGER NOT NULL,
  reception INTEGER NOT NULL,
  PRIMARY KEY(log, line, reception)) WITHOUT ROWID;
CREATE INDEX line_receptions ON lines(reception);
-- A channel over the whole mission, packed, so that a chart need not read every frame:
-- channel -1 holds each kind's timeline, channel n the values of value n. A row is current
-- while its generation is its kind's: every change to a kind's frames counts it up.
CREATE TABLE series_generation(kind INTEGER PRIMARY KEY, generation INTEGER NOT NULL);
INSERT INTO series_generation VALUES(0, 0), (1, 0);
CREATE TABLE series_cache(
  kind INTEGER NOT NULL,
  channel INTEGER NOT NULL,
  generation INTEGER NOT NULL,
  points BLOB NOT NULL,
  PRIMARY KEY(kind, channel));
)sql";

// The tables of forwarding, added to an archive of version 3 as they stand. A queue entry is
// kept once per reception, ever: a reception is queued once.
constexpr const char* ForwardingTables = R"sql(
CREATE TABLE forward_settings(
  station INTEGER PRIMARY KEY,
  server BLOB NOT NULL,
  norad INTEGER NOT NULL,
  callsign BLOB NOT NULL,
  latitude REAL NOT NULL,
  longitude REAL NOT NULL,
  token_file BLOB NOT NULL,
  enabled INTEGER NOT NULL,
  enabled_since INTEGER,
  queue_after INTEGER NOT NULL);
CREATE TABLE forward_queue(
  reception INTEGER PRIMARY KEY,
  station INTEGER NOT NULL,
  received INTEGER NOT NULL,
  state INTEGER NOT NULL,
  attempts INTEGER NOT NULL,
  failures INTEGER NOT NULL,
  next_attempt INTEGER NOT NULL,
  in_flight INTEGER NOT NULL,
  last_status INTEGER,
  last_answer BLOB NOT NULL,
  answered_at INTEGER,
  queued_at INTEGER NOT NULL);
CREATE INDEX forward_queue_order ON forward_queue(station, state, received, reception);
CREATE TABLE forward_leases(
  station INTEGER PRIMARY KEY,
  holder BLOB NOT NULL,
  expires INTEGER NOT NULL);
)sql";

// The version before this one differs only by the tables of forwarding.
constexpr int VersionWithoutForwarding = 3;

// The tables of the older versions, renamed to be read while this version's are filled.
constexpr const char* RenameOld = R"sql(
DROP TABLE IF EXISTS series_cache;
DROP TABLE IF EXISTS series_generation;
ALTER TABLE logs RENAME TO old_logs;
ALTER TABLE frames RENAME TO old_frames;
ALTER TABLE receptions RENAME TO old_receptions;
)sql";

LogRow OldLog(const Statement& s) {
  LogRow log;
  log.Id = s.Int(0);
  log.Station = std::string(s.Blob(1));
  log.Path = std::string(s.Blob(2));
  log.Size = static_cast<std::uint64_t>(s.Int(3));
  const std::string_view hash = s.Blob(4);
  std::memcpy(log.Hash.data(), hash.data(), std::min(hash.size(), log.Hash.size()));
  log.Read = {static_cast<std::uint64_t>(s.Int(5)), static_cast<std::uint64_t>(s.Int(6)), s.Int(7) != 0};
  log.FirstImport = s.Int(8);
  log.LastImport = s.Int(9);
  log.FramesRead = static_cast<std::uint64_t>(s.Int(10));
  log.NewFrames = static_cast<std::uint64_t>(s.Int(11));
  log.NewReceptions = static_cast<std::uint64_t>(s.Int(12));
  return log;
}

}  // namespace

int SchemaVersion(const Database& db) {
  return static_cast<int>(PragmaValue(db, "PRAGMA user_version"));
}

SchemaStep PlanSchema(const Database& db, OpenMode mode) {
  // One statement, so one snapshot: another program creating the archive meanwhile is seen
  // wholly or not at all, never as tables without the mark that they are an archive's.
  Statement header(db,
                   "SELECT (SELECT application_id FROM pragma_application_id), "
                   "(SELECT user_version FROM pragma_user_version), (SELECT COUNT(*) FROM sqlite_schema)");
  if (!header.Step()) throw ArchiveFailure(db.Name(), ArchiveError::NotAnArchive, "no schema to read");
  const std::int64_t application = header.Int(0);
  const std::int64_t version = header.Int(1);
  const std::int64_t tables = header.Int(2);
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
  if (version == VersionWithoutForwarding)
    return mode == OpenMode::Read ? SchemaStep::WithoutForwarding : SchemaStep::AddForwarding;
  if (empty) {
    if (mode == OpenMode::Read) throw ArchiveFailure(db.Name(), ArchiveError::NotAnArchive, "an empty file");
    return SchemaStep::Create;
  }
  return mode == OpenMode::Read ? SchemaStep::ReadThrough : SchemaStep::Update;
}

void CreateTables(const Database& db, bool keepOld) {
  if (keepOld) db.Execute(RenameOld);
  db.Execute(Tables);
  db.Execute(ForwardingTables);
}

void AddForwardingTables(const Database& db) {
  if (SchemaVersion(db) == VersionWithoutForwarding) db.Execute(ForwardingTables);
}

void DropOld(const Database& db) {
  db.Execute("DROP TABLE old_receptions; DROP TABLE old_frames; DROP TABLE old_logs;");
}

void MarkCurrent(const Database& db) {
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

std::vector<LogRow> OldFileArchive::Logs() {
  Statement s(db_,
              "SELECT id, station, path, size, hash, read_offset, read_lines, read_after_cr, first_import, "
              "last_import, frames_read, new_frames, new_receptions FROM " +
                  prefix_ + "logs ORDER BY id");
  std::vector<LogRow> logs;
  while (s.Step()) logs.push_back(OldLog(s));
  return logs;
}

// Each reception with its frame's text as far as that reception had it: an older version
// kept one text per frame, the longest copy's, and each cut copy's length.
void OldFileArchive::ForEachReception(const std::function<void(const OldReception&)>& visit) {
  const std::string frames = prefix_ + "frames";
  const std::string receptions = prefix_ + "receptions";
  Statement s(db_,
              "SELECT r.log, r.line, r.time, r.length, f.kind, f.text, f.blanks, "
              "(SELECT MIN(x.length) FROM " +
                  receptions + " x WHERE x.frame = f.id) FROM " + receptions + " r JOIN " + frames +
                  " f ON f.id = r.frame ORDER BY r.time IS NULL, r.time, r.log, r.line, f.kind");
  OldReception r;
  while (s.Step()) {
    r.Log = s.Int(0);
    r.Line = static_cast<std::uint64_t>(s.Int(1));
    r.Time = s.OptionalInt(2);
    const auto length = static_cast<std::size_t>(s.Int(3));
    r.Kind = KindAtIndex(s.Int(4));
    const std::string_view text = s.Blob(5);
    r.Text.assign(text.substr(0, std::min(length, text.size())));
    r.Blanks = length >= text.size() ? static_cast<int>(s.Int(6)) : 0;
    r.Completed = length >= text.size() && static_cast<std::size_t>(s.Int(7)) < text.size();
    visit(r);
  }
}

}  // namespace teska::archive::sqlite
