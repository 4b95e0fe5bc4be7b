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
#include <map>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "archive/archive_error.h"
#include "archive/archive_migration.h"
#include "archive/boot_table.h"
#include "archive/frame_filing.h"
#include "archive/frame_reading.h"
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
using stored::BootColumns;
using stored::ForwardingColumns;
using stored::FrameColumns;
using stored::FrameValuesAt;
using stored::KindNumber;
using stored::KindOf;
using stored::LogColumns;
using stored::ReceptionColumns;
using stored::RoleOf;
using stored::TimeKeyOf;

// Reports through exists whether stat found the path, and returns true only for a regular file or
// for a path that is plainly absent (ENOENT). Any other stat failure returns false with exists
// false, leaving errno for the caller to report; a directory, device or similar returns false with
// exists true.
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

// Fills the hash from the blob's first bytes: a shorter blob leaves the rest of the hash zero, and
// a longer one is cut to the hash's size, so a stored NULL or short value never reads past either
// buffer.
ContentHash HashOf(std::string_view bytes) {
  ContentHash hash{};
  std::memcpy(hash.data(), bytes.data(), std::min(bytes.size(), hash.size()));
  return hash;
}

std::string_view BytesOf(const ContentHash& hash) {
  // A view over the hash's own bytes, valid only while the hash lives; it is bound as a blob and
  // compared byte for byte by FindLogByContent.
  return {reinterpret_cast<const char*>(hash.data()), hash.size()};
}

// The order of frames at one boot and mission time: by earliest reception, those without
// one last, then as they came.
constexpr const char* SlotOrder = "first_reception IS NULL, first_reception, id";

// Puts points that come in mission time and frame id order into the slot order above: those
// of one mission time are held until the next time comes, then handed on sorted.
class SlotOrdering {
 public:
  // Keeps a reference to the visitor, so the function object must outlive this ordering; each
  // point is copied into held_.
  explicit SlotOrdering(const std::function<void(const SeriesPoint&)>& visit) : visit_(visit) {}

  // A point of a new mission time flushes the group held so far before starting the next, so the
  // group held never mixes two times. The input must already come in mission time order, or one
  // time's points would be split into separate groups.
  void Take(const SeriesPoint& point) {
    // Only the front is compared, which is enough because every held point shares that mission
    // time.
    if (!held_.empty() && held_.front().MissionTime != point.MissionTime) Finish();
    held_.push_back(point);
  }

  // Must be called once after the last Take, or the last group is never handed on. It empties
  // held_, so calling it twice hands nothing on the second time.
  void Finish() {
    // A group of one needs no sort. Example: points at one time with receptions 7, none and 5 and
    // frames 1, 2, 3 come out as 5 (frame 3), 7 (frame 1), then the one without reception (frame
    // 2).
    if (held_.size() > 1) std::sort(held_.begin(), held_.end(), EarlierInSlot);
    for (const SeriesPoint& p : held_) visit_(p);
    held_.clear();
  }

 private:
  static bool EarlierInSlot(const SeriesPoint& a, const SeriesPoint& b) {
    // A point with a first reception sorts before one without, as SlotOrder's "first_reception IS
    // NULL" does in SQL.
    if (a.FirstReception.has_value() != b.FirstReception.has_value()) return a.FirstReception.has_value();
    if (a.FirstReception && *a.FirstReception != *b.FirstReception)
      return *a.FirstReception < *b.FirstReception;
    // Equal receptions, or none on both, fall back to frame id, matching the id at the end of
    // SlotOrder.
    return a.Frame < b.Frame;
  }

  // A reference, not a copy: see the constructor.
  const std::function<void(const SeriesPoint&)>& visit_;
  std::vector<SeriesPoint> held_;
};

// Reads a row in the column order of FrameColumns: id, kind number, boot, first reception, marks,
// then the values from FrameValuesAt on.
StoredFrame ReadFrame(const Statement& s) {
  StoredFrame frame;
  frame.Id = s.Int(0);
  frame.Kind = KindOf(s.Int(1));
  frame.Boot = s.Int(2);
  frame.FirstReception = s.OptionalInt(3);
  frame.Marks = static_cast<std::uint8_t>(s.Int(4));
  for (int i = 0; i < ValueCount; ++i) {
    // A NULL value column leaves that value absent: its Present bit stays clear and Value keeps
    // its default.
    if (s.IsNull(FrameValuesAt + i)) continue;
    frame.Record.Value[static_cast<std::size_t>(i)] = s.Real(FrameValuesAt + i);
    frame.Record.Present.set(static_cast<std::size_t>(i));
  }
  return frame;
}

// A frame's fields from ?first on: kind, boot, time key, id, first reception, marks, values.
void BindFrame(Statement& s, const FrameRow& frame, FrameId id) {
  // The frame's id is bound at ?4 in both the insert and the update, where it is the WHERE key;
  // kind is stored as its number and the time key is taken from the frame's record by TimeKeyOf.
  s.Bind(1, std::int64_t{KindNumber(frame.Kind)}).Bind(2, frame.Boot).Bind(3, TimeKeyOf(frame)).Bind(4, id);
  s.BindOptional(5, frame.FirstReception).Bind(6, std::int64_t{frame.Marks});
  // Values bind from ?7 on, one per value; the frame statements name v0 to v20 at ?7 to ?27, so
  // these positions must stay in step with them.
  for (int i = 0; i < ValueCount; ++i) {
    const auto index = static_cast<std::size_t>(i);
    if (frame.Record.Has(index)) {
      s.Bind(7 + i, frame.Record.Value[index]);
    } else {
      s.BindNull(7 + i);
    }
  }
}

// The optional offset lets a query read a reception's eight columns from any starting column;
// every caller here uses the default 0.
ReceptionRow ReadReception(const Statement& s, int at = 0) {
  ReceptionRow r;
  r.Id = s.Int(at);
  r.Copy = s.Int(at + 1);
  r.Station = s.Int(at + 2);
  r.Time = s.OptionalInt(at + 3);
  r.Cluster = s.Int(at + 4);
  r.Role = RoleOf(s.Int(at + 5));
  r.Offset = s.OptionalInt(at + 6);
  r.Running = s.OptionalInt(at + 7);
  return r;
}

// A queue entry's columns: its text is its reception's copy with the blanks cut from it
// (none where the reception is no longer in the archive).
std::string QueueColumns() {
  // zeroblob(n) is n zero bytes, hex makes them "00" n times, and replace turns each "00" into one
  // space, so the copy's text gets back its cut blanks. Example: text "AB" with 3 blanks gives
  // "000000", then "   ", then "AB   ". The cast makes the result a blob, read by ReadQueueEntry's
  // TextOf.
  return stored::QueueColumns("CAST(c.text || replace(hex(zeroblob(c.blanks)), '00', ' ') AS BLOB)");
}

// Columns in the order of ForwardingColumns, as the selects of forward_settings name them.
ForwardingRow ReadForwarding(const Statement& s) {
  ForwardingRow row;
  row.Station = s.Int(0);
  row.Server = TextOf(s.Blob(1));
  row.Norad = s.Int(2);
  row.Callsign = TextOf(s.Blob(3));
  row.Latitude = s.Real(4);
  row.Longitude = s.Real(5);
  row.TokenFile = TextOf(s.Blob(6));
  // Any nonzero stored value reads as enabled.
  row.Enabled = s.Int(7) != 0;
  row.EnabledSince = s.OptionalInt(8);
  row.QueueAfter = s.Int(9);
  return row;
}

// Reads the columns of QueueColumns in their order; the text at column 3 is the copy's text with
// its blanks restored.
QueueEntry ReadQueueEntry(const Statement& s) {
  QueueEntry entry;
  entry.Reception = s.Int(0);
  entry.Station = s.Int(1);
  entry.Received = s.Int(2);
  entry.Text = TextOf(s.Blob(3));
  entry.State = stored::QueueStateOf(s.Int(4));
  entry.Attempts = s.Int(5);
  entry.Failures = s.Int(6);
  entry.NextAttempt = s.Int(7);
  entry.InFlight = s.Int(8) != 0;
  entry.LastStatus = s.OptionalInt(9);
  entry.LastAnswer = TextOf(s.Blob(10));
  entry.AnsweredAt = s.OptionalInt(11);
  return entry;
}

// Binds ?2 to ?8 only; ?1 is the reception id, which UpdateReception binds itself and
// InsertReception leaves to SQLite.
void BindReception(Statement& s, const ReceptionRow& r) {
  s.Bind(2, r.Copy).Bind(3, r.Station).BindOptional(4, r.Time).Bind(5, r.Cluster);
  s.Bind(6, static_cast<std::int64_t>(r.Role)).BindOptional(7, r.Offset).BindOptional(8, r.Running);
}

// Column order must match LogColumns; unsigned counts are stored as signed 64-bit integers and
// cast back here.
LogRow ReadLog(const Statement& s) {
  LogRow log;
  log.Id = s.Int(0);
  log.Station = TextOf(s.Blob(1));
  log.Path = TextOf(s.Blob(2));
  log.Size = static_cast<std::uint64_t>(s.Int(3));
  // The hash is read through HashOf, so a short stored blob gives a hash padded with zeros.
  log.Hash = HashOf(s.Blob(4));
  log.Read = {static_cast<std::uint64_t>(s.Int(5)), static_cast<std::uint64_t>(s.Int(6)), s.Int(7) != 0};
  log.FirstImport = s.Int(8);
  log.LastImport = s.Int(9);
  log.FramesRead = static_cast<std::uint64_t>(s.Int(10));
  log.NewFrames = static_cast<std::uint64_t>(s.Int(11));
  log.NewReceptions = static_cast<std::uint64_t>(s.Int(12));
  log.Rewritten = static_cast<std::uint32_t>(s.Int(13));
  log.AsTyped = s.Int(14) != 0;
  log.TimelessBoot = s.Int(15);
  log.TimelessLast = s.OptionalReal(16);
  return log;
}

