// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/sqlite_store.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <thread>
#include <utility>
#include <vector>

#include "archive/archive_error.h"
#include "archive/copy_filing.h"
#include "archive/stored_rows.h"

namespace teska::archive {
namespace {

using stored::FrameColumns;
using stored::KindNumber;
using stored::KindOf;
using stored::LogColumns;
using stored::NoTime;
using stored::TimeKeyOf;

// "TSK5": marks the file as ours, so another program's database is never taken for one.
constexpr int ApplicationId = 0x54534B35;
constexpr int ValueColumns = ValueCount;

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

ArchiveError ErrorOfCode(int code, int systemErrno) {
  switch (code & 0xff) {
    case SQLITE_NOTADB:
      return ArchiveError::NotAnArchive;
    case SQLITE_CORRUPT:
      return ArchiveError::Corrupt;
    case SQLITE_READONLY:
    case SQLITE_PERM:
      return ArchiveError::ReadOnly;
    case SQLITE_FULL:
      return ArchiveError::DiskFull;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      return ArchiveError::Busy;
    case SQLITE_INTERRUPT:
      return ArchiveError::Interrupted;
    case SQLITE_CANTOPEN:
      return ArchiveError::CannotOpen;
    case SQLITE_IOERR:
      if (systemErrno == ENOSPC || systemErrno == EFBIG || systemErrno == EDQUOT)
        return ArchiveError::DiskFull;
      if (systemErrno == EROFS || systemErrno == EACCES || systemErrno == EPERM)
        return ArchiveError::ReadOnly;
      return ArchiveError::Failed;
    default:
      return ArchiveError::Failed;
  }
}

// The errno of the last failed read or write of the database file or its WAL: for a
// failed write SQLite keeps it per file, where a later call cannot overwrite it.
int LastFileErrno(sqlite3* db) {
  int error = 0;
  sqlite3_file_control(db, "main", SQLITE_FCNTL_LAST_ERRNO, &error);
  if (error != 0) return error;
  sqlite3_file* journal = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) == SQLITE_OK &&
      journal != nullptr && journal->pMethods != nullptr) {
    journal->pMethods->xFileControl(journal, SQLITE_FCNTL_LAST_ERRNO, &error);
  }
  return error;
}

class Database {
 public:
  Database(std::string name, const StoreSettings& settings) : name_(std::move(name)), settings_(settings) {}
  ~Database() { sqlite3_close_v2(db_); }
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3*& Handle() { return db_; }
  sqlite3* Get() const { return db_; }
  const std::string& Name() const { return name_; }
  const StoreSettings& Settings() const { return settings_; }

  // While set, a busy database fails at once instead of being waited for.
  bool NoWait = false;

  [[noreturn]] void Fail(int code) const { Fail(code, db_ != nullptr ? sqlite3_system_errno(db_) : 0); }

  // systemErrno: taken as the failing call returned, before any later call replaces it.
  [[noreturn]] void Fail(int code, int systemErrno) const {
    if (systemErrno == 0 && db_ != nullptr && (code & 0xff) == SQLITE_IOERR) systemErrno = LastFileErrno(db_);
    std::string detail = db_ != nullptr ? sqlite3_errmsg(db_) : sqlite3_errstr(code);
    if (systemErrno != 0) detail += ": " + std::string(std::strerror(systemErrno));
    throw ArchiveFailure(name_, ErrorOfCode(code, systemErrno), detail);
  }

  void Check(int code) const {
    if (code != SQLITE_OK && code != SQLITE_DONE && code != SQLITE_ROW) Fail(code);
  }

