// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/sqlite/sqlite_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include "archive/archive_error.h"
#include "archive/copy_filing.h"
#include "archive/sqlite/series_cache.h"
#include "archive/sqlite/sqlite_backup.h"
#include "archive/sqlite/sqlite_database.h"
#include "archive/sqlite/sqlite_reading.h"
#include "archive/sqlite/sqlite_schema.h"
#include "archive/stored_rows.h"

namespace teska::archive {
namespace {

using sqlite::Database;
using sqlite::ResetOnExit;
using sqlite::SchemaStep;
using sqlite::SeriesCache;
using sqlite::Statement;
using stored::FrameColumns;
using stored::KindNumber;
using stored::KindOf;
using stored::LogColumns;
using stored::NoTime;
using stored::TimeKeyOf;

constexpr int ValueColumns = ValueCount;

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

std::string FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder.string();
}

// A failure to open an archive, in the words of what was refused: a reader's as a failure to
// read (with the files beside it that were missing, where that was why), and a new archive's
// as its folder's, where that may not be written.
[[noreturn]] void ExplainRefusal(const ArchiveFailure& failure, const std::string& path, OpenMode mode,
                                 bool existed) {
  const bool refused = failure.Code() == ArchiveError::ReadOnly || failure.Code() == ArchiveError::CannotOpen;
  if (refused && mode == OpenMode::Read) {
    const std::string missing = sqlite::MissingFilesBesideIt(path);
    throw ArchiveFailure(path, ArchiveError::CannotRead, missing.empty() ? failure.Detail() : missing);
  }
  if (refused && mode == OpenMode::Create && !existed) {
    const std::string folder = FolderOf(path);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      if (errno == ENOENT || errno == ENOTDIR)
        throw ArchiveFailure(path, ArchiveError::CannotOpen, "its folder " + folder + " does not exist");
      throw ArchiveFailure(
          path, ArchiveError::ReadOnly,
          "cannot create it: its folder " + folder + " may not be written: " + std::strerror(errno));
    }
  }
  throw failure;
}

class SqliteStore final : public ArchiveStore {
 public:
  SqliteStore(const std::string& path, OpenMode mode, const StoreSettings& settings)
      : db_(path, settings), series_(db_) {
    Open(path, mode);
    seen_ = DataVersion();
  }

  const std::string& Name() const override { return db_.Name(); }