// Binds ?2 to ?17; ?1, the log id, is bound only by UpdateLog, and InsertLog lets SQLite choose
// it.
void BindLog(Statement& s, const LogRow& log) {
  // The station is bound as text while the path is bound as a blob, and FindLog, FindLogsByPath
  // and LogsOf bind them the same way; binding a different type would make equality fail.
  s.BindText(2, log.Station).BindBlob(3, log.Path).Bind(4, static_cast<std::int64_t>(log.Size));
  s.BindBlob(5, BytesOf(log.Hash));
  s.Bind(6, static_cast<std::int64_t>(log.Read.Offset)).Bind(7, static_cast<std::int64_t>(log.Read.Lines));
  s.Bind(8, std::int64_t{log.Read.AfterCr ? 1 : 0});
  s.Bind(9, std::int64_t{log.FirstImport}).Bind(10, std::int64_t{log.LastImport});
  s.Bind(11, static_cast<std::int64_t>(log.FramesRead)).Bind(12, static_cast<std::int64_t>(log.NewFrames));
  s.Bind(13, static_cast<std::int64_t>(log.NewReceptions)).Bind(14, std::int64_t{log.Rewritten});
  s.Bind(15, std::int64_t{log.AsTyped ? 1 : 0}).Bind(16, log.TimelessBoot).BindOptional(17, log.TimelessLast);
}

// Columns follow BootColumns; booleans read as any nonzero value.
BootRow ReadBoot(const Statement& s) {
  BootRow b;
  b.Id = s.Int(0);
  b.Name = TextOf(s.Blob(1));
  b.T0 = s.OptionalInt(2);
  b.OpenedT0 = s.OptionalInt(3);
  b.FirstMember = s.OptionalInt(4);
  b.LastMember = s.OptionalInt(5);
  b.Target = s.Int(6);
  b.JoinedByHand = s.Int(7) != 0;
  b.Timeless = s.Int(8) != 0;
  b.SplitFrom = s.Int(9);
  b.SplitAt = s.OptionalInt(10);
  b.OpenedStation = TextOf(s.Blob(11));
  b.OpenedLog = TextOf(s.Blob(12));
  b.Position = s.Int(13);
  return b;
}

// Binds ?2 to ?14 in the column order of the boot insert and update; ?1, the id, is bound by the
// caller.
void BindBoot(Statement& s, const BootRow& b) {
  s.BindBlob(2, b.Name).BindOptional(3, b.T0).BindOptional(4, b.OpenedT0).BindOptional(5, b.FirstMember);
  s.BindOptional(6, b.LastMember).Bind(7, b.Target).Bind(8, std::int64_t{b.JoinedByHand ? 1 : 0});
  s.Bind(9, std::int64_t{b.Timeless ? 1 : 0}).Bind(10, b.SplitFrom).BindOptional(11, b.SplitAt);
  s.BindBlob(12, b.OpenedStation).BindBlob(13, b.OpenedLog).Bind(14, b.Position);
}

// Pulls a lower bound down or an upper bound up toward value; an absent value leaves the bound as
// it was. Example: bound 5, value 3, upper false gives 3; with upper true it stays 5.
template <typename T>
void Widen(std::optional<T>& bound, const std::optional<T>& value, bool upper) {
  if (!value) return;
  if (!bound || (upper ? *value > *bound : *value < *bound)) bound = value;
}

// Builds a JSON array for json_each: ids 3 and 7 give "[3,7]", none gives "[]". The size check
// adds a comma before every id but the first, since only "[" is there before the first.
std::string JsonList(const std::vector<LogId>& ids) {
  std::string list = "[";
  for (const LogId id : ids) list += (list.size() > 1 ? "," : "") + std::to_string(id);
  return list + "]";
}

// A bare file name has an empty parent, taken as the current folder: "archive.db" gives ".".
std::string FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder.string();
}

// A failure to open an archive, in the words of what was refused: a reader's as a failure to
// read (with the files beside it that were missing, where that was why), and a new archive's
// as its folder's, where that may not be written.
[[noreturn]] void ExplainRefusal(const ArchiveFailure& failure, const std::string& path, OpenMode mode,
                                 bool existed) {
  // Only a read-only or cannot-open failure is reworded; any other code is rethrown unchanged at
  // the end.
  const bool refused = failure.Code() == ArchiveError::ReadOnly || failure.Code() == ArchiveError::CannotOpen;
  // For a reader, a report of files missing beside the archive replaces SQLite's detail when there
  // is one, and the code becomes CannotRead.
  if (refused && mode == OpenMode::Read) {
    const std::string missing = sqlite::MissingFilesBesideIt(path);
    throw ArchiveFailure(path, ArchiveError::CannotRead, missing.empty() ? failure.Detail() : missing);
  }
  // For a new file that did not exist, the folder is checked for write and search rights with the
  // effective ids (AT_EACCESS), as creating a file there needs both.
  if (refused && mode == OpenMode::Create && !existed) {
    const std::string folder = FolderOf(path);
    if (::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
      // A missing folder, or a path part that is not a folder, is reported as CannotOpen; any
      // other refusal of the folder as ReadOnly with the system's reason.
      if (errno == ENOENT || errno == ENOTDIR)
        throw ArchiveFailure(path, ArchiveError::CannotOpen, "its folder " + folder + " does not exist");
      throw ArchiveFailure(
          path, ArchiveError::ReadOnly,
          "cannot create it: its folder " + folder + " may not be written: " + std::strerror(errno));
    }
  }
  // Reached when no rewording applies, including a Create whose folder passes the check.
  throw failure;
}

class SqliteStore final : public ArchiveStore {
 public:
  // An archive file at path; with a display name, a private temporary database that stands
  // for the archive of that name.
  SqliteStore(const std::string& path, OpenMode mode, const StoreSettings& settings)
      : db_(path, settings), series_(db_, [this](BootId boot) { return Boots().PositionOf(boot); }) {
    // Open may throw before the constructor ends, and then the store is never built.
    Open(path, mode);
    // Taken after opening and any update, so the first ChangedSinceLastAsked reports only commits
    // made by other connections after this point.
    seen_ = DataVersion();
  }
  SqliteStore(const std::string& displayName, const StoreSettings& settings)
      : db_(displayName, settings),
        series_(db_, [this](BootId boot) { return Boots().PositionOf(boot); }),
        temporary_(true) {
    // No mutex is asked for: one store is used by one thread at a time.
    db_.OpenTemporary(SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX);
    writable_ = true;
    // The tables are made in a write transaction of their own, committed before the store is
    // handed out.
    sqlite::ApplyConnectionSettings(db_, OpenMode::Read);
    Transaction create = BeginWrite();
    sqlite::CreateTables(db_, false);
    sqlite::MarkCurrent(db_);
    create.Commit();
  }

  // Set by OpenReadingCopy once the copy has been filled, so Migrated reports the migration that
  // filled it.
  void SetMigrated(MigrationReport report) { migrated_ = report; }
  // Opened to read, an archive of an older version: it is read through a copy brought up to date.
  bool ReadsThroughCopy() const { return readThrough_; }
  const Database& Db() const { return db_; }

  const std::string& Name() const override { return db_.Name(); }

  // The file and every file SQLite keeps beside it.
  std::vector<std::string> OwnFiles() const override {
    std::vector<std::string> files;
    // A temporary database has no files of its own to list.
    if (temporary_) return files;
    // The archive name followed by the names of the write-ahead log, its shared index and the
    // rollback journal.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) files.push_back(Name() + suffix);
    return files;
  }

  // By SQLite's count of the commits of other connections that this one has seen: a look
  // into the shared index of the write-ahead log, which never waits for a writer. Inside a
  // transaction its snapshot hides later changes: unknown then.
  ArchiveChange ChangedSinceLastAsked() override {
    // A private temporary database has no other connections whose commits could be counted.
    if (temporary_) return ArchiveChange::Unknown;
    if (db_.InTransaction()) return ArchiveChange::Unknown;
    std::int64_t version = 0;
    try {
      // DataVersion does not wait for a writer rebuilding the shared index; its failure is taken
      // as unknown and seen_ is left as it was.
      version = DataVersion();
    } catch (const ArchiveFailure&) {
      return ArchiveChange::Unknown;
    }
    // Equal counts mean no other connection committed since the last call; a change is reported
    // once, as seen_ then takes the new count.
    if (version == seen_) return ArchiveChange::Unchanged;
    seen_ = version;
    return ArchiveChange::Changed;
  }

  std::optional<MigrationReport> Migrated() const override { return migrated_; }

  // Stations and boots.

  StationId Station(const std::string& name) override {
    {
      // The lookup is scoped so that its cached statement is reset before the insert below runs on
      // the same connection.
      Statement& s = Cached(stationByName_, "SELECT id FROM stations WHERE name = ?1");
      ResetOnExit reset(s);
      s.BindText(1, name);
      if (s.Step()) return s.Int(0);
    }
    // A station that is not found is added with current 0 and its new rowid returned; calling
    // twice with the same name returns the same id.
    Statement s(db_, "INSERT INTO stations(name, current) VALUES(?1, 0)");
    s.BindText(1, name).Run();
    return sqlite3_last_insert_rowid(db_.Get());
  }

  std::vector<StationRow> Stations() override {
    // Rows come in id order, with the optional member bounds read as absent where NULL.
    Statement s(db_, "SELECT id, name, current, first_member, last_member FROM stations ORDER BY id");
    std::vector<StationRow> stations;
    while (s.Step())
      stations.push_back({s.Int(0), TextOf(s.Blob(1)), s.Int(2), s.OptionalInt(3), s.OptionalInt(4)});
    return stations;
  }

  void UpdateStation(const StationRow& station) override {
    Statement s(db_, "UPDATE stations SET current = ?2, first_member = ?3, last_member = ?4 WHERE id = ?1");
    s.Bind(1, station.Id).Bind(2, station.Current).BindOptional(3, station.FirstMember);
    s.BindOptional(4, station.LastMember).Run();
  }

  void DeleteStation(StationId id) override {
    // Only the stations row is deleted here; receptions that name the station are left as they
    // are.
    Statement(db_, "DELETE FROM stations WHERE id = ?1").Bind(1, id).Run();
  }

  // Read in full and in id order; Boots() builds its cached table from these rows.
  std::vector<BootRow> BootRows() override {
    Statement s(db_, std::string("SELECT ") + BootColumns + " FROM boots ORDER BY id");
    std::vector<BootRow> boots;
    while (s.Step()) boots.push_back(ReadBoot(s));
    return boots;
  }

  BootId InsertBoot(const BootRow& boot) override {
    Statement s(db_,
                "INSERT INTO boots(id, name, t0, opened_t0, first_member, last_member, target, by_hand, "
                "timeless, split_from, split_at, opened_station, opened_log, position) "
                "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14)");
    // An id of 0 binds NULL, so SQLite assigns the next rowid; a nonzero id is kept, and the
    // returned rowid is that id.
    if (boot.Id != 0) {
      s.Bind(1, boot.Id);
    } else {
      s.BindNull(1);
    }
    BindBoot(s, boot);
    s.Run();
    // The cached table is dropped so that the next Boots() reads the new boot.
    boots_.reset();
    return sqlite3_last_insert_rowid(db_.Get());
  }