  void Execute(const char* sql) const { Check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

 private:
  std::string name_;
  StoreSettings settings_;
  sqlite3* db_ = nullptr;
};

// A prepared statement; every value goes in as a bound parameter.
class Statement {
 public:
  Statement(const Database& db, std::string_view sql) : db_(db) {
    db_.Check(sqlite3_prepare_v3(db.Get(), sql.data(), static_cast<int>(sql.size()),
                                 SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& Bind(int i, std::int64_t value) {
    db_.Check(sqlite3_bind_int64(stmt_, i, value));
    return *this;
  }
  Statement& Bind(int i, double value) {
    db_.Check(sqlite3_bind_double(stmt_, i, value));
    return *this;
  }
  Statement& BindBlob(int i, std::string_view bytes) {
    // An empty blob is still a blob, never NULL: hand SQLite a valid pointer.
    db_.Check(sqlite3_bind_blob64(stmt_, i, bytes.empty() ? "" : bytes.data(), bytes.size(), SQLITE_STATIC));
    return *this;
  }
  Statement& BindText(int i, std::string_view text) {
    db_.Check(sqlite3_bind_text64(stmt_, i, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8));
    return *this;
  }
  Statement& BindNull(int i) {
    db_.Check(sqlite3_bind_null(stmt_, i));
    return *this;
  }
  template <typename T>
  Statement& BindOptional(int i, const std::optional<T>& value) {
    return value ? Bind(i, *value) : BindNull(i);
  }

  // True while there is a row.
  bool Step() {
    const int code = sqlite3_step(stmt_);
    if (code == SQLITE_ROW) return true;
    if (code == SQLITE_DONE) return false;
    const int systemErrno = sqlite3_system_errno(sqlite3_db_handle(stmt_));
    sqlite3_reset(stmt_);
    db_.Fail(code, systemErrno);
  }
  void Run() {
    while (Step()) {
    }
    Reset();
  }
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }

  bool IsNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  double Real(int column) const { return sqlite3_column_double(stmt_, column); }
  std::string_view Blob(int column) const {
    const void* data = sqlite3_column_blob(stmt_, column);
    const int size = sqlite3_column_bytes(stmt_, column);
    return data == nullptr ? std::string_view() : std::string_view(static_cast<const char*>(data), size);
  }
  std::optional<std::int64_t> OptionalInt(int column) const {
    return IsNull(column) ? std::nullopt : std::optional<std::int64_t>(Int(column));
  }
  std::optional<double> OptionalReal(int column) const {
    return IsNull(column) ? std::nullopt : std::optional<double>(Real(column));
  }

 private:
  const Database& db_;
  sqlite3_stmt* stmt_ = nullptr;
};

// A blob read where it lies, a piece at a time (incremental blob I/O): a value of many
// megabytes is never copied whole into memory, as a column read by a statement is.
class BlobReader {
 public:
  BlobReader() = default;
  BlobReader(const Database& db, const char* table, const char* column, std::int64_t rowid) : db_(&db) {
    const int code = sqlite3_blob_open(db.Get(), "main", table, column, rowid, 0, &blob_);
    if (code != SQLITE_OK) {
      Close();
      db.Fail(code);
    }
  }
  ~BlobReader() { Close(); }
  BlobReader(BlobReader&& other) noexcept : db_(other.db_), blob_(std::exchange(other.blob_, nullptr)) {}
  BlobReader& operator=(BlobReader&& other) noexcept {
    if (this != &other) {
      Close();
      db_ = other.db_;
      blob_ = std::exchange(other.blob_, nullptr);
    }
    return *this;
  }

  // Bytes of the blob; 0 once closed.
  std::size_t Size() const {
    return blob_ == nullptr ? 0 : static_cast<std::size_t>(sqlite3_blob_bytes(blob_));
  }
  void Read(void* into, std::size_t bytes, std::size_t offset) const {
    if (bytes == 0) return;
    const int code = sqlite3_blob_read(blob_, into, static_cast<int>(bytes), static_cast<int>(offset));
    if (code != SQLITE_OK) db_->Fail(code);
  }
  // Lets the row be written again by this connection.
  void Close() {
    if (blob_ != nullptr) sqlite3_blob_close(blob_);
    blob_ = nullptr;
  }

 private:
  const Database* db_ = nullptr;
  sqlite3_blob* blob_ = nullptr;
};

// Resets a statement when a reading ends, however it ends.
class ResetOnExit {
 public:
  explicit ResetOnExit(Statement& statement) : statement_(statement) {}
  ~ResetOnExit() { statement_.Reset(); }
  ResetOnExit(const ResetOnExit&) = delete;
  ResetOnExit& operator=(const ResetOnExit&) = delete;

 private:
  Statement& statement_;
};

// Waits for another writer in short sleeps, up to the configured time, and stops
// at once when the caller is cancelled.
int WaitWhileBusy(void* context, int attempt) {
  const auto* db = static_cast<const Database*>(context);
  const StoreSettings& settings = db->Settings();
  if (db->NoWait) return 0;
  if (settings.Cancel != nullptr && settings.Cancel->load() != 0) return 0;
  constexpr auto step = std::chrono::milliseconds(10);
  if (step * attempt >= settings.BusyWait) return 0;
  std::this_thread::sleep_for(step);
  return 1;
}

bool IsRegularOrMissing(const std::string& path, bool& exists) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    exists = false;
    return errno == ENOENT;
  }
  exists = true;
  return S_ISREG(info.st_mode);
}

std::string TextOf(std::string_view bytes) {
  return std::string(bytes);
}

ContentHash HashOf(std::string_view bytes) {
  ContentHash hash{};
  std::memcpy(hash.data(), bytes.data(), std::min(bytes.size(), hash.size()));
  return hash;
}

std::string_view BytesOf(const ContentHash& hash) {
  return {reinterpret_cast<const char*>(hash.data()), hash.size()};
}

class SqliteStore final : public ArchiveStore {
 public:
  SqliteStore(const std::string& path, OpenMode mode, const StoreSettings& settings) : db_(path, settings) {
    Open(path, mode);
  }

  const std::string& Name() const override { return db_.Name(); }