  // The file and every file SQLite keeps beside it.
  std::vector<std::string> OwnFiles() const override {
    std::vector<std::string> files;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) files.push_back(Name() + suffix);
    return files;
  }

  // By SQLite's count of the commits of other connections that this one has seen: a look
  // into the shared index of the write-ahead log, which never waits for a writer. Inside a
  // transaction its snapshot hides later changes: unknown then.
  ArchiveChange ChangedSinceLastAsked() override {
    if (db_.InTransaction()) return ArchiveChange::Unknown;
    std::int64_t version = 0;
    try {
      version = DataVersion();
    } catch (const ArchiveFailure&) {
      return ArchiveChange::Unknown;
    }
    if (version == seen_) return ArchiveChange::Unchanged;
    seen_ = version;
    return ArchiveChange::Changed;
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
    series_.Touch(frame.Kind, TimeKeyOf(frame));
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
      if (before.Step()) series_.Touch(KindOf(before.Int(0)), before.Real(1));
    }
    series_.Touch(frame.Kind, TimeKeyOf(frame));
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
    series_.TouchReturned(s);
  }

  void NoteReceptionTime(FrameId id, UtcNanos time) override {
    Statement& s = Cached(noteTime_,
                          "UPDATE frames SET first_reception = ?2 WHERE id = ?1 AND "
                          "(first_reception IS NULL OR first_reception > ?2) RETURNING kind, time_key");
    s.Bind(1, id).Bind(2, std::int64_t{time});
    series_.TouchReturned(s);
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

  void ForEachPoint(FrameKind kind, int valueIndex,
                    const std::function<void(const SeriesPoint&)>& visit) override {
    if (valueIndex < 0 || valueIndex >= ValueColumns) return;
    Transaction own = BeginReadUnlessOpen();
    if (!series_.Visit(kind, valueIndex, own.Open() && writable_, visit)) {
      own.Commit();
      return;
    }
    // The points were all handed on: a copy that cannot be kept is only lost for later.
    try {
      own.Commit();
    } catch (const ArchiveFailure&) {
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

  void Backup(const BackupRequest& request) override;

 protected:
  bool InTransaction() const override { return db_.InTransaction(); }
  void StartWrite() override {
    db_.Execute("BEGIN IMMEDIATE");
    nextFrameId_.reset();
    series_.ForgetChanges();
  }
  // One writer at a time: another station's import waits like any other writer.
  void StartImport(const std::string&) override { StartWrite(); }
  void StartRead() override { db_.Execute("BEGIN"); }
  void CommitTransaction() override {
    series_.NoteChanges();
    db_.Execute("COMMIT");
  }
  void RollbackTransaction() noexcept override {
    series_.ForgetChanges();
    if (db_.InTransaction()) sqlite3_exec(db_.Get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }

 private:
  void Open(const std::string& path, OpenMode mode);
  void OpenConnection(const std::string& path, OpenMode mode);
  void CreateOrMigrate(OpenMode mode);
  std::int64_t DataVersion();

  Statement& Cached(std::unique_ptr<Statement>& slot, std::string_view sql) {
    return sqlite::Prepared(db_, slot, sql);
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

  Database db_;
  SeriesCache series_;
  bool writable_ = false;
  std::int64_t seen_ = 0;  // the data version ChangedSinceLastAsked last saw
  std::unique_ptr<Statement> frameKey_, dataVersion_;
  std::optional<FrameId> nextFrameId_;
  std::unique_ptr<Statement> framesAt_, findUntimed_, frameById_, insertFrame_, updateFrame_, deleteFrame_,
      noteTime_, insertReception_, moveReceptions_, dropReceptions_, receptionsOf_, receptionViews_,
      logByContent_, logsByPath_;
};

void SqliteStore::Open(const std::string& path, OpenMode mode) {
  bool exists = false;
  if (!IsRegularOrMissing(path, exists)) {
    throw ArchiveFailure(path, exists ? ArchiveError::NotAnArchive : ArchiveError::CannotOpen,
                         exists ? "not a regular file" : std::strerror(errno));
  }
  if (!exists && mode != OpenMode::Create)
    throw ArchiveFailure(path, ArchiveError::CannotOpen, "no such file");
  try {
    OpenConnection(path, mode);
  } catch (const ArchiveFailure& failure) {
    ExplainRefusal(failure, path, mode, exists);
  }
  writable_ = mode != OpenMode::Read;
  CreateOrMigrate(mode);
  sqlite::ApplyConnectionSettings(db_, mode);
}

// A reader opens the file read-only, and as immutable only on media that nothing can
// write; SQLite opens the files beside it at the first reading, which is made here so that a
// failure to read them shows at once.
void SqliteStore::OpenConnection(const std::string& path, OpenMode mode) {
  // One store is used by one thread at a time: no lock around every call into the library.
  if (mode == OpenMode::Read) {
    const std::optional<std::string> immutable = sqlite::ImmutableUri(path);
    db_.Open(SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_READONLY | (immutable ? SQLITE_OPEN_URI : 0),
             immutable.value_or(std::string()));
    PragmaValue(db_, "PRAGMA schema_version");
    return;
  }
  db_.Open(SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_READWRITE | (mode == OpenMode::Create ? SQLITE_OPEN_CREATE : 0));
  if (sqlite3_db_readonly(db_.Get(), "main") == 1) {
    throw ArchiveFailure(path, ArchiveError::ReadOnly, "the file is read-only");
  }
}

void SqliteStore::CreateOrMigrate(OpenMode mode) {
  switch (sqlite::PlanSchema(db_, mode)) {
    case SchemaStep::None:
      return;
    case SchemaStep::ReadWithoutSeriesCache:
      series_.Disable();
      return;
    case SchemaStep::Create:
      db_.Execute("PRAGMA journal_mode = WAL");
      break;
    case SchemaStep::Update:
      break;
  }
  Transaction update = BeginWrite();
  sqlite::UpdateSchema(db_);
  update.Commit();
}

std::int64_t SqliteStore::DataVersion() {
  Statement& s = Cached(dataVersion_, "PRAGMA data_version");
  ResetOnExit reset(s);
  // A look that finds a writer rebuilding the shared index fails at once, not after a wait.
  const sqlite::NoWaitWhile quick(db_);
  return s.Step() ? s.Int(0) : 0;
}

// One read transaction holds one snapshot of the archive for every step of the copy.
void SqliteStore::Backup(const BackupRequest& request) {
  const Transaction reading = BeginReadUnlessOpen();
  sqlite::PragmaValue(db_, "SELECT COUNT(*) FROM sqlite_schema");
  std::vector<std::string> ownFiles = OwnFiles();
  // SQLite keeps its files beside the file a symbolic link leads to.
  std::error_code error;
  const std::string real =
      std::filesystem::weakly_canonical(std::filesystem::absolute(Name()), error).string();
  if (!error) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ownFiles.push_back(real + suffix);
  }
  sqlite::CopyArchive(db_, ownFiles, request);
}

}  // namespace

std::unique_ptr<ArchiveStore> OpenSqliteStore(const std::string& path, OpenMode mode,
                                              const StoreSettings& settings) {
  return std::make_unique<SqliteStore>(path, mode, settings);
}

}  // namespace teska::archive