  void UpdateBoot(const BootRow& boot) override {
    // A copy, not a reference: boots_ is reset below, which would destroy a reference into it
    // before the comparison.
    const BootTable before = Boots();
    Statement s(db_,
                "UPDATE boots SET name = ?2, t0 = ?3, opened_t0 = ?4, first_member = ?5, last_member = ?6, "
                "target = ?7, by_hand = ?8, timeless = ?9, split_from = ?10, split_at = ?11, "
                "opened_station = ?12, opened_log = ?13, position = ?14 WHERE id = ?1");
    s.Bind(1, boot.Id);
    BindBoot(s, boot);
    s.Run();
    boots_.reset();
    // The series keep their points in the boots' order: a new order is a change of every place.
    if (before.Order() != Boots().Order()) series_.TouchEverything();
  }

  // Drops the cached table so that Boots() no longer lists the deleted boot.
  void DeleteBoot(BootId id) override {
    Statement(db_, "DELETE FROM boots WHERE id = ?1").Bind(1, id).Run();
    boots_.reset();
  }

  // One writer at a time holds the whole file: nobody else finds boots meanwhile.
  bool HoldBoots() override { return false; }

  // Frames and copies.

  std::vector<SlotFrame> Slot(FrameKind kind, BootId boot, double missionTime) override {
    // The slot's frames in SlotOrder: earliest first reception first, those without one last, then
    // by id.
    Statement& s = Cached(
        slot_, std::string("SELECT ") + FrameColumns +
                   " FROM frames WHERE kind = ?1 AND boot = ?2 AND time_key = ?3 ORDER BY " + SlotOrder);
    std::vector<SlotFrame> frames;
    {
      ResetOnExit reset(s);
      s.Bind(1, std::int64_t{KindNumber(kind)}).Bind(2, boot).Bind(3, missionTime);
      while (s.Step()) frames.push_back({ReadFrame(s), {}});
    }
    for (SlotFrame& frame : frames) frame.Copies = CopiesOfFrame(frame.Frame.Id);
    return frames;
  }

  std::optional<SlotFrame> UntimedFrame(FrameKind kind, std::string_view text) override {
    // Only copies marked untimed whose text equals the given bytes are looked at; the text is
    // bound as a blob as InsertCopy stores it.
    Statement& s = Cached(untimed_, "SELECT frame FROM copies WHERE untimed = 1 AND text = ?1");
    std::vector<FrameId> candidates;
    {
      ResetOnExit reset(s);
      s.BindBlob(1, text);
      while (s.Step()) candidates.push_back(s.Int(0));
    }
    // Candidates are gathered first so that the cached statement is reset before FrameWithCopies
    // uses others. The first candidate of the wanted kind, in the order SQLite returned them, is
    // the result.
    for (const FrameId id : candidates) {
      std::optional<SlotFrame> frame = FrameWithCopies(id);
      if (frame && frame->Frame.Kind == kind) return frame;
    }
    return std::nullopt;
  }

  std::optional<SlotFrame> FrameWithCopies(FrameId id) override {
    // Null when no frame has the id; otherwise the frame and its copies in id order.
    Statement& s = Cached(frameById_, std::string("SELECT ") + FrameColumns + " FROM frames WHERE id = ?1");
    SlotFrame frame;
    {
      ResetOnExit reset(s);
      s.Bind(1, id);
      if (!s.Step()) return std::nullopt;
      frame.Frame = ReadFrame(s);
    }
    frame.Copies = CopiesOfFrame(id);
    return frame;
  }

  std::optional<double> LatestMissionTime(FrameKind kind, BootId boot) override {
    // The largest time key of that kind and boot; nullopt when the boot holds none of that kind.
    Statement& s = Cached(
        latest_, "SELECT time_key FROM frames WHERE kind = ?1 AND boot = ?2 ORDER BY time_key DESC LIMIT 1");
    ResetOnExit reset(s);
    s.Bind(1, std::int64_t{KindNumber(kind)}).Bind(2, boot);
    if (!s.Step()) return std::nullopt;
    return s.Real(0);
  }

  FrameId InsertFrame(const FrameRow& frame) override {
    // The next id is found once per write transaction (StartWrite clears it) as the largest id
    // plus one, so an empty table starts at 1; later inserts in the same transaction count up
    // without asking SQLite.
    if (!nextFrameId_) {
      Statement s(db_, "SELECT COALESCE(MAX(id), 0) + 1 FROM frames");
      s.Step();
      nextFrameId_ = s.Int(0);
    }
    // Post-increment: this frame takes the current number and the next one gets the number after
    // it.
    const FrameId id = (*nextFrameId_)++;
    // The slot's series data is marked as changed before the row is written.
    series_.Touch(frame.Kind, frame.Boot, TimeKeyOf(frame));
    Statement& s =
        Cached(insertFrame_,
               "INSERT INTO frames(kind, boot, time_key, id, first_reception, marks, v0, v1, v2, v3, v4, "
               "v5, v6, v7, v8, v9, v10, v11, v12, v13, v14, v15, v16, v17, v18, v19, v20) "
               "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
               "?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27)");
    // The frame's own Id field is not used: the id given here is bound at ?4 instead.
    BindFrame(s, frame, id);
    s.Run();
    return id;
  }

  void UpdateFrame(const FrameRow& frame) override {
    {
      // The frame's old slot is read before the update, so that both the slot it leaves and the
      // slot it joins are marked as changed; a missing frame marks only the new slot.
      Statement& before = Cached(frameKey_, "SELECT kind, boot, time_key FROM frames WHERE id = ?1");
      ResetOnExit reset(before);
      before.Bind(1, frame.Id);
      if (before.Step()) series_.Touch(KindOf(before.Int(0)), before.Int(1), before.Real(2));
    }
    series_.Touch(frame.Kind, frame.Boot, TimeKeyOf(frame));
    Statement& s =
        Cached(updateFrame_,
               "UPDATE frames SET kind = ?1, boot = ?2, time_key = ?3, first_reception = ?5, marks = ?6, "
               "v0 = ?7, v1 = ?8, v2 = ?9, v3 = ?10, v4 = ?11, v5 = ?12, v6 = ?13, v7 = ?14, v8 = ?15, "
               "v9 = ?16, v10 = ?17, v11 = ?18, v12 = ?19, v13 = ?20, v14 = ?21, v15 = ?22, v16 = ?23, "
               "v17 = ?24, v18 = ?25, v19 = ?26, v20 = ?27 WHERE id = ?4");
    // The id bound at ?4 is the WHERE key here, and ?1 to ?27 set every other column.
    BindFrame(s, frame, frame.Id);
    s.Run();
  }

  void DeleteFrame(FrameId id) override {
    // RETURNING hands back the deleted row's kind, boot and time key, which TouchReturned reads to
    // mark that slot as changed; a missing id returns no row and marks nothing.
    Statement& s = Cached(deleteFrame_, "DELETE FROM frames WHERE id = ?1 RETURNING kind, boot, time_key");
    s.Bind(1, id);
    series_.TouchReturned(s);
  }

  // Returns the id SQLite assigned to the new copy; untimed is stored as 0 or 1.
  CopyId InsertCopy(const CopyRow& copy) override {
    Statement& s =
        Cached(insertCopy_, "INSERT INTO copies(frame, text, blanks, untimed) VALUES(?1, ?2, ?3, ?4)");
    s.Bind(1, copy.Frame).BindBlob(2, copy.Text).Bind(3, std::int64_t{copy.Blanks});
    s.Bind(4, std::int64_t{copy.Untimed ? 1 : 0}).Run();
    return sqlite3_last_insert_rowid(db_.Get());
  }

  std::optional<CopyRow> CopyById(CopyId id) override {
    Statement& s = Cached(copyById_, "SELECT id, frame, text, blanks, untimed FROM copies WHERE id = ?1");
    ResetOnExit reset(s);
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    // The columns in order: id, frame, text, blanks count, untimed flag.
    return CopyRow{s.Int(0), s.Int(1), TextOf(s.Blob(2)), static_cast<int>(s.Int(3)), s.Int(4) != 0};
  }

  // Only the copy's frame changes; its receptions follow it, since they refer to the copy.
  void MoveCopy(CopyId copy, FrameId frame) override {
    Statement& s = Cached(moveCopy_, "UPDATE copies SET frame = ?2 WHERE id = ?1");
    s.Bind(1, copy).Bind(2, frame).Run();
  }

  void DeleteCopy(CopyId copy) override {
    Statement& s = Cached(deleteCopy_, "DELETE FROM copies WHERE id = ?1");
    s.Bind(1, copy).Run();
  }

  // Receptions and lines.

  std::optional<ReceptionRow> FindReception(FrameId frame, StationId station,
                                            std::optional<UtcNanos> time) override {
    // The first matching reception, by id, among all copies of the frame. "IS" rather than "="
    // makes an absent time match only receptions stored without a time.
    Statement& s =
        Cached(findReception_,
               "SELECT r.id, r.copy, r.station, r.time, r.cluster, r.role, r.offset_ns, r.running_t0 "
               "FROM copies c JOIN receptions r ON r.copy = c.id "
               "WHERE c.frame = ?1 AND r.station = ?2 AND r.time IS ?3 ORDER BY r.id LIMIT 1");
    ResetOnExit reset(s);
    s.Bind(1, frame).Bind(2, station).BindOptional(3, time);
    if (!s.Step()) return std::nullopt;
    return ReadReception(s);
  }

  ReceptionId InsertReception(const ReceptionRow& reception) override {
    // The id column is left out so that SQLite assigns it; the returned rowid is that id.
    Statement& s = Cached(insertReception_,
                          "INSERT INTO receptions(copy, station, time, cluster, role, offset_ns, running_t0) "
                          "VALUES(?2, ?3, ?4, ?5, ?6, ?7, ?8)");
    BindReception(s, reception);
    s.Run();
    return sqlite3_last_insert_rowid(db_.Get());
  }

  void UpdateReception(const ReceptionRow& reception) override {
    Statement& s =
        Cached(updateReception_,
               "UPDATE receptions SET copy = ?2, station = ?3, time = ?4, cluster = ?5, role = ?6, "
               "offset_ns = ?7, running_t0 = ?8 WHERE id = ?1");
    // ?1 is the WHERE key; BindReception fills ?2 to ?8.
    s.Bind(1, reception.Id);
    BindReception(s, reception);
    s.Run();
  }