  void BeginWrite() override {
    db_.Execute("BEGIN IMMEDIATE");
    nextFrameId_.reset();
    touched_ = {};
  }
  // One writer at a time: another station's import waits like any other writer.
  void BeginImport(const std::string&) override { BeginWrite(); }
  void BeginRead() override { db_.Execute("BEGIN"); }
  void Commit() override {
    NoteSeriesChanges();
    db_.Execute("COMMIT");
  }
  void Rollback() override {
    touched_ = {};
    if (sqlite3_get_autocommit(db_.Get()) == 0)
      sqlite3_exec(db_.Get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }

  std::vector<FrameText> FramesAt(FrameKind kind, double time) override {
    Statement& s = Cached(framesAt_, "SELECT id, text FROM frames WHERE kind = ?1 AND time_key = ?2");
    ResetOnExit reset(s);
    s.Bind(1, std::int64_t{KindNumber(kind)}).Bind(2, time);
    std::vector<FrameText> frames;
    while (s.Step()) frames.push_back({s.Int(0), TextOf(s.Blob(1))});
    return frames;
  }

  std::optional<double> LatestMissionTime(FrameKind kind) override {
    Statement s(
        db_,
        "SELECT time_key FROM frames WHERE kind = ?1 AND time_key < 1e308 ORDER BY time_key DESC LIMIT 1");
    s.Bind(1, std::int64_t{KindNumber(kind)});
    if (!s.Step()) return std::nullopt;
    return s.Real(0);
  }

  std::optional<FrameId> FindUntimedFrame(FrameKind kind, std::string_view text) override {
    Statement& s =
        Cached(findUntimed_, "SELECT id FROM frames WHERE kind = ?1 AND text = ?2 AND time_key > 1e308");
    ResetOnExit reset(s);
    s.Bind(1, std::int64_t{KindNumber(kind)}).BindBlob(2, text);
    if (!s.Step()) return std::nullopt;
    return s.Int(0);
  }

  std::optional<StoredFrame> Frame(FrameId id) override {
    Statement& s = Cached(frameById_, std::string("SELECT ") + FrameColumns + " FROM frames WHERE id = ?1");
    ResetOnExit reset(s);
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return ReadFrame(s);
  }

  FrameId InsertFrame(const StoredFrame& frame) override {
    if (!nextFrameId_) {
      Statement s(db_, "SELECT COALESCE(MAX(id), 0) + 1 FROM frames");
      s.Step();
      nextFrameId_ = s.Int(0);
    }
    const FrameId id = (*nextFrameId_)++;
    Touch(frame.Kind, TimeKeyOf(frame));
    Statement& s =
        Cached(insertFrame_,
               "INSERT INTO frames(kind, time_key, id, text, blanks, first_reception, v0, v1, v2, v3, "
               "v4, v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15, v16, v17, v18, v19, v20) "
               "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
               "?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27)");
    BindFrame(s, frame, id);
    s.Run();
    return id;
  }

  void UpdateFrame(const StoredFrame& frame) override {
    {
      Statement& before = Cached(frameKey_, "SELECT kind, time_key FROM frames WHERE id = ?1");
      ResetOnExit reset(before);
      before.Bind(1, frame.Id);
      if (before.Step()) Touch(KindOf(before.Int(0)), before.Real(1));
    }
    Touch(frame.Kind, TimeKeyOf(frame));
    Statement& s =
        Cached(updateFrame_,
               "UPDATE frames SET kind = ?1, time_key = ?2, text = ?4, blanks = ?5, first_reception = ?6, "
               "v0 = ?7, v1 = ?8, v2 = ?9, v3 = ?10, v4 = ?11, v5 = ?12, v6 = ?13, v7 = ?14, v8 = ?15, "
               "v9 = ?16, v10 = ?17, v11 = ?18, v12 = ?19, v13 = ?20, v14 = ?21, v15 = ?22, v16 = ?23, "
               "v17 = ?24, v18 = ?25, v19 = ?26, v20 = ?27 WHERE id = ?3");
    BindFrame(s, frame, frame.Id);
    s.Run();
  }

  void DeleteFrame(FrameId id) override {
    Statement& s = Cached(deleteFrame_, "DELETE FROM frames WHERE id = ?1 RETURNING kind, time_key");
    s.Bind(1, id);
    TouchReturned(s);
  }

  void NoteReceptionTime(FrameId id, UtcNanos time) override {
    Statement& s = Cached(noteTime_,
                          "UPDATE frames SET first_reception = ?2 WHERE id = ?1 AND "
                          "(first_reception IS NULL OR first_reception > ?2) RETURNING kind, time_key");
    s.Bind(1, id).Bind(2, std::int64_t{time});
    TouchReturned(s);
  }

  std::unique_ptr<CopyFiling> FileCopies(LogId log, std::uint64_t) override {
    return std::make_unique<OneByOneFiling>(*this, log);
  }

  bool InsertReception(const Reception& r) override {
    Statement& s =
        Cached(insertReception_,
               "INSERT OR IGNORE INTO receptions(log, line, frame, time, length) VALUES(?1, ?2, ?3, ?4, ?5)");
    s.Bind(1, r.Log).Bind(2, static_cast<std::int64_t>(r.Line)).Bind(3, r.Frame);
    s.BindOptional(4, r.Time).Bind(5, std::int64_t{r.Length});
    s.Run();
    return sqlite3_changes(db_.Get()) > 0;
  }

  void MoveReceptions(FrameId from, FrameId to) override {
    Statement& s = Cached(moveReceptions_, "UPDATE OR IGNORE receptions SET frame = ?2 WHERE frame = ?1");
    s.Bind(1, from).Bind(2, to).Run();
    // A line that gave both copies keeps one reception.
    Statement& d = Cached(dropReceptions_, "DELETE FROM receptions WHERE frame = ?1");
    d.Bind(1, from).Run();
  }

  std::vector<Reception> ReceptionsOf(FrameId frame) override {
    Statement& s = Cached(receptionsOf_, "SELECT log, line, time, length FROM receptions WHERE frame = ?1");
    ResetOnExit reset(s);
    s.Bind(1, frame);
    std::vector<Reception> receptions;
    while (s.Step()) {
      receptions.push_back({frame, s.Int(0), static_cast<std::uint64_t>(s.Int(1)), s.OptionalInt(2),
                            static_cast<std::uint32_t>(s.Int(3))});
    }
    return receptions;
  }

  std::vector<ReceptionView> ReceptionViewsOf(FrameId frame) override {
    Statement& s =
        Cached(receptionViews_,
               "SELECT l.station, l.path, r.line, r.time FROM receptions r JOIN logs l ON l.id = r.log "
               "WHERE r.frame = ?1 ORDER BY r.time IS NULL, r.time, l.id, r.line");
    ResetOnExit reset(s);
    s.Bind(1, frame);
    std::vector<ReceptionView> views;
    while (s.Step()) {
      views.push_back(
          {TextOf(s.Blob(0)), TextOf(s.Blob(1)), static_cast<std::uint64_t>(s.Int(2)), s.OptionalInt(3)});
    }
    return views;
  }

  std::optional<LogRow> FindLogByContent(const std::string& station, std::uint64_t size,
                                         const ContentHash& hash) override {
    Statement& s = Cached(logByContent_, std::string("SELECT ") + LogColumns +
                                             " FROM logs WHERE station = ?1 AND size = ?2 AND hash = ?3 "
                                             "ORDER BY id LIMIT 1");
    ResetOnExit reset(s);
    s.BindText(1, station).Bind(2, static_cast<std::int64_t>(size)).BindBlob(3, BytesOf(hash));
    if (!s.Step()) return std::nullopt;
    return ReadLog(s);
  }

  std::vector<LogRow> FindLogsByPath(const std::string& station, const std::string& path) override {
    Statement& s = Cached(logsByPath_, std::string("SELECT ") + LogColumns +
                                           " FROM logs WHERE station = ?1 AND path = ?2 ORDER BY id");
    ResetOnExit reset(s);
    s.BindText(1, station).BindBlob(2, path);
    std::vector<LogRow> logs;
    while (s.Step()) logs.push_back(ReadLog(s));
    return logs;
  }

  std::vector<LogRow> FindLogsByPathAnyStation(const std::string& path) override {
    Statement s(db_, std::string("SELECT ") + LogColumns + " FROM logs WHERE path = ?1 ORDER BY id");
    s.BindBlob(1, path);
    std::vector<LogRow> logs;
    while (s.Step()) logs.push_back(ReadLog(s));
    return logs;
  }

  LogId InsertLog(const LogRow& log) override {
    Statement s(
        db_,
        "INSERT INTO logs(station, path, size, hash, read_offset, read_lines, read_after_cr, first_import, "
        "last_import, frames_read, new_frames, new_receptions) "
        "VALUES(?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)");
    BindLog(s, log);
    s.Run();
    return sqlite3_last_insert_rowid(db_.Get());
  }

  void UpdateLog(const LogRow& log) override {
    Statement s(
        db_,
        "UPDATE logs SET station = ?2, path = ?3, size = ?4, hash = ?5, read_offset = ?6, read_lines = ?7, "
        "read_after_cr = ?8, first_import = ?9, last_import = ?10, frames_read = ?11, new_frames = ?12, "
        "new_receptions = ?13 WHERE id = ?1");
    s.Bind(1, log.Id);
    BindLog(s, log);
    s.Run();
  }

  std::vector<FrameId> DeleteLog(LogId id) override {
    std::vector<FrameId> frames;
    {
      Statement s(db_, "SELECT frame FROM receptions WHERE log = ?1");
      s.Bind(1, id);
      while (s.Step()) frames.push_back(s.Int(0));
    }
    Statement(db_, "DELETE FROM receptions WHERE log = ?1").Bind(1, id).Run();
    Statement(db_, "DELETE FROM logs WHERE id = ?1").Bind(1, id).Run();
    return frames;
  }

  std::vector<LogSummary> Logs() override {
    std::vector<LogSummary> summaries;
    {
      Statement s(db_, std::string("SELECT ") + LogColumns + " FROM logs ORDER BY id");
      while (s.Step()) {
        LogSummary summary;
        summary.Log = ReadLog(s);
        summaries.push_back(std::move(summary));
      }
    }
    Statement s(db_,
                "SELECT f.kind, COUNT(DISTINCT f.id), MIN(f.v0), MAX(f.v0), MIN(r.time), MAX(r.time) "
                "FROM receptions r JOIN frames f ON f.id = r.frame WHERE r.log = ?1 GROUP BY f.kind");
    for (LogSummary& summary : summaries) {
      s.Bind(1, summary.Log.Id);
      while (s.Step()) {
        (s.Int(0) == 0 ? summary.SystFrames : summary.MemsFrames) = static_cast<std::uint64_t>(s.Int(1));
        Widen(summary.FirstMissionTime, s.OptionalReal(2), false);
        Widen(summary.LastMissionTime, s.OptionalReal(3), true);
        Widen(summary.FirstReception, s.OptionalInt(4), false);
        Widen(summary.LastReception, s.OptionalInt(5), true);
      }
      s.Reset();
    }
    return summaries;
  }

  void ForEachFrame(const FrameQuery& query, const std::function<void(const StoredFrame&)>& visit) override {
    // With logs named, their receptions lead to the frames, which are then sorted: a few
    // passes of a long mission need not walk the whole mission.
    const std::string select = std::string("SELECT ") + FrameColumns;
    const std::string limits =
        " kind = ?1 AND time_key >= ?2 AND time_key <= ?3 AND (?4 IS NULL OR first_reception >= ?4) "
        "AND (?5 IS NULL OR first_reception <= ?5) ORDER BY time_key, text";
    Statement s(db_, query.Logs.empty()
                         ? select + " FROM frames WHERE" + limits
                         : select +
                               " FROM (SELECT DISTINCT frame FROM receptions WHERE log IN "
                               "(SELECT value FROM json_each(?6))) AS r CROSS JOIN frames ON id = r.frame "
                               "WHERE" +
                               limits);
    s.Bind(1, std::int64_t{KindNumber(query.Kind)});
    const bool timeLimited = query.FromTime || query.ToTime;
    s.Bind(2, query.FromTime.value_or(-NoTime));
    s.Bind(3, query.ToTime.value_or(timeLimited ? std::numeric_limits<double>::max() : NoTime));
    s.BindOptional(4, query.FromUtc).BindOptional(5, query.ToUtc);
    std::string logs;
    if (!query.Logs.empty()) {
      for (const LogId log : query.Logs) {
        logs += logs.empty() ? '[' : ',';
        logs += std::to_string(log);
      }
      logs += ']';
      s.BindText(6, logs);
    }
    while (s.Step()) visit(ReadFrame(s));
  }

  std::vector<StoredFrame> FramesAfter(FrameId after, std::size_t limit) {
    Statement s(db_,
                std::string("SELECT ") + FrameColumns + " FROM frames WHERE id > ?1 ORDER BY id LIMIT ?2");
    s.Bind(1, after).Bind(2, static_cast<std::int64_t>(limit));
    std::vector<StoredFrame> frames;
    while (s.Step()) frames.push_back(ReadFrame(s));
    return frames;
  }

  void ForEachFrameOfKind(FrameKind kind, const std::function<void(const StoredFrame&)>& visit) override {
    // Read in pages by id, so that a visitor may change the frames it was given.
    FrameId after = 0;
    while (true) {
      const std::vector<StoredFrame> page = FramesAfter(after, 4096);
      if (page.empty()) return;
      for (const StoredFrame& frame : page) {
        if (frame.Kind == kind) visit(frame);
      }
      after = page.back().Id;
    }
  }

  // From the series cache where it is current; otherwise from the frames, and the cache
  // is filled on the way where this connection may write and no other writer is busy.
  // From the series cache where it is current. Where frames changed since it was kept, the
  // part of it before the lowest time key they touched still holds: only the frames from
  // there on are read, and the copy is kept again once that tail grows long. Without a
  // usable copy every frame of the kind is read, and the copy kept on the way. A copy is
  // kept only where this connection may write and no other writer is busy.
  void ForEachPoint(FrameKind kind, int valueIndex,
                    const std::function<void(const SeriesPoint&)>& visit) override {
    if (valueIndex < 0 || valueIndex >= ValueColumns) return;
    const bool own = sqlite3_get_autocommit(db_.Get()) != 0;
    if (own) BeginRead();
    try {
      const std::int64_t generation = Generation(kind);
      PackedRow timeline = ReadRow(kind, TimelineChannel, TimelineMark);
      PackedRow values = ReadRow(kind, valueIndex, ValuesMark);
      const Refresh plan = PlanRefresh(kind, generation, timeline, values);
      VisitPacked(timeline, values, plan.Kept, visit);
      const bool timelineCurrent = timeline.Generation == generation;
      if (plan.Kept == PointCount<PackedTime>(timeline) && timelineCurrent &&
          values.Generation == generation) {
        if (own) Commit();
        return;
      }
      std::string tailTimeline;
      std::string tailValues;
      const std::size_t read = ScanSeries(kind, valueIndex, plan.From, visit, tailTimeline, tailValues);
      const bool worthKeeping =
          plan.Kept == 0 || read >= TailWorthKeeping || plan.Behind >= GenerationsWorthKeeping;
      if (own && writable_ && worthKeeping) {
        // The copy kept: the points before the change, then those read after it.
        auto joined = [&](const PackedRow& row, char mark, std::size_t size, const std::string& tail) {
          std::string points(1, mark);
          points.reserve(1 + plan.Kept * size + tail.size());
          AppendPoints(row, plan.Kept * size, points);
          points.append(tail);
          return points;
        };
        const std::string newTimeline = joined(timeline, TimelineMark, sizeof(PackedTime), tailTimeline);
        const std::string newValues = joined(values, ValuesMark, sizeof(double), tailValues);
        timeline.Points.Close();
        values.Points.Close();
        KeepSeries(kind, valueIndex, generation, timelineCurrent ? nullptr : &newTimeline, newValues);
        // The points were all handed on: a copy that cannot be kept is only lost for later.
        try {
          Commit();
        } catch (const ArchiveFailure&) {
          Rollback();
        }
        return;
      }
      if (own) Commit();
    } catch (...) {
      if (own) Rollback();
      throw;
    }
  }

  CheckReport Check() override {
    CheckReport report;
    {
      Statement s(db_, "PRAGMA integrity_check");
      while (s.Step()) {
        const std::string line = TextOf(s.Blob(0));
        if (line != "ok") report.Problems.push_back(line);
      }
    }
    Statement s(
        db_,
        "SELECT (SELECT COUNT(*) FROM frames WHERE kind = 0), (SELECT COUNT(*) FROM frames WHERE kind = 1), "
        "(SELECT COUNT(*) FROM receptions), (SELECT COUNT(*) FROM logs)");
    s.Step();
    report.SystFrames = static_cast<std::uint64_t>(s.Int(0));
    report.MemsFrames = static_cast<std::uint64_t>(s.Int(1));
    report.Receptions = static_cast<std::uint64_t>(s.Int(2));
    report.Logs = static_cast<std::uint64_t>(s.Int(3));
    return report;
  }

  void Backup(const std::string& target) override;

 private:
  void Open(const std::string& path, OpenMode mode);
  void CreateOrMigrate(OpenMode mode);
  void ApplyConnectionSettings(OpenMode mode);

  Statement& Cached(std::unique_ptr<Statement>& slot, std::string_view sql) {
    if (!slot) slot = std::make_unique<Statement>(db_, sql);
    return *slot;
  }

  static StoredFrame ReadFrame(const Statement& s) {
    StoredFrame frame;
    frame.Id = s.Int(0);
    frame.Kind = KindOf(s.Int(1));
    frame.Text = TextOf(s.Blob(2));
    frame.TrailingBlanks = static_cast<int>(s.Int(3));
    frame.FirstReception = s.OptionalInt(4);
    frame.Record.RawText = frame.Text;
    for (int i = 0; i < ValueColumns; ++i) {
      if (s.IsNull(5 + i)) continue;
      frame.Record.Value[static_cast<std::size_t>(i)] = s.Real(5 + i);
      frame.Record.Present.set(static_cast<std::size_t>(i));
    }
    return frame;
  }

  static void BindFrame(Statement& s, const StoredFrame& frame, FrameId id) {
    s.Bind(1, std::int64_t{KindNumber(frame.Kind)}).Bind(2, TimeKeyOf(frame)).Bind(3, id);
    s.BindBlob(4, frame.Text)
        .Bind(5, std::int64_t{frame.TrailingBlanks})
        .BindOptional(6, frame.FirstReception);
    for (int i = 0; i < ValueColumns; ++i) {
      const auto index = static_cast<std::size_t>(i);
      if (frame.Record.Has(index)) {
        s.Bind(7 + i, frame.Record.Value[index]);
      } else {
        s.BindNull(7 + i);
      }
    }
  }

  static LogRow ReadLog(const Statement& s) {
    LogRow log;
    log.Id = s.Int(0);
    log.Station = TextOf(s.Blob(1));
    log.Path = TextOf(s.Blob(2));
    log.Size = static_cast<std::uint64_t>(s.Int(3));
    log.Hash = HashOf(s.Blob(4));
    log.Read = {static_cast<std::uint64_t>(s.Int(5)), static_cast<std::uint64_t>(s.Int(6)), s.Int(7) != 0};
    log.FirstImport = s.Int(8);
    log.LastImport = s.Int(9);
    log.FramesRead = static_cast<std::uint64_t>(s.Int(10));
    log.NewFrames = static_cast<std::uint64_t>(s.Int(11));
    log.NewReceptions = static_cast<std::uint64_t>(s.Int(12));
    return log;
  }

  static void BindLog(Statement& s, const LogRow& log) {
    s.BindText(2, log.Station).BindBlob(3, log.Path).Bind(4, static_cast<std::int64_t>(log.Size));
    s.BindBlob(5, BytesOf(log.Hash));
    s.Bind(6, static_cast<std::int64_t>(log.Read.Offset)).Bind(7, static_cast<std::int64_t>(log.Read.Lines));
    s.Bind(8, std::int64_t{log.Read.AfterCr ? 1 : 0});
    s.Bind(9, std::int64_t{log.FirstImport}).Bind(10, std::int64_t{log.LastImport});
    s.Bind(11, static_cast<std::int64_t>(log.FramesRead)).Bind(12, static_cast<std::int64_t>(log.NewFrames));
    s.Bind(13, static_cast<std::int64_t>(log.NewReceptions));
  }

  template <typename T>
  static void Widen(std::optional<T>& bound, const std::optional<T>& value, bool upper) {
    if (!value) return;
    if (!bound || (upper ? *value > *bound : *value < *bound)) bound = value;
  }

  // Counts a kind's generation up at its first change in a write transaction, and
  // notes the lowest time key the transaction changed (old or new) for the series cache.
  void Touch(FrameKind kind, double timeKey) {
    const int n = KindNumber(kind);
    if (touched_[n]) {
      lowest_[n] = std::min(lowest_[n], timeKey);
      return;
    }
    Statement& s = Cached(touch_, "UPDATE series_generation SET generation = generation + 1 WHERE kind = ?1");
    s.Bind(1, std::int64_t{n}).Run();
    touched_[n] = true;
    lowest_[n] = timeKey;
  }

  // Touches the kind and time key of each row a change returned: only a row that changed.
  void TouchReturned(Statement& s) {
    std::vector<std::pair<FrameKind, double>> changed;
    {
      ResetOnExit reset(s);
      while (s.Step()) changed.emplace_back(KindOf(s.Int(0)), s.Real(1));
    }
    for (const auto& [kind, timeKey] : changed) Touch(kind, timeKey);
  }

  std::int64_t Generation(FrameKind kind) {
    Statement& s = Cached(generation_, "SELECT generation FROM series_generation WHERE kind = ?1");
    ResetOnExit reset(s);
    s.Bind(1, std::int64_t{KindNumber(kind)});
    return s.Step() ? s.Int(0) : -1;
  }

  // The series cache. Channel -1 of a kind holds its timeline (mission time, earliest
  // reception and frame id of each timed frame), channel n the values of value n, and
  // channel -2 the lowest time key that each of the kind's latest generations changed.
  // Points are packed as native doubles and integers: the cache lives and dies with this
  // machine's archive file (a copy elsewhere rebuilds it when its numbers do not fit).
  // The first byte says what a row holds; a row of another layout is read as none.
  static constexpr int TimelineChannel = -1;
  static constexpr int ChangesChannel = -2;
  static constexpr char TimelineMark = 'F';
  static constexpr char ValuesMark = 'V';
  static constexpr char ChangesMark = 'C';
  // Generations of changes noted: a copy older than that is read again whole.
  static constexpr std::size_t ChangesNoted = 1024;
  // A copy is kept again once this many points had to be read after it, or once it is
  // this many generations behind; until then, readers read the few new frames themselves.
  static constexpr std::size_t TailWorthKeeping = 1 << 16;
  static constexpr std::int64_t GenerationsWorthKeeping = 256;

  struct PackedTime {
    double MissionTime;
    std::int64_t FirstReception;  // NoReception when there is none
    FrameId Frame;
  };
  struct PackedChange {
    std::int64_t Generation;
    double Lowest;
  };
  static constexpr std::int64_t NoReception = std::numeric_limits<std::int64_t>::min();

  // A row of the cache, read where it lies: Points holds its mark and then its points, and
  // is closed when there is no such row.
  struct PackedRow {
    std::int64_t Generation = -1;
    BlobReader Points;

    bool None() const { return Points.Size() == 0; }
  };

  template <typename T>
  static std::size_t PointCount(const PackedRow& row) {
    return row.None() ? 0 : (row.Points.Size() - 1) / sizeof(T);
  }

  template <typename T>
  static T PointAt(const PackedRow& row, std::size_t i) {
    T point;
    row.Points.Read(&point, sizeof point, 1 + i * sizeof point);
    return point;
  }

  // Appends the row's first bytes of points (after its mark) to points.
  static void AppendPoints(const PackedRow& row, std::size_t bytes, std::string& points) {
    const std::size_t at = points.size();
    points.resize(at + bytes);
    row.Points.Read(points.data() + at, bytes, 1);
  }

  template <typename T>
  static void AppendPacked(std::string& points, const T& point) {
    points.append(reinterpret_cast<const char*>(&point), sizeof point);
  }

  // The row of kind and channel, if it holds what mark says. Its points are read from the
  // file piece by piece, so that reading a channel of a million frames costs no copy of it.
  PackedRow ReadRow(FrameKind kind, int channel, char mark) {
    if (!seriesCacheUsable_) return {};
    Statement& s =
        Cached(cachedRow_, "SELECT rowid, generation FROM series_cache WHERE kind = ?1 AND channel = ?2");
    ResetOnExit reset(s);
    s.Bind(1, std::int64_t{KindNumber(kind)}).Bind(2, std::int64_t{channel});
    if (!s.Step()) return {};
    PackedRow row{s.Int(1), BlobReader(db_, "series_cache", "points", s.Int(0))};
    // An empty series is kept as its mark alone, so that it differs from none at all.
    char first = 0;
    if (row.None()) return {};
    row.Points.Read(&first, 1, 0);
    if (first != mark) return {};
    return row;
  }

  // The lowest changed time key of each of a kind's latest generations, packed after their mark.
  std::string ChangeNotes(FrameKind kind) {
    const PackedRow row = ReadRow(kind, ChangesChannel, ChangesMark);
    if (row.None()) return {};
    std::string notes(1, ChangesMark);
    AppendPoints(row, row.Points.Size() - 1, notes);
    return notes;
  }

  // Appends this transaction's lowest changed time key to each changed kind's notes.
  void NoteSeriesChanges() {
    for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
      const int n = KindNumber(kind);
      if (!touched_[n]) continue;
      std::string changes = ChangeNotes(kind);
      const std::int64_t generation = Generation(kind);
      if (changes.empty()) changes.assign(1, ChangesMark);
      AppendPacked(changes, PackedChange{generation, lowest_[n]});
      const std::size_t count = (changes.size() - 1) / sizeof(PackedChange);
      if (count > ChangesNoted) changes.erase(1, (count - ChangesNoted) * sizeof(PackedChange));
      Statement& s = Cached(keepRow_, "INSERT OR REPLACE INTO series_cache VALUES(?1, ?2, ?3, ?4)");
      s.Bind(1, std::int64_t{n}).Bind(2, std::int64_t{ChangesChannel}).Bind(3, generation);
      s.BindBlob(4, changes);
      s.Run();
    }
    touched_ = {};
  }

