// SPDX-License-Identifier: GPL-3.0-or-later
// What the mission archive needs of a database: the storage interface that the
// embedded SQLite file implements, and that a server database can implement too.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/reception_time.h"
#include "core/frame_lines.h"
#include "core/parser.h"
#include "core/records.h"

namespace teska::archive {

using FrameId = std::int64_t;
using LogId = std::int64_t;

// The schema versions this program writes, of an archive file and of an archive on a
// server; an archive of a newer one is refused.
inline constexpr int FileSchemaVersion = 2;
inline constexpr int ServerSchemaVersion = 1;

// A content hash (XXH3, 128 bits) of a log's bytes.
using ContentHash = std::array<std::uint8_t, 16>;

// A frame as the archive keeps it.
struct StoredFrame {
  FrameId Id = 0;
  FrameKind Kind = FrameKind::Syst;
  std::string Text;        // its identity: upper-cased, from the keyword on, trailing blanks removed
  int TrailingBlanks = 0;  // of the copy whose values are kept, so that decoding it again is exact
  TelemetryRecord Record;  // values and which of them the frame carried; RawText is Text
  std::optional<UtcNanos> FirstReception;  // the earliest reception time, where any has one

  std::optional<double> MissionTime() const {
    return Record.Has(0) ? std::optional<double>(Record.Value[0]) : std::nullopt;
  }
};

// A frame and the text it is known by, for the identity rule.
struct FrameText {
  FrameId Id = 0;
  std::string Text;
};

// One place a frame was read.
struct Reception {
  FrameId Frame = 0;
  LogId Log = 0;
  std::uint64_t Line = 0;
  std::optional<UtcNanos> Time;
  std::uint32_t Length = 0;  // bytes of this copy's text: less than the frame's for a cut copy
};

// A reception as the exports show it.
struct ReceptionView {
  std::string Station;
  std::string Log;
  std::uint64_t Line = 0;
  std::optional<UtcNanos> Time;
};

// An imported log.
struct LogRow {
  LogId Id = 0;
  std::string Station;
  std::string Path;        // as given at import; "-" for standard input
  std::uint64_t Size = 0;  // bytes hashed at the last import
  ContentHash Hash{};      // of those bytes
  LinePosition Read;       // where the complete lines imported so far end
  UtcNanos FirstImport = 0;
  UtcNanos LastImport = 0;
  std::uint64_t FramesRead = 0;  // over every import of this log
  std::uint64_t NewFrames = 0;
  std::uint64_t NewReceptions = 0;
};

// What the archive holds of one log, for a listing.
struct LogSummary {
  LogRow Log;
  std::uint64_t SystFrames = 0;  // distinct frames it holds receptions of
  std::uint64_t MemsFrames = 0;
  std::optional<double> FirstMissionTime;
  std::optional<double> LastMissionTime;
  std::optional<UtcNanos> FirstReception;
  std::optional<UtcNanos> LastReception;
};

// Which frames of a kind a reading takes, in mission-time order (ties by frame
// text as bytes; frames without a mission time last, by text).
struct FrameQuery {
  FrameKind Kind = FrameKind::Syst;
  std::optional<double> FromTime;  // mission time limits, inclusive: untimed frames are left out
  std::optional<double> ToTime;
  std::optional<UtcNanos> FromUtc;  // earliest reception limits, inclusive: frames without one are left out
  std::optional<UtcNanos> ToUtc;
  std::vector<LogId> Logs;  // only frames received in one of these logs; empty: every log
};

// One point of a channel's series.
struct SeriesPoint {
  FrameId Frame = 0;
  double MissionTime = 0;
  std::optional<double> Value;  // missing where the frame did not carry it
  std::optional<UtcNanos> FirstReception;
};

struct CheckReport {
  std::vector<std::string> Problems;  // empty when the database finds itself whole
  std::uint64_t SystFrames = 0;
  std::uint64_t MemsFrames = 0;
  std::uint64_t Receptions = 0;
  std::uint64_t Logs = 0;
};

// One copy of a frame read from a log: decoded, with where and when it was read.
struct FrameCopy {
  FrameKind Kind = FrameKind::Syst;
  std::uint64_t Line = 0;
  std::optional<UtcNanos> Time;
  std::string_view Text;            // its identity text
  int TrailingBlanks = 0;           // cut from the line's text
  const TelemetryRecord* Record{};  // its values (RawText unused)
};

// What filing the copies of one import added.
struct FilingCounts {
  std::uint64_t NewFrames = 0;
  std::uint64_t NewReceptions = 0;
  // Frames known only from a cut copy that a whole copy has now replaced.
  std::uint64_t CompletedFrames = 0;
};

// Files the frame copies of one import, in reading order, by the identity rule: each
// frame once, every reception of it. A store may file each copy as it comes or keep
// them until Finish; either way the archive holds the same afterwards.
class CopyFiling {
 public:
  virtual ~CopyFiling() = default;
  virtual void Add(const FrameCopy& copy) = 0;
  // Files whatever is still waiting; the counts are then final.
  virtual FilingCounts Finish() = 0;
};

enum class OpenMode {
  Read,    // an existing archive, read only
  Write,   // an existing archive
  Create,  // created when missing
};

struct StoreSettings {
  // How long a write waits while another program writes the archive.
  std::chrono::milliseconds BusyWait{std::chrono::minutes(10)};
  // Nonzero stops a wait (and lets the caller stop its work): set from a signal handler.
  const std::atomic<int>* Cancel = nullptr;
  // For a window's readers: a small page cache and no memory map of an archive file, so
  // that reading through a large archive adds little to the window's resident memory.
  bool Lean = false;
};

// Where a backup goes, and what it may replace there.
struct BackupRequest {
  std::string Target;
  // What may already lie at Target: nothing (false), or also an archive of this program,
  // which the copy then replaces (true). Anything else, and the archive itself or any of
  // its own files, is never replaced.
  bool ReplaceArchive = false;
  // Asked once the copy is whole and checked, just before it takes Target's place: false
  // stops the backup there, as the cancel flag does. Unset: it goes on.
  std::function<bool()> MayReplace;
};

class ArchiveStore;

// One transaction of a store, owned: it rolls back when it ends without Commit, so that a
// return or a throw anywhere inside it leaves the archive as it was. An empty owner (made
// by default, or moved from) holds none. It must end before its store does.
class [[nodiscard]] Transaction {
 public:
  Transaction() = default;
  ~Transaction() { Rollback(); }
  Transaction(Transaction&& other) noexcept : store_(std::exchange(other.store_, nullptr)) {}
  Transaction& operator=(Transaction&&) = delete;
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;