  void DeleteReception(ReceptionId id) override {
    // The reception's lines are removed first, so no line is left naming a reception that is gone.
    Statement& lines = Cached(deleteReceptionLines_, "DELETE FROM lines WHERE reception = ?1");
    lines.Bind(1, id).Run();
    Statement& s = Cached(deleteReception_, "DELETE FROM receptions WHERE id = ?1");
    s.Bind(1, id).Run();
  }

  // Every reception of every copy of the frame, by reception id.
  std::vector<ReceptionRow> ReceptionsOfFrame(FrameId frame) override {
    Statement& s =
        Cached(receptionsOfFrame_,
               "SELECT r.id, r.copy, r.station, r.time, r.cluster, r.role, r.offset_ns, r.running_t0 "
               "FROM copies c JOIN receptions r ON r.copy = c.id WHERE c.frame = ?1 ORDER BY r.id");
    return Receptions(s, frame);
  }

  std::vector<ReceptionRow> ReceptionsOfCopy(CopyId copy) override {
    Statement& s = Cached(receptionsOfCopy_, std::string("SELECT ") + ReceptionColumns +
                                                 " FROM receptions WHERE copy = ?1 ORDER BY id");
    return Receptions(s, copy);
  }

  // With withoutTimeOnly, only receptions stored without a time are returned; the statement is
  // built fresh each call because its text depends on that choice.
  std::vector<ReceptionRow> ReceptionsOfCluster(BootId cluster, bool withoutTimeOnly) override {
    Statement s(db_, std::string("SELECT ") + ReceptionColumns + " FROM receptions WHERE cluster = ?1" +
                         (withoutTimeOnly ? " AND time IS NULL" : "") + " ORDER BY id");
    return Receptions(s, cluster);
  }

  // True when any reception names the cluster; false also where the query yields no row.
  bool ClusterHeld(BootId cluster) override {
    Statement s(db_, "SELECT EXISTS(SELECT 1 FROM receptions WHERE cluster = ?1)");
    s.Bind(1, cluster);
    return s.Step() && s.Int(0) != 0;
  }

  // OR IGNORE turns a line that violates a constraint of the table into no change; sqlite3_changes
  // then reports 0, so the result is false for such a line and true for a new one.
  bool InsertLine(LogId log, std::uint64_t line, ReceptionId reception) override {
    Statement& s =
        Cached(insertLine_, "INSERT OR IGNORE INTO lines(log, line, reception) VALUES(?1, ?2, ?3)");
    s.Bind(1, log).Bind(2, static_cast<std::int64_t>(line)).Bind(3, reception).Run();
    return sqlite3_changes(db_.Get()) > 0;
  }

  void MoveLines(ReceptionId from, ReceptionId to) override {
    // OR IGNORE skips each line that would violate a constraint once moved; those lines stay under
    // the old reception.
    Statement& s = Cached(moveLines_, "UPDATE OR IGNORE lines SET reception = ?2 WHERE reception = ?1");
    s.Bind(1, from).Bind(2, to).Run();
    // A line that held both keeps one.
    Statement& d = Cached(deleteReceptionLines_, "DELETE FROM lines WHERE reception = ?1");
    d.Bind(1, from).Run();
  }

  // Lines already present for the target log, or otherwise refused by a constraint, are skipped;
  // the source log keeps all its lines.
  void CopyLinesOfLog(LogId from, LogId to) override {
    Statement s(db_,
                "INSERT OR IGNORE INTO lines(log, line, reception) SELECT ?2, line, reception FROM lines "
                "WHERE log = ?1");
    s.Bind(1, from).Bind(2, to).Run();
  }

  // Zero when the reception has no lines.
  std::uint64_t LineCount(ReceptionId reception) override {
    Statement& s = Cached(lineCount_, "SELECT COUNT(*) FROM lines WHERE reception = ?1");
    ResetOnExit reset(s);
    s.Bind(1, reception);
    return s.Step() ? static_cast<std::uint64_t>(s.Int(0)) : 0;
  }

  // One id is returned per deleted line, so a reception with several lines in the log appears
  // several times.
  std::vector<ReceptionId> DeleteLinesOf(LogId log) override {
    Statement s(db_, "DELETE FROM lines WHERE log = ?1 RETURNING reception");
    s.Bind(1, log);
    std::vector<ReceptionId> held;
    while (s.Step()) held.push_back(s.Int(0));
    return held;
  }

  // Null when no reception has that id; the columns follow ReceptionColumns.
  std::optional<ReceptionRow> Reception(ReceptionId id) override {
    Statement& s =
        Cached(receptionById_, std::string("SELECT ") + ReceptionColumns + " FROM receptions WHERE id = ?1");
    ResetOnExit reset(s);
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return ReadReception(s);
  }

  // The earliest line by log id, then by line number, with the path of its log.
  std::optional<LineRef> FirstLineOf(ReceptionId reception) override {
    Statement s(
        db_,
        "SELECT l.log, g.path, l.line FROM lines l JOIN logs g ON g.id = l.log WHERE l.reception = ?1 "
        "ORDER BY l.log, l.line LIMIT 1");
    s.Bind(1, reception);
    if (!s.Step()) return std::nullopt;
    return LineRef{s.Int(0), TextOf(s.Blob(1)), static_cast<std::uint64_t>(s.Int(2))};
  }

  // Receptions of one station whose frame also has a reception by the other station at the same
  // time; "IS" makes two receptions without a time count as coinciding too.
  std::vector<ReceptionRow> CoincidingReceptions(StationId station, StationId other) override {
    Statement s(db_,
                "SELECT r.id, r.copy, r.station, r.time, r.cluster, r.role, r.offset_ns, r.running_t0 "
                "FROM receptions r JOIN copies c ON c.id = r.copy WHERE r.station = ?1 AND EXISTS("
                "SELECT 1 FROM copies oc JOIN receptions o ON o.copy = oc.id "
                "WHERE oc.frame = c.frame AND o.station = ?2 AND o.time IS r.time) ORDER BY r.id");
    // ?2 is bound here and ?1, the station, by Receptions, which also resets the statement.
    s.Bind(2, other);
    return Receptions(s, station);
  }

  std::uint64_t MoveReceptions(StationId from, StationId to) override {
    Statement s(db_, "UPDATE receptions SET station = ?2 WHERE station = ?1");
    s.Bind(1, from).Bind(2, to).Run();
    // The number of rows changed by this update.
    return static_cast<std::uint64_t>(sqlite3_changes64(db_.Get()));
  }

  std::optional<UtcNanos> LatestReceptionTime() override {
    // MAX over no rows gives NULL, read as nullopt.
    Statement s(db_, "SELECT MAX(time) FROM receptions WHERE time IS NOT NULL");
    s.Step();
    return s.OptionalInt(0);
  }

  void ForEachTimedReception(UtcNanos from, bool backwards,
                             const std::function<bool(const ReceptionRow&)>& visit) override {
    // Backwards takes times strictly before from, latest first; forwards takes times from from on,
    // ordered by time, offset, station and id. Either way a reception without a time never
    // compares true, so it is left out.
    Statement s(db_, backwards
                         ? std::string("SELECT ") + ReceptionColumns +
                               " FROM receptions WHERE time < ?1 ORDER BY time DESC"
                         : std::string("SELECT ") + ReceptionColumns +
                               " FROM receptions WHERE time >= ?1 ORDER BY time, offset_ns, station, id");
    s.Bind(1, std::int64_t{from});
    while (s.Step()) {
      // The visitor returns false to stop the walk early.
      if (!visit(ReadReception(s))) return;
    }
  }

  // Logs.

  std::optional<LogRow> FindLogByContent(const std::string& station, std::uint64_t size,
                                         const ContentHash& hash) override {
    // The oldest log, by id, of that station, size and hash.
    Statement& s = Cached(logByContent_, std::string("SELECT ") + LogColumns +
                                             " FROM logs WHERE station = ?1 AND size = ?2 AND hash = ?3 "
                                             "ORDER BY id LIMIT 1");
    ResetOnExit reset(s);
    s.BindText(1, station).Bind(2, static_cast<std::int64_t>(size)).BindBlob(3, BytesOf(hash));
    if (!s.Step()) return std::nullopt;
    return ReadLog(s);
  }

  std::optional<LogRow> FindLog(const std::string& station, const std::string& path) override {
    // Both fields must match; at most the first row found is read.
    Statement s(db_, std::string("SELECT ") + LogColumns + " FROM logs WHERE path = ?1 AND station = ?2");
    s.BindBlob(1, path).BindText(2, station);
    if (!s.Step()) return std::nullopt;
    return ReadLog(s);
  }

  std::optional<LogRow> LogById(LogId id) override {
    Statement s(db_, std::string("SELECT ") + LogColumns + " FROM logs WHERE id = ?1");
    s.Bind(1, id);
    if (!s.Step()) return std::nullopt;
    return ReadLog(s);
  }

  // Every log of that path, across stations, oldest first.
  std::vector<LogRow> FindLogsByPath(const std::string& path) override {
    Statement s(db_, std::string("SELECT ") + LogColumns + " FROM logs WHERE path = ?1 ORDER BY id");
    s.BindBlob(1, path);
    std::vector<LogRow> logs;
    while (s.Step()) logs.push_back(ReadLog(s));
    return logs;
  }

  std::vector<LogRow> LogsOf(const std::string& station) override {
    Statement s(db_, std::string("SELECT ") + LogColumns + " FROM logs WHERE station = ?1 ORDER BY id");
    s.BindText(1, station);
    std::vector<LogRow> logs;
    while (s.Step()) logs.push_back(ReadLog(s));
    return logs;
  }

  // Lines the update would collide on stay under the old log, and the delete below removes them.
  void MoveLogLines(LogId from, LogId to) override {
    Statement(db_, "UPDATE OR IGNORE lines SET log = ?2 WHERE log = ?1").Bind(1, from).Bind(2, to).Run();
    // A line that both held keeps one.
    Statement(db_, "DELETE FROM lines WHERE log = ?1").Bind(1, from).Run();
  }

  // ?1 is not in the insert: SQLite assigns the id, returned as its rowid.
  LogId InsertLog(const LogRow& log) override {
    Statement s(
        db_,
        "INSERT INTO logs(station, path, size, hash, read_offset, read_lines, read_after_cr, first_import, "
        "last_import, frames_read, new_frames, new_receptions, rewritten, as_typed, timeless_boot, "
        "timeless_last) VALUES(?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17)");
    BindLog(s, log);
    s.Run();
    return sqlite3_last_insert_rowid(db_.Get());
  }