  // The lowest time key changed after generation since up to generation now, if every
  // generation between them noted its changes (a program that did not keeps no notes).
  std::optional<double> LowestChangeSince(FrameKind kind, std::int64_t since, std::int64_t now) {
    const std::string notes = ChangeNotes(kind);
    const std::size_t count = notes.empty() ? 0 : (notes.size() - 1) / sizeof(PackedChange);
    std::int64_t noted = 0;
    double lowest = NoTime;
    for (std::size_t i = 0; i < count; ++i) {
      PackedChange change;
      std::memcpy(&change, notes.data() + 1 + i * sizeof change, sizeof change);
      if (change.Generation <= since || change.Generation > now) continue;
      ++noted;
      lowest = std::min(lowest, change.Lowest);
    }
    if (noted != now - since) return std::nullopt;
    return lowest;
  }

  // How much of the kept copy still holds: its points before From, read from the copy;
  // the frames from From on are read from the table.
  struct Refresh {
    std::size_t Kept = 0;
    double From = -NoTime;
    std::int64_t Behind = 0;  // generations the older of the two rows is behind
  };

  Refresh PlanRefresh(FrameKind kind, std::int64_t generation, const PackedRow& timeline,
                      const PackedRow& values) {
    if (timeline.None() || values.None()) return {};
    const std::int64_t oldest = std::min(timeline.Generation, values.Generation);
    if (oldest > generation) return {};
    const std::optional<double> lowest = LowestChangeSince(kind, oldest, generation);
    if (!lowest) return {};
    // The timeline is in time key order: the points before the lowest change are unchanged.
    std::size_t low = 0;
    std::size_t high = PointCount<PackedTime>(timeline);
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (PointAt<PackedTime>(timeline, middle).MissionTime < *lowest) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    if (low > PointCount<double>(values)) return {};
    return {low, *lowest, generation - oldest};
  }