  // Keeps what it wrote. A failure throws ArchiveFailure and leaves it open, to be rolled
  // back at its end. Nothing for an empty owner.
  void Commit();
  bool Open() const { return store_ != nullptr; }

 private:
  friend class ArchiveStore;
  explicit Transaction(ArchiveStore& store) : store_(&store) {}
  void Rollback() noexcept;

  ArchiveStore* store_ = nullptr;
};

// What a store can tell of changes to its archive since it was last asked.
enum class ArchiveChange {
  Changed,
  Unchanged,
  Unknown,  // the store has no means to tell
};

// The storage of one archive. Every method throws ArchiveFailure on a failure of
// the database; each write runs inside a transaction of BeginWrite (or BeginImport) that
// is committed.
class ArchiveStore {
 public:
  virtual ~ArchiveStore() = default;

  // The archive's name for messages (a file path, or the server's address).
  virtual const std::string& Name() const = 0;
  // The files on this machine that are the archive's own, all that it may ever write
  // beside its main file included: this process must never open them as anything else.
  // None for an archive on a server.
  virtual std::vector<std::string> OwnFiles() const = 0;
  // Whether another connection (another program's, or another store's of this one)
  // changed the archive since this was last asked; the first time, since the store was
  // opened. A store tells what its means can see: it may tell its own changes as Changed
  // too, never another's as Unchanged. What it cannot see yet (before its means began, or
  // behind a transaction of its own that is open) it tells as Changed or Unknown; one
  // without any means answers Unknown, as does one whose means fail: this never throws
  // ArchiveFailure. It answers at once, never waiting for a writer: a window asks often.
  virtual ArchiveChange ChangedSinceLastAsked() = 0;