  void UpdateLog(const LogRow& log) override {
    Statement s(
        db_,
        "UPDATE logs SET station = ?2, path = ?3, size = ?4, hash = ?5, read_offset = ?6, read_lines = ?7, "
        "read_after_cr = ?8, first_import = ?9, last_import = ?10, frames_read = ?11, new_frames = ?12, "
        "new_receptions = ?13, rewritten = ?14, as_typed = ?15, timeless_boot = ?16, timeless_last = ?17 "
        "WHERE id = ?1");
    s.Bind(1, log.Id);
    BindLog(s, log);
    s.Run();
  }

  // Only the log's own row is deleted here; its lines are left.
  void DeleteLog(LogId id) override { Statement(db_, "DELETE FROM logs WHERE id = ?1").Bind(1, id).Run(); }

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
    // A copy of the boot table, so that sorting by position below does not depend on the cache.
    const BootTable boots = Boots();
    Statement s(
        db_,
        "SELECT f.kind, f.boot, COUNT(DISTINCT f.id), MIN(f.time_key), MAX(f.time_key), MIN(r.time), "
        "MAX(r.time) FROM lines l JOIN receptions r ON r.id = l.reception JOIN copies c ON c.id = r.copy "
        "JOIN frames f ON f.id = c.frame WHERE l.log = ?1 GROUP BY f.kind, f.boot");
    // One statement is reused for every log: bound, stepped to the end, then reset before the next
    // log binds.
    for (LogSummary& summary : summaries) {
      s.Bind(1, summary.Log.Id);
      while (s.Step()) {
        const BootId boot = s.Int(1);
        (s.Int(0) == 0 ? summary.SystFrames : summary.MemsFrames) += static_cast<std::uint64_t>(s.Int(2));
        // Frames of boot 0 count toward the totals and reception times but give no mission time
        // range and no boot in the list.
        if (boot != 0) {
          Widen(summary.FirstMissionTime, s.OptionalReal(3), false);
          Widen(summary.LastMissionTime, s.OptionalReal(4), true);
          if (std::find(summary.Boots.begin(), summary.Boots.end(), boot) == summary.Boots.end())
            summary.Boots.push_back(boot);
        }
        Widen(summary.FirstReception, s.OptionalInt(5), false);
        Widen(summary.LastReception, s.OptionalInt(6), true);
      }
      s.Reset();
      // Boots are listed in the boot table's order of positions, not by id.
      std::sort(summary.Boots.begin(), summary.Boots.end(),
                [&](BootId a, BootId b) { return boots.PositionOf(a) < boots.PositionOf(b); });
    }
    return summaries;
  }

  // Readings.

  void ForEachFrameIn(const BootRange& range, const std::function<void(const StoredFrame&)>& visit) override {
    // Boot 0 always takes the text column, the longest text among the frame's copies with ties by
    // text, since it orders its frames by that text.
    const std::string text = range.WithText || range.Boot == 0
                                 ? ", (SELECT text FROM copies c WHERE c.frame = f.id ORDER BY length(text) "
                                   "DESC, text LIMIT 1) AS t"
                                 : ", NULL";
    std::string sql =
        std::string("SELECT ") + FrameColumns + text +
        " FROM frames f WHERE kind = ?1 AND boot = ?2 AND time_key >= ?3 AND time_key <= ?4 AND "
        "(?5 IS NULL OR first_reception >= ?5) AND (?6 IS NULL OR first_reception <= ?6) ORDER BY ";
    // Example: boot 0 orders by text then id; any other boot orders by time key, then SlotOrder
    // within one time.
    sql += range.Boot == 0 ? "t, id" : std::string("time_key, ") + SlotOrder;
    // A limit of 0 or less adds no LIMIT clause; the number comes from an integer, not from text.
    if (range.Limit > 0) sql += " LIMIT " + std::to_string(range.Limit);
    Statement s(db_, sql);
    s.Bind(1, std::int64_t{KindNumber(range.Kind)}).Bind(2, range.Boot);
    // An absent bound becomes the matching infinity, so every finite time key passes.
    s.Bind(3, range.From.value_or(-std::numeric_limits<double>::infinity()));
    s.Bind(4, range.To.value_or(std::numeric_limits<double>::infinity()));
    // NULL reception bounds make their conditions true through "?5 IS NULL" and "?6 IS NULL", so
    // they filter nothing.
    s.BindOptional(5, range.FromReception).BindOptional(6, range.ToReception);
    while (s.Step()) {
      StoredFrame frame = ReadFrame(s);
      // The text column follows FrameColumns and is read at index 26; NULL leaves Text unset.
      if (!s.IsNull(26)) frame.Text = TextOf(s.Blob(26));
      visit(frame);
    }
  }

  std::vector<StoredFrame> FramesOfLogs(FrameKind kind, const std::vector<LogId>& logs,
                                        bool withText) override {
    // Frames of the kind that have a copy with a reception holding a line in any of the given
    // logs; each frame comes once, because of the IN subquery.
    Statement s(
        db_,
        std::string("SELECT ") + FrameColumns +
            (withText ? ", (SELECT text FROM copies x WHERE x.frame = f.id ORDER BY length(text) DESC, "
                        "text LIMIT 1)"
                      : ", NULL") +
            " FROM frames f WHERE f.kind = ?1 AND f.id IN (SELECT c.frame FROM lines l JOIN receptions r "
            "ON r.id = l.reception JOIN copies c ON c.id = r.copy WHERE l.log IN "
            "(SELECT value FROM json_each(?2)))");
    // The ids reach SQL as one JSON text bound at ?2 and unpacked by json_each, so the statement
    // text does not depend on how many logs there are.
    const std::string list = JsonList(logs);
    s.Bind(1, std::int64_t{KindNumber(kind)}).BindText(2, list);
    std::vector<StoredFrame> frames;
    while (s.Step()) {
      frames.push_back(ReadFrame(s));
      if (!s.IsNull(26)) frames.back().Text = TextOf(s.Blob(26));
    }
    return frames;
  }

  std::vector<CopyView> CopiesOf(FrameId frame) override {
    // One row per line of each reception, and one row with NULL line fields for a reception
    // without lines, through the LEFT JOINs. Ordering by copy, then by reception's time, station
    // name and id keeps the rows of one copy together and the rows of one reception together.
    Statement s(db_,
                "SELECT c.id, c.text, r.id, s.name, r.time, r.role, l.log, g.path, l.line FROM copies c "
                "JOIN receptions r ON r.copy = c.id JOIN stations s ON s.id = r.station "
                "LEFT JOIN lines l ON l.reception = r.id LEFT JOIN logs g ON g.id = l.log "
                "WHERE c.frame = ?1 ORDER BY c.id, r.time IS NULL, r.time, s.name, r.id, l.log, l.line");
    s.Bind(1, frame);
    std::vector<CopyView> copies;
    // The reception id last taken into the current copy; it is reset to 0 for each new copy, so a
    // reception row is always added first.
    ReceptionId last = 0;
    while (s.Step()) {
      if (copies.empty() || copies.back().Id != s.Int(0)) {
        copies.push_back({s.Int(0), TextOf(s.Blob(1)), {}});
        last = 0;
      }
      CopyView& copy = copies.back();
      // A change of reception id starts a new reception within the copy; further rows of the same
      // reception only add lines.
      if (s.Int(2) != last) {
        copy.Receptions.push_back({TextOf(s.Blob(3)), s.OptionalInt(4), RoleOf(s.Int(5)), {}});
        last = s.Int(2);
      }
      // A NULL log marks a reception without lines, which keeps an empty list.
      if (!s.IsNull(6))
        copy.Receptions.back().Lines.push_back(
            {s.Int(6), TextOf(s.Blob(7)), static_cast<std::uint64_t>(s.Int(8))});
    }
    // The copies are then put in order of their earliest reception, replacing the copy-id order of
    // the query.
    SortCopies(copies);
    return copies;
  }

  void ForEachFrameOfKind(FrameKind kind, const std::function<void(const SlotFrame&)>& visit) override {
    // Read in pages by id, so that a visitor may change the frames it was given.
    FrameId after = 0;
    while (true) {
      std::vector<SlotFrame> page;
      {
        // The page statement is closed before any visitor runs, so a visitor may change frames
        // without a statement still reading the table.
        Statement s(db_, std::string("SELECT ") + FrameColumns +
                             " FROM frames WHERE id > ?1 AND kind = ?2 ORDER BY id LIMIT 1024");
        s.Bind(1, after).Bind(2, std::int64_t{KindNumber(kind)});
        while (s.Step()) page.push_back({ReadFrame(s), {}});
      }
      // An empty page means every frame of the kind has been visited.
      if (page.empty()) return;
      for (SlotFrame& frame : page) {
        frame.Copies = CopiesOfFrame(frame.Frame.Id);
        visit(frame);
      }
      // The next page starts after the last id handed on, so frames the visitor adds with higher
      // ids are visited in later pages.
      after = page.back().Frame.Id;
    }
  }

  void ForEachPoint(FrameKind kind, int valueIndex,
                    const std::function<void(const SeriesPoint&)>& visit) override {
    // An index outside the value columns yields no points.
    if (valueIndex < 0 || valueIndex >= ValueCount) return;
    // A read transaction is opened only where none is open, and committed below in that case.
    Transaction own = BeginReadUnlessOpen();
    boots_.reset();  // another program may have changed them since this connection last read
    sqlite::SeriesSource source;
    source.Scan = [this](FrameKind k, int value, std::int64_t position, std::optional<double> from,
                         const std::function<void(const SeriesPoint&)>& take) {
      // The scan reads the boot table afresh through Boots() at the time it runs.
      ForEachPointInOrder(*this, Boots(), k, value, position, from, take);
    };
    const BootTable boots = Boots();
    // The series may be kept only when this call opened its own transaction on a writable store;
    // the visitor gets boot details through WithOnBoard.
    if (!series_.Visit(kind, valueIndex, own.Open() && writable_, source, WithOnBoard(boots, visit))) {
      // On false the commit is plain, so a failure to commit is thrown to the caller.
      own.Commit();
      return;
    }
    // The points were all handed on: a copy that cannot be kept is only lost for later.
    try {
      own.Commit();
    } catch (const ArchiveFailure&) {
    }
  }

  void ForEachPointIn(FrameKind kind, int valueIndex, BootId boot, std::optional<double> from,
                      const std::function<void(const SeriesPoint&)>& visit) override {
    // An index outside the value columns yields no points.
    if (valueIndex < 0 || valueIndex >= ValueCount) return;
    // Read in the table's own order, so that SQLite need not sort the whole boot; frames that
    // share a mission time (rare) are put in their slot order here. The column's name comes
    // from a checked number, never from outside text.
    Statement s(db_,
                "SELECT id, time_key, v" + std::to_string(valueIndex) +
                    ", first_reception, marks FROM frames WHERE kind = ?1 AND boot = ?2 AND time_key >= ?3 "
                    "ORDER BY time_key, id");
    // Only the boot's frames from from on are read; an absent from binds negative infinity, so
    // every time passes.
    s.Bind(1, std::int64_t{KindNumber(kind)}).Bind(2, boot);
    s.Bind(3, from.value_or(-std::numeric_limits<double>::infinity()));
    SlotOrdering slot(visit);
    // One point is reused for each row, and every field it holds is set from the row before Take
    // copies it.
    SeriesPoint point;
    // The boot is the same for every row of this query.
    point.Boot = boot;
    while (s.Step()) {
      point.Frame = s.Int(0);
      point.MissionTime = s.Real(1);
      point.Value = s.OptionalReal(2);
      point.FirstReception = s.OptionalInt(3);
      point.Marks = static_cast<std::uint8_t>(s.Int(4));
      slot.Take(point);
    }
    // The last mission time's group is handed on here, since no later time comes to flush it.
    slot.Finish();
  }

  // Slots holding more than one frame, with boot 0 left out.
  std::vector<SlotKey> ConflictSlots() override {
    Statement s(db_,
                "SELECT kind, boot, time_key FROM frames WHERE boot <> 0 GROUP BY kind, boot, time_key "
                "HAVING COUNT(*) > 1");
    std::vector<SlotKey> slots;
    while (s.Step()) slots.push_back({KindOf(s.Int(0)), s.Int(1), s.Real(2)});
    return slots;
  }

  std::vector<BootSummary> BootSummaries() override {
    // Boots are summarised in their resolved form: only boots that resolve to themselves get a
    // summary of their own.
    const BootTable table = Boots();
    std::map<BootId, BootSummary> summaries;
    for (const BootRow& row : table.Rows()) {
      if (table.Resolved(row.Id) != row.Id) continue;
      summaries[row.Id].Boot = row;
    }
    // A boot joined by hand is listed under the boot it resolves to, where that boot has a
    // summary.
    for (const BootRow& row : table.Rows()) {
      const BootId filed = table.Resolved(row.Id);
      if (filed != row.Id && row.JoinedByHand && summaries.contains(filed))
        summaries[filed].Joined.push_back(row.Id);
    }
    {
      // Times and station names per cluster and station, with cluster 0 left out; each cluster is
      // resolved, so a joined cluster counts toward its target.
      Statement s(db_,
                  "SELECT r.cluster, s.name, MIN(r.time), MAX(r.time) FROM receptions r JOIN stations s "
                  "ON s.id = r.station WHERE r.cluster <> 0 GROUP BY r.cluster, r.station");
      while (s.Step()) {
        const auto found = summaries.find(table.Resolved(s.Int(0)));
        if (found == summaries.end()) continue;
        BootSummary& summary = found->second;
        const std::string station = TextOf(s.Blob(1));
        // A station appears once even where several clusters of the same summary name it.
        if (std::find(summary.Stations.begin(), summary.Stations.end(), station) == summary.Stations.end())
          summary.Stations.push_back(station);
        Widen(summary.FirstReception, s.OptionalInt(2), false);
        Widen(summary.LastReception, s.OptionalInt(3), true);
      }
    }
    // Frame counts are looked up by the boot stored on the frame, without resolving it; kind
    // number 0 counts as SYST, any other as MEMS.
    Statement s(db_, "SELECT kind, boot, COUNT(*) FROM frames WHERE boot <> 0 GROUP BY kind, boot");
    while (s.Step()) {
      const auto found = summaries.find(s.Int(1));
      if (found == summaries.end()) continue;
      (s.Int(0) == 0 ? found->second.SystFrames : found->second.MemsFrames) =
          static_cast<std::uint64_t>(s.Int(2));
    }
    std::vector<BootSummary> ordered;
    // Summaries are returned in the boot table's order; a boot in that order without a summary is
    // left out.
    for (const BootId id : table.Order()) {
      const auto found = summaries.find(id);
      if (found != summaries.end()) ordered.push_back(std::move(found->second));
    }
    return ordered;
  }

  CheckReport Check() override {
    CheckReport report;
    {
      // SQLite's check reports a single "ok" line when the file is sound; every other line is a
      // problem.
      Statement s(db_, "PRAGMA integrity_check");
      while (s.Step()) {
        const std::string line = TextOf(s.Blob(0));
        if (line != "ok") report.Problems.push_back(line);
      }
    }
    // The checks of the rows below are run only on a file that passed SQLite's own check.
    if (!report.Problems.empty()) return report;
    const struct {
      const char* Sql;
      const char* Problem;
    } checks[] = {
        {"SELECT COUNT(*) FROM frames f WHERE NOT EXISTS (SELECT 1 FROM copies c WHERE c.frame = f.id)",
         "frames without a copy"},
        {"SELECT COUNT(*) FROM copies c WHERE NOT EXISTS (SELECT 1 FROM frames f WHERE f.id = c.frame)",
         "copies of a frame that is not there"},
        {"SELECT COUNT(*) FROM receptions r WHERE NOT EXISTS (SELECT 1 FROM copies c WHERE c.id = r.copy)",
         "receptions of a copy that is not there"},
        {"SELECT COUNT(*) FROM lines l WHERE NOT EXISTS (SELECT 1 FROM receptions r WHERE r.id = "
         "l.reception)",
         "lines of a reception that is not there"},
        {"SELECT COUNT(*) FROM lines l WHERE NOT EXISTS (SELECT 1 FROM logs g WHERE g.id = l.log)",
         "lines of a log that is not there"},
        {"SELECT COUNT(*) FROM frames WHERE boot <> 0 AND time_key IS NOT v0",
         "frames filed under another mission time"},
    };
    // Each check counts rows; a count above zero becomes one problem such as "3 frames without a
    // copy".
    for (const auto& check : checks) {
      Statement s(db_, check.Sql);
      s.Step();
      if (s.Int(0) > 0) report.Problems.push_back(std::to_string(s.Int(0)) + " " + check.Problem);
    }
    // One statement reads every count at once; kind numbers 0 and 1 are counted apart, and only
    // boots with target 0 are counted.
    Statement counts(
        db_,
        "SELECT (SELECT COUNT(*) FROM frames WHERE kind = 0), (SELECT COUNT(*) FROM frames WHERE kind = 1), "
        "(SELECT COUNT(*) FROM receptions), (SELECT COUNT(*) FROM logs), "
        "(SELECT COUNT(*) FROM boots WHERE target = 0)");
    counts.Step();
    report.SystFrames = static_cast<std::uint64_t>(counts.Int(0));
    report.MemsFrames = static_cast<std::uint64_t>(counts.Int(1));
    report.Receptions = static_cast<std::uint64_t>(counts.Int(2));
    report.Logs = static_cast<std::uint64_t>(counts.Int(3));
    report.Boots = static_cast<std::uint64_t>(counts.Int(4));
    // The trailing NULL fills the text column after FrameColumns; frames come in kind, boot, time
    // and id order.
    Statement completed(db_, std::string("SELECT ") + FrameColumns +
                                 ", NULL FROM frames WHERE (marks & 4) <> 0 "
                                 "ORDER BY kind, boot, time_key, id");
    while (completed.Step()) report.CompletedBefore.push_back(ReadFrame(completed));
    return report;
  }

  void Backup(const BackupRequest& request) override;

  std::unique_ptr<CopyFiling> FileCopies(std::uint64_t) override {
    // The count of copies to come is not used; copies are filed one at a time through this store.
    return std::make_unique<OneByOneFiling>(*this, true);
  }

  std::vector<ForwardingRow> Forwardings() override {
    std::vector<ForwardingRow> rows;
    // An archive read without forwarding tables reports none.
    if (!forwarding_) return rows;
    Statement s(db_, std::string("SELECT ") + ForwardingColumns + " FROM forward_settings ORDER BY station");
    while (s.Step()) rows.push_back(ReadForwarding(s));
    return rows;
  }

  std::optional<ForwardingRow> Forwarding(StationId station) override {
    // Without forwarding tables no station has forwarding settings.
    if (!forwarding_) return std::nullopt;
    Statement s(db_,
                std::string("SELECT ") + ForwardingColumns + " FROM forward_settings WHERE station = ?1");
    s.Bind(1, station);
    if (!s.Step()) return std::nullopt;
    return ReadForwarding(s);
  }

  void SaveForwarding(const ForwardingRow& row) override {
    // INSERT OR REPLACE replaces a stored row where the new one would conflict with it, so saving
    // a station twice keeps its latest settings.
    Statement s(db_, std::string("INSERT OR REPLACE INTO forward_settings(") + ForwardingColumns +
                         ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)");
    s.Bind(1, row.Station).BindBlob(2, row.Server).Bind(3, row.Norad).BindBlob(4, row.Callsign);
    s.Bind(5, row.Latitude).Bind(6, row.Longitude).BindBlob(7, row.TokenFile);
    s.Bind(8, std::int64_t{row.Enabled}).BindOptional(9, row.EnabledSince).Bind(10, row.QueueAfter);
    s.Run();
  }

  ReceptionId LatestReceptionId() override {
    // The largest reception id, or 0 when there are none.
    return sqlite::PragmaValue(db_, "SELECT coalesce(max(id), 0) FROM receptions");
  }

  // A reception's text as sent: its copy's text and the blanks that were cut from it.
  std::uint64_t QueueReceptions(const QueueSelection& selection, UtcNanos now) override {
    // Each selected reception is queued with every counter at zero, no answer and an empty answer
    // blob, stamped with now; OR IGNORE leaves a reception already queued as it was.
    const std::string insert =
        "INSERT OR IGNORE INTO forward_queue(reception, station, received, state, attempts, failures, "
        "next_attempt, in_flight, last_status, last_answer, answered_at, queued_at) "
        "SELECT r.id, r.station, r.time, 0, 0, 0, 0, 0, NULL, X'', NULL, ?1 ";
    // By log, lines after FromLine up to and including ToLine are taken; otherwise receptions
    // timed from FromTime to ToTime inclusive.
    const bool byLog = selection.Log != 0;
    // In the time form "?2 = 0" holds, since that form is chosen only where Log is 0.
    Statement s(db_, insert +
                         (byLog ? "FROM lines l JOIN receptions r ON r.id = l.reception "
                                  "WHERE l.log = ?2 AND l.line > ?3 AND l.line <= ?4 "
                                : "FROM receptions r WHERE r.time >= ?3 AND "
                                  "r.time <= ?4 AND ?2 = 0 ") +
                         "AND r.station = ?5 AND r.time IS NOT NULL AND r.id > ?6");
    // Both forms also require the station, a stored time and an id above After.
    s.Bind(1, now).Bind(2, selection.Log).Bind(5, selection.Station).Bind(6, selection.After);
    if (byLog) {
      s.Bind(3, static_cast<std::int64_t>(selection.FromLine))
          .Bind(4, static_cast<std::int64_t>(selection.ToLine));
    } else {
      s.Bind(3, selection.FromTime).Bind(4, selection.ToTime);
    }
    s.Run();
    // Only receptions newly queued are counted.
    return static_cast<std::uint64_t>(sqlite3_changes64(db_.Get()));
  }

  // Only entries in state 0 whose reception has a line in the log are removed; other states stay.
  std::uint64_t UnqueueLog(LogId log) override {
    Statement s(
        db_,
        "DELETE FROM forward_queue WHERE state = 0 AND reception IN (SELECT reception FROM lines WHERE log = "
        "?1)");
    s.Bind(1, log).Run();
    return static_cast<std::uint64_t>(sqlite3_changes64(db_.Get()));
  }

  std::vector<QueueEntry> QueuedEntries(StationId station, std::size_t limit) override {
    std::vector<QueueEntry> entries;
    if (!forwarding_) return entries;
    Statement s(db_, std::string("SELECT ") + QueueColumns() +
                         " WHERE q.station = ?1 AND q.state = 0 ORDER BY q.received, q.reception LIMIT ?2");
    // A limit of 0 binds -1, which SQLite treats as no limit.
    s.Bind(1, station).Bind(2, limit == 0 ? std::int64_t{-1} : static_cast<std::int64_t>(limit));
    while (s.Step()) entries.push_back(ReadQueueEntry(s));
    return entries;
  }

  void UpdateQueueEntry(const QueueEntry& entry) override {
    Statement s(
        db_,
        "UPDATE forward_queue SET state = ?2, attempts = ?3, failures = ?4, next_attempt = ?5, in_flight = "
        "?6, last_status = ?7, last_answer = ?8, answered_at = ?9 WHERE reception = ?1");
    // The state is stored as its underlying number; the entry is found by its reception.
    s.Bind(1, entry.Reception).Bind(2, std::int64_t{static_cast<std::uint8_t>(entry.State)});
    s.Bind(3, entry.Attempts).Bind(4, entry.Failures).Bind(5, entry.NextAttempt);
    s.Bind(6, std::int64_t{entry.InFlight}).BindOptional(7, entry.LastStatus).BindBlob(8, entry.LastAnswer);
    s.BindOptional(9, entry.AnsweredAt).Run();
  }

  std::uint64_t RequeueRejected() override {
    // Entries in state 2 go back to state 0 with failures and next attempt cleared; attempts and
    // the last answer are kept.
    db_.Execute("UPDATE forward_queue SET state = 0, failures = 0, next_attempt = 0 WHERE state = 2");
    return static_cast<std::uint64_t>(sqlite3_changes64(db_.Get()));
  }

  std::vector<QueueCounts> QueueSummary(UtcNanos sentSince) override {
    std::vector<QueueCounts> counts;
    if (!forwarding_) return counts;
    // Each sum of a comparison counts the rows where it holds; the last counts state 1 answered at
    // or after sentSince.
    Statement s(
        db_,
        "SELECT station, sum(state = 0), sum(state = 1), sum(state = 2), sum(state = 1 AND answered_at >= "
        "?1) FROM forward_queue GROUP BY station ORDER BY station");
    s.Bind(1, sentSince);
    while (s.Step()) {
      counts.push_back({s.Int(0), static_cast<std::uint64_t>(s.Int(1)), static_cast<std::uint64_t>(s.Int(2)),
                        static_cast<std::uint64_t>(s.Int(3)), static_cast<std::uint64_t>(s.Int(4))});
    }
    return counts;
  }

  std::vector<QueueEntry> LatestAnswers(StationId station, std::size_t limit) override {
    std::vector<QueueEntry> entries;
    if (!forwarding_) return entries;
    // The latest answers first, ties broken by the higher reception id.
    Statement s(db_, std::string("SELECT ") + QueueColumns() +
                         " WHERE q.station = ?1 AND q.answered_at IS NOT NULL ORDER BY q.answered_at DESC, "
                         "q.reception DESC LIMIT ?2");
    s.Bind(1, station).Bind(2, static_cast<std::int64_t>(limit));
    while (s.Step()) entries.push_back(ReadQueueEntry(s));
    return entries;
  }

  std::optional<LeaseRow> Lease(StationId station) override {
    if (!forwarding_) return std::nullopt;
    // One lease per station at most is read.
    Statement s(db_, "SELECT station, holder, expires FROM forward_leases WHERE station = ?1");
    s.Bind(1, station);
    if (!s.Step()) return std::nullopt;
    return LeaseRow{s.Int(0), TextOf(s.Blob(1)), s.Int(2)};
  }

  void SaveLease(const LeaseRow& lease) override {
    // A station's lease is replaced where a row for it would conflict.
    Statement s(db_, "INSERT OR REPLACE INTO forward_leases(station, holder, expires) VALUES(?1, ?2, ?3)");
    s.Bind(1, lease.Station).BindBlob(2, lease.Holder).Bind(3, lease.Expires).Run();
  }

  void DropLease(StationId station, const std::string& holder) override {
    // A lease is dropped only by its holder: a lease held by another is left.
    Statement s(db_, "DELETE FROM forward_leases WHERE station = ?1 AND holder = ?2");
    s.Bind(1, station).BindBlob(2, holder).Run();
  }

  void MoveForwarding(StationId from, StationId to) override {
    if (!forwarding_) return;
    // Every queue entry of the old station moves to the new one.
    Statement(db_, "UPDATE forward_queue SET station = ?2 WHERE station = ?1")
        .Bind(1, from)
        .Bind(2, to)
        .Run();
    // The old settings move only where the new station has none; otherwise OR IGNORE leaves them,
    // and the delete below removes them.
    Statement(db_, "UPDATE OR IGNORE forward_settings SET station = ?2 WHERE station = ?1")
        .Bind(1, from)
        .Bind(2, to)
        .Run();
    Statement(db_, "DELETE FROM forward_settings WHERE station = ?1").Bind(1, from).Run();
    // The old station's leases are removed, not moved.
    Statement(db_, "DELETE FROM forward_leases WHERE station = ?1").Bind(1, from).Run();
  }

 protected:
  bool InTransaction() const override { return db_.InTransaction(); }
  void StartWrite() override {
    // IMMEDIATE takes the write lock at once, so a second writer waits here rather than failing
    // later when it first writes.
    db_.Execute("BEGIN IMMEDIATE");
    // The frame id counter, boot table and series changes are dropped, since another connection
    // may have written since.
    nextFrameId_.reset();
    boots_.reset();
    series_.ForgetChanges();
  }
  // One writer at a time: another station's import waits like any other writer.
  void StartImport(const std::string&) override {
    // The last connection to close copies the write-ahead log into the file and syncs both.
    // One that only imported logs it found unchanged leaves that to the next that writes,
    // so that adding them again writes and syncs nothing: what the write-ahead log holds
    // is on the disk already, synced by the commit that wrote it.
    if (!committedWrites_) CheckpointOnClose(false);
    // The checkpoint choice is made before the write transaction begins.
    StartWrite();
  }
  void StartRead() override {
    db_.Execute("BEGIN");
    // The boot table is reread in each read transaction, since another connection may have changed
    // it.
    boots_.reset();
  }
  void CommitTransaction() override {
    series_.NoteChanges();
    // The state must be read before COMMIT, which ends it.
    const bool writes = sqlite3_txn_state(db_.Get(), "main") == SQLITE_TXN_WRITE;
    db_.Execute("COMMIT");
    // Only the first committed write turns checkpointing on close back on; until then, an import
    // that wrote nothing leaves the log for the next writer.
    if (writes && !committedWrites_) {
      committedWrites_ = true;
      CheckpointOnClose(true);
    }
  }
  // Must not throw: the result of ROLLBACK is ignored, and it is only run while a transaction is
  // open.
  void RollbackTransaction() noexcept override {
    // Changes noted during the transaction are dropped along with it.
    series_.ForgetChanges();
    boots_.reset();
    if (db_.InTransaction()) sqlite3_exec(db_.Get(), "ROLLBACK", nullptr, nullptr, nullptr);
  }

 private:
  void Open(const std::string& path, OpenMode mode);
  void OpenConnection(const std::string& path, OpenMode mode);
  void CheckpointOnClose(bool checkpoint) {
    // The setting's meaning is inverted: 1 turns checkpointing on close off, 0 turns it back on.
    sqlite3_db_config(db_.Get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, checkpoint ? 0 : 1, nullptr);
  }
  void CreateOrMigrate(OpenMode mode);
  std::int64_t DataVersion();

  Statement& Cached(std::unique_ptr<Statement>& slot, std::string_view sql) {
    // The statement is kept in the given member and reused across calls; callers reset it after
    // use, as with ResetOnExit.
    return sqlite::Prepared(db_, slot, sql);
  }

  const BootTable& Boots() {
    // Built from BootRows on first use and kept until a reset; the reference holds only until the
    // next reset.
    if (!boots_) boots_.emplace(BootRows());
    return *boots_;
  }

  std::vector<CopyRow> CopiesOfFrame(FrameId frame) {
    // Copies of one frame in id order; the statement is reset when the method returns.
    Statement& s = Cached(copiesOfFrame_,
                          "SELECT id, frame, text, blanks, untimed FROM copies WHERE frame = ?1 ORDER BY id");
    ResetOnExit reset(s);
    s.Bind(1, frame);
    std::vector<CopyRow> copies;
    while (s.Step())
      copies.push_back({s.Int(0), s.Int(1), TextOf(s.Blob(2)), static_cast<int>(s.Int(3)), s.Int(4) != 0});
    return copies;
  }

  // Binds the one key at ?1 and reads every row; the statement is reset on return, whether it is
  // cached or not.
  static std::vector<ReceptionRow> Receptions(Statement& s, std::int64_t key) {
    ResetOnExit reset(s);
    s.Bind(1, key);
    std::vector<ReceptionRow> receptions;
    while (s.Step()) receptions.push_back(ReadReception(s));
    return receptions;
  }

  // Copies in the order of their earliest reception, those without one last.
  static void SortCopies(std::vector<CopyView>& copies) {
    // The earliest time among a copy's receptions, absent when none has a time.
    auto earliest = [](const CopyView& copy) {
      std::optional<UtcNanos> first;
      for (const ReceptionView& r : copy.Receptions) Widen(first, r.Time, false);
      return first;
    };
    // Stable, so copies with equal times and text keep the query's copy-id order.
    std::stable_sort(copies.begin(), copies.end(), [&](const CopyView& a, const CopyView& b) {
      const auto ta = earliest(a);
      const auto tb = earliest(b);
      // A copy with a timed reception sorts before one without; equal times, or none on both, fall
      // back to text.
      if (ta.has_value() != tb.has_value()) return ta.has_value();
      if (ta && *ta != *tb) return *ta < *tb;
      return a.Text < b.Text;
    });
  }

  // Declared before series_, so the database exists when series_ is built from it.
  Database db_;
  // Its position function reads Boots(), which must not run before db_ is open.
  SeriesCache series_;
  bool writable_ = false;
  bool temporary_ = false;
  // Set while opening an older archive to read; the store then opens no tables of its own.
  bool readThrough_ = false;
  bool committedWrites_ = false;  // a transaction that wrote was committed on this connection
  // Cleared only for an archive of the schema before this one, read as it is; forwarding methods
  // then answer empty.
  bool forwarding_ = true;        // the archive holds the tables of forwarding
  std::int64_t seen_ = 0;         // the data version ChangedSinceLastAsked last saw
  std::optional<MigrationReport> migrated_;
  // The boot table cache, absent until Boots() fills it.
  std::optional<BootTable> boots_;
  std::unique_ptr<Statement> dataVersion_;
  // The next frame id of the current write transaction, absent until InsertFrame first needs it.
  std::optional<FrameId> nextFrameId_;
  // Cached statements, each prepared on first use by Cached and kept for the store's life.
  std::unique_ptr<Statement> stationByName_, slot_, untimed_, frameById_, latest_, frameKey_, insertFrame_,
      updateFrame_, deleteFrame_, insertCopy_, copyById_, moveCopy_, deleteCopy_, copiesOfFrame_,
      findReception_, insertReception_, updateReception_, deleteReception_, deleteReceptionLines_,
      receptionsOfFrame_, receptionsOfCopy_, insertLine_, moveLines_, lineCount_, receptionById_,
      logByContent_;
};