  static void VisitPacked(const PackedRow& timeline, const PackedRow& values, std::size_t count,
                          const std::function<void(const SeriesPoint&)>& visit) {
    constexpr std::size_t Piece = 4096;
    std::vector<PackedTime> times(std::min(count, Piece));
    std::vector<double> numbers(times.size());
    SeriesPoint point;
    for (std::size_t first = 0; first < count; first += Piece) {
      const std::size_t n = std::min(Piece, count - first);
      timeline.Points.Read(times.data(), n * sizeof(PackedTime), 1 + first * sizeof(PackedTime));
      values.Points.Read(numbers.data(), n * sizeof(double), 1 + first * sizeof(double));
      for (std::size_t i = 0; i < n; ++i) {
        const PackedTime& time = times[i];
        point.Frame = time.Frame;
        point.MissionTime = time.MissionTime;
        point.FirstReception =
            time.FirstReception == NoReception ? std::nullopt : std::optional<UtcNanos>(time.FirstReception);
        point.Value = std::isnan(numbers[i]) ? std::nullopt : std::optional<double>(numbers[i]);
        visit(point);
      }
    }
  }

  // Reads the points from time key from on, appending them to the packed rows; returns
  // how many it read.
  std::size_t ScanSeries(FrameKind kind, int valueIndex, double from,
                         const std::function<void(const SeriesPoint&)>& visit, std::string& timeline,
                         std::string& values) {
    // The column's name comes from a checked number, never from outside text.
    Statement s(db_,
                "SELECT id, time_key, v" + std::to_string(valueIndex) +
                    ", first_reception FROM frames WHERE kind = ?1 AND time_key >= ?2 AND time_key < 1e308 "
                    "ORDER BY time_key, id");
    s.Bind(1, std::int64_t{KindNumber(kind)}).Bind(2, from);
    SeriesPoint point;
    std::size_t read = 0;
    while (s.Step()) {
      point.Frame = s.Int(0);
      point.MissionTime = s.Real(1);
      point.Value = s.OptionalReal(2);
      point.FirstReception = s.OptionalInt(3);
      visit(point);
      AppendPacked(timeline,
                   PackedTime{point.MissionTime, point.FirstReception.value_or(NoReception), point.Frame});
      AppendPacked(values, point.Value.value_or(std::numeric_limits<double>::quiet_NaN()));
      ++read;
    }
    return read;
  }