  // A write transaction over the whole archive, waiting while another writer holds it.
  Transaction BeginWrite();
  // A write transaction for one import of station's log: on a server, the imports of
  // other stations may run beside it.
  Transaction BeginImport(const std::string& station);
  // A read transaction: one consistent view while others write.
  Transaction BeginRead();

  // Frames of kind whose mission time is time, with their texts.
  virtual std::vector<FrameText> FramesAt(FrameKind kind, double time) = 0;
  // The greatest mission time of a frame of kind, if any has one.
  virtual std::optional<double> LatestMissionTime(FrameKind kind) = 0;
  // The untimed frame of kind with exactly text.
  virtual std::optional<FrameId> FindUntimedFrame(FrameKind kind, std::string_view text) = 0;
  virtual std::optional<StoredFrame> Frame(FrameId id) = 0;
  // Stores a new frame under a new id, which it returns.
  virtual FrameId InsertFrame(const StoredFrame& frame) = 0;
  // Replaces the text, values and earliest reception of a stored frame.
  virtual void UpdateFrame(const StoredFrame& frame) = 0;
  virtual void DeleteFrame(FrameId id) = 0;
  // Lowers a frame's earliest reception time to time where that is earlier.
  virtual void NoteReceptionTime(FrameId id, UtcNanos time) = 0;

  // Files the frame copies of an import of log; bytes, the size of what is to be read,
  // bounds the memory a filing may keep for it.
  virtual std::unique_ptr<CopyFiling> FileCopies(LogId log, std::uint64_t bytes) = 0;

  // Adds a reception; false when that log's line already gave that frame.
  virtual bool InsertReception(const Reception& reception) = 0;
  // Makes every reception of from one of to.
  virtual void MoveReceptions(FrameId from, FrameId to) = 0;
  virtual std::vector<Reception> ReceptionsOf(FrameId frame) = 0;
  virtual std::vector<ReceptionView> ReceptionViewsOf(FrameId frame) = 0;

  // Logs of station with exactly these bytes, and those imported under path.
  virtual std::optional<LogRow> FindLogByContent(const std::string& station, std::uint64_t size,
                                                 const ContentHash& hash) = 0;
  virtual std::vector<LogRow> FindLogsByPath(const std::string& station, const std::string& path) = 0;
  virtual std::vector<LogRow> FindLogsByPathAnyStation(const std::string& path) = 0;
  virtual LogId InsertLog(const LogRow& log) = 0;
  virtual void UpdateLog(const LogRow& log) = 0;
  // Deletes a log and its receptions; returns the frame of each of those receptions.
  virtual std::vector<FrameId> DeleteLog(LogId id) = 0;
  virtual std::vector<LogSummary> Logs() = 0;

  // Every frame the query takes, in its order.
  virtual void ForEachFrame(const FrameQuery& query,
                            const std::function<void(const StoredFrame&)>& visit) = 0;
  // Every frame of kind, in no particular order, for decoding them all again.
  virtual void ForEachFrameOfKind(FrameKind kind, const std::function<void(const StoredFrame&)>& visit) = 0;
  // Value valueIndex of every timed frame of kind, in mission-time order (ties by frame id).
  virtual void ForEachPoint(FrameKind kind, int valueIndex,
                            const std::function<void(const SeriesPoint&)>& visit) = 0;

  virtual CheckReport Check() = 0;
  // An online copy of the whole archive, as request says: made beside its target under a
  // temporary name, checked, then put in the target's place. Whatever ends it early (a
  // failure, a damaged archive, the cancel flag, MayReplace's no) leaves the target as it
  // was and no copy behind.
  virtual void Backup(const BackupRequest& request) = 0;

 protected:
  // A read transaction for a reading the caller opened none for; inside the caller's
  // own, an empty owner.
  Transaction BeginReadUnlessOpen();

  // What the transactions above are made of. A start that throws is rolled back.
  virtual bool InTransaction() const = 0;
  virtual void StartWrite() = 0;
  virtual void StartImport(const std::string& station) = 0;
  virtual void StartRead() = 0;
  virtual void CommitTransaction() = 0;
  // Ends whatever transaction is open, quietly: what was not committed was never kept.
  virtual void RollbackTransaction() noexcept = 0;

 private:
  friend class Transaction;

  template <typename Start>
  Transaction Owned(Start&& start);
};

}  // namespace teska::archive