void SqliteStore::Open(const std::string& path, OpenMode mode) {
  bool exists = false;
  // A path that exists but is not a regular file is NotAnArchive; a failing stat reports errno.
  if (!IsRegularOrMissing(path, exists)) {
    throw ArchiveFailure(path, exists ? ArchiveError::NotAnArchive : ArchiveError::CannotOpen,
                         exists ? "not a regular file" : std::strerror(errno));
  }
  // Only Create may make a new file; any other mode on a missing path fails before SQLite is
  // asked.
  if (!exists && mode != OpenMode::Create)
    throw ArchiveFailure(path, ArchiveError::CannotOpen, "no such file");
  try {
    // Any refusal from SQLite is reworded by ExplainRefusal, which always throws.
    OpenConnection(path, mode);
  } catch (const ArchiveFailure& failure) {
    ExplainRefusal(failure, path, mode, exists);
  }
  // Set before CreateOrMigrate, which decides from the mode whether an older archive is updated or
  // read through a copy.
  writable_ = mode != OpenMode::Read;
  CreateOrMigrate(mode);
  // The connection's settings are applied after the schema is settled.
  sqlite::ApplyConnectionSettings(db_, mode);
}

// A reader opens the file read-only, and as immutable only on media that nothing can
// write; SQLite opens the files beside it at the first reading, which is made here so that a
// failure to read them shows at once.
void SqliteStore::OpenConnection(const std::string& path, OpenMode mode) {
  // One store is used by one thread at a time: no lock around every call into the library.
  if (mode == OpenMode::Read) {
    // An immutable URI is given only where ImmutableUri returns one; otherwise the path held by
    // db_ is opened.
    const std::optional<std::string> immutable = sqlite::ImmutableUri(path);
    db_.Open(SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_READONLY | (immutable ? SQLITE_OPEN_URI : 0),
             immutable.value_or(std::string()));
    // Forces the first read, so a failure to open the files beside the archive throws here rather
    // than in a later query.
    PragmaValue(db_, "PRAGMA schema_version");
    return;
  }
  // Only Create lets SQLite make the file.
  db_.Open(SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_READWRITE | (mode == OpenMode::Create ? SQLITE_OPEN_CREATE : 0));
  // SQLite may open a write-protected file read-only despite READWRITE; that is refused here as
  // ReadOnly, which ExplainRefusal may reword.
  if (sqlite3_db_readonly(db_.Get(), "main") == 1) {
    throw ArchiveFailure(path, ArchiveError::ReadOnly, "the file is read-only");
  }
}