  // Stores the rows read at generation (the timeline only where it is not current already),
  // unless a writer is busy or has changed the kind since: a chart never waits for an
  // import to fill the cache.
  void KeepSeries(FrameKind kind, int valueIndex, std::int64_t generation, const std::string* timeline,
                  const std::string& values) {
    db_.NoWait = true;
    try {
      Statement& s = Cached(keepRow_, "INSERT OR REPLACE INTO series_cache VALUES(?1, ?2, ?3, ?4)");
      for (const auto& [channel, points] :
           {std::pair<int, const std::string*>{TimelineChannel, timeline}, {valueIndex, &values}}) {
        if (points == nullptr) continue;
        s.Bind(1, std::int64_t{KindNumber(kind)}).Bind(2, std::int64_t{channel}).Bind(3, generation);
        s.BindBlob(4, *points);
        s.Run();
      }
    } catch (const ArchiveFailure&) {
      // Busy, or a newer snapshot: the next reader fills it.
    }
    db_.NoWait = false;
  }

  Database db_;
  bool writable_ = false;
  bool seriesCacheUsable_ = true;
  std::array<bool, 2> touched_{};
  std::array<double, 2> lowest_{};
  std::unique_ptr<Statement> touch_, generation_, cachedRow_, keepRow_, frameKey_;
  std::optional<FrameId> nextFrameId_;
  std::unique_ptr<Statement> framesAt_, findUntimed_, frameById_, insertFrame_, updateFrame_, deleteFrame_,
      noteTime_, insertReception_, moveReceptions_, dropReceptions_, receptionsOf_, receptionViews_,
      logByContent_, logsByPath_;
};

std::int64_t PragmaValue(const Database& db, const char* pragma) {
  Statement s(db, pragma);
  return s.Step() ? s.Int(0) : 0;
}

void SqliteStore::Open(const std::string& path, OpenMode mode) {
  bool exists = false;
  if (!IsRegularOrMissing(path, exists)) {
    throw ArchiveFailure(path, exists ? ArchiveError::NotAnArchive : ArchiveError::CannotOpen,
                         exists ? "not a regular file" : std::strerror(errno));
  }
  if (!exists && mode != OpenMode::Create)
    throw ArchiveFailure(path, ArchiveError::CannotOpen, "no such file");
  // One store is used by one thread at a time: no lock around every call into the library.
  int flags = SQLITE_OPEN_NOMUTEX | (mode == OpenMode::Read ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
  if (mode == OpenMode::Create) flags |= SQLITE_OPEN_CREATE;
  const int code = sqlite3_open_v2(path.c_str(), &db_.Handle(), flags, nullptr);
  if (code != SQLITE_OK) db_.Fail(code);
  sqlite3_extended_result_codes(db_.Get(), 1);
  sqlite3_busy_handler(db_.Get(), WaitWhileBusy, &db_);
  if (mode != OpenMode::Read && sqlite3_db_readonly(db_.Get(), "main") == 1) {
    throw ArchiveFailure(path, ArchiveError::ReadOnly, "the file is read-only");
  }
  writable_ = mode != OpenMode::Read;
  CreateOrMigrate(mode);
  ApplyConnectionSettings(mode);
}

// Reads what the file is before anything is written to it: only an empty file, or an
// archive of this or an older schema, is taken.
void SqliteStore::CreateOrMigrate(OpenMode mode) {
  const std::int64_t application = PragmaValue(db_, "PRAGMA application_id");
  const std::int64_t version = PragmaValue(db_, "PRAGMA user_version");
  const std::int64_t tables = PragmaValue(db_, "SELECT COUNT(*) FROM sqlite_schema");
  const bool empty = application == 0 && version == 0 && tables == 0;
  if (!empty && application != ApplicationId) {
    throw ArchiveFailure(Name(), ArchiveError::NotAnArchive, "another program's database");
  }
  if (version > FileSchemaVersion) {
    throw ArchiveFailure(Name(), ArchiveError::NewerVersion,
                         "schema version " + std::to_string(version) + ", this program knows up to " +
                             std::to_string(FileSchemaVersion));
  }
  if (version == FileSchemaVersion) return;
  // Version 1 differs only in its series cache, which a reader then leaves aside.
  if (mode == OpenMode::Read && version == 1 && application == ApplicationId) {
    seriesCacheUsable_ = false;
    return;
  }
  if (mode == OpenMode::Read) {
    throw ArchiveFailure(Name(), empty ? ArchiveError::NotAnArchive : ArchiveError::ReadOnly,
                         empty ? "an empty file" : "needs an update that a reader cannot make");
  }
  if (empty) db_.Execute("PRAGMA journal_mode = WAL");
  BeginWrite();
  try {
    // Another program may have created or updated it while this one waited.
    const std::int64_t current = PragmaValue(db_, "PRAGMA user_version");
    for (std::int64_t step = current; step < FileSchemaVersion; ++step) db_.Execute(Migrations[step]);
    db_.Execute(("PRAGMA application_id = " + std::to_string(ApplicationId)).c_str());
    db_.Execute(("PRAGMA user_version = " + std::to_string(FileSchemaVersion)).c_str());
    Commit();
  } catch (...) {
    Rollback();
    throw;
  }
}

void SqliteStore::ApplyConnectionSettings(OpenMode mode) {
  if (mode != OpenMode::Read) {
    // Readers never wait for an import and never see half of one.
    db_.Execute("PRAGMA journal_mode = WAL");
  }
  // A committed import is on the disk, its sync included.
  db_.Execute("PRAGMA synchronous = FULL");
  if (db_.Settings().Lean) {
    db_.Execute("PRAGMA cache_size = -4096");
    db_.Execute("PRAGMA mmap_size = 0");
  } else {
    db_.Execute("PRAGMA cache_size = -65536");
    db_.Execute("PRAGMA mmap_size = 1073741824");
  }
  db_.Execute("PRAGMA temp_store = MEMORY");
}

// A new file beside target under a name of its own, renamed over target once whole.
void SqliteStore::Backup(const std::string& target) {
  const std::filesystem::path targetPath(target);
  std::random_device seed;
  const std::string temporary =
      (targetPath.parent_path() / (".teska-backup-" + std::to_string(seed()) + ".tmp")).string();
  Database copy(temporary, db_.Settings());
  const int code =
      sqlite3_open_v2(temporary.c_str(), &copy.Handle(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  auto failTarget = [&](ArchiveError error, const std::string& detail) {
    ::unlink(temporary.c_str());
    throw ArchiveFailure(target, error, detail);
  };
  if (code != SQLITE_OK) failTarget(ArchiveError::CannotOpen, sqlite3_errstr(code));
  sqlite3_backup* backup = sqlite3_backup_init(copy.Get(), "main", db_.Get(), "main");
  if (backup == nullptr) failTarget(ArchiveError::Failed, sqlite3_errmsg(copy.Get()));
  // One step takes a consistent snapshot; others go on reading and writing meanwhile.
  int step = SQLITE_OK;
  do {
    step = sqlite3_backup_step(backup, -1);
  } while (step == SQLITE_BUSY || step == SQLITE_LOCKED);
  const int finish = sqlite3_backup_finish(backup);
  if (step != SQLITE_DONE || finish != SQLITE_OK) {
    const int failed = step != SQLITE_DONE ? step : finish;
    failTarget(ErrorOfCode(failed, sqlite3_system_errno(copy.Get())), sqlite3_errstr(failed));
  }
  // The copy keeps the source's WAL mode; a checkpoint puts everything into the file itself.
  if (sqlite3_wal_checkpoint_v2(copy.Get(), nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) !=
      SQLITE_OK) {
    failTarget(ArchiveError::Failed, sqlite3_errmsg(copy.Get()));
  }
  sqlite3_close_v2(copy.Handle());
  copy.Handle() = nullptr;
  if (std::rename(temporary.c_str(), target.c_str()) != 0)
    failTarget(ArchiveError::Failed, std::strerror(errno));
  ::unlink((temporary + "-wal").c_str());
  ::unlink((temporary + "-shm").c_str());
}

}  // namespace

std::unique_ptr<ArchiveStore> OpenSqliteStore(const std::string& path, OpenMode mode,
                                              const StoreSettings& settings) {
  return std::make_unique<SqliteStore>(path, mode, settings);
}

}  // namespace teska::archive