void SqliteStore::CreateOrMigrate(OpenMode mode) {
  // The plan is read before anything is written, and may throw for a file that is not taken.
  const SchemaStep step = sqlite::PlanSchema(db_, mode);
  switch (step) {
    case SchemaStep::None:
      return;
    // Read as it is, with the forwarding methods answering empty.
    case SchemaStep::WithoutForwarding:
      forwarding_ = false;
      return;
    case SchemaStep::ReadThrough:
      // Nothing is changed: OpenSqliteStore sees the flag and reads the archive through a copy.
      readThrough_ = true;
      return;
    case SchemaStep::AddForwarding: {
      // The tables of forwarding are added and the version marked in one transaction.
      Transaction update = BeginWrite();
      sqlite::AddForwardingTables(db_);
      sqlite::MarkCurrent(db_);
      update.Commit();
      return;
    }
    case SchemaStep::Create:
      // The write-ahead log is set before the write transaction below, as SQLite does not change
      // the journal mode inside one.
      db_.Execute("PRAGMA journal_mode = WAL");
      break;
    case SchemaStep::Update:
      break;
  }
  // Create and Update both go on here, under the write lock.
  Transaction update = BeginWrite();
  // Another program may have brought it up to date while this one waited.
  const int version = sqlite::SchemaVersion(db_);
  // Already current, as another program updated it meanwhile: nothing is created or migrated.
  if (version == FileSchemaVersion) return;
  // Version 0 under Update is treated like an empty file: tables are made without keeping old
  // ones.
  const bool older = step == SchemaStep::Update && version > 0;
  sqlite::CreateTables(db_, older);
  if (older) {
    // The renamed tables are read through the "old_" prefix and their rows moved into the new
    // ones.
    sqlite::OldFileArchive old(db_, "old_", version);
    // The migration can be stopped through the settings' cancel; its report is kept for Migrated.
    migrated_ = MigrateArchive(old, *this, db_.Settings().Cancel);
    sqlite::DropOld(db_);
  }
  // The version is marked last, inside the same transaction, so a failed migration leaves no file
  // marked current.
  sqlite::MarkCurrent(db_);
  update.Commit();
}

std::int64_t SqliteStore::DataVersion() {
  Statement& s = Cached(dataVersion_, "PRAGMA data_version");
  ResetOnExit reset(s);
  // A look that finds a writer rebuilding the shared index fails at once, not after a wait.
  const sqlite::NoWaitWhile quick(db_);
  // A query that yields no row reads as version 0.
  return s.Step() ? s.Int(0) : 0;
}

// One read transaction holds one snapshot of the archive for every step of the copy.
void SqliteStore::Backup(const BackupRequest& request) {
  // One read transaction is opened unless one is already open.
  const Transaction reading = BeginReadUnlessOpen();
  // The read makes SQLite take its snapshot now, so every later step of the copy sees the same
  // archive.
  sqlite::PragmaValue(db_, "SELECT COUNT(*) FROM sqlite_schema");
  std::vector<std::string> ownFiles = OwnFiles();
  // SQLite keeps its files beside the file a symbolic link leads to.
  std::error_code error;
  // A failure to resolve the link only leaves the real-path names out; the names beside the given
  // path are kept.
  const std::string real =
      std::filesystem::weakly_canonical(std::filesystem::absolute(Name()), error).string();
  if (!error) {
    // Names beside the resolved file are added to those beside the given path, so both are known
    // to CopyArchive.
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) ownFiles.push_back(real + suffix);
  }
  sqlite::CopyArchive(db_, ownFiles, request);
}

}  // namespace

std::unique_ptr<ArchiveStore> OpenSqliteStore(const std::string& path, OpenMode mode,
                                              const StoreSettings& settings) {
  // Opening checks and, where needed, updates the file; only an older archive opened to read goes
  // on below.
  auto store = std::make_unique<SqliteStore>(path, mode, settings);
  if (!store->ReadsThroughCopy()) return store;
  // An archive of an older version, read without writing it: through a private copy brought
  // up to date, which goes when the store does.
  return OpenReadingCopy(path, settings, [&](ArchiveStore& copy) {
    // One read transaction holds the older archive steady while its rows are copied.
    const Transaction reading = store->BeginRead();
    // An empty prefix reads the older tables under their own names, as nothing renamed them.
    sqlite::OldFileArchive old(store->Db(), "", sqlite::SchemaVersion(store->Db()));
    return MigrateArchive(old, copy, settings.Cancel);
  });
}

std::unique_ptr<ArchiveStore> OpenReadingCopy(const std::string& name, const StoreSettings& settings,
                                              const std::function<MigrationReport(ArchiveStore&)>& fill) {
  // A private temporary database stands for the archive under that name.
  auto copy = std::make_unique<SqliteStore>(name, settings);
  // The whole fill runs in one write transaction, committed only when fill returns; a throw from
  // fill leaves it uncommitted.
  Transaction write = copy->BeginWrite();
  const MigrationReport report = fill(*copy);
  write.Commit();
  // The report is kept for Migrated once the commit has succeeded.
  copy->SetMigrated(report);
  return copy;
}

}  // namespace teska::archive
