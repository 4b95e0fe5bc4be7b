// SPDX-License-Identifier: GPL-3.0-or-later
// What the mission archive needs of a database: the storage interface that the embedded
// SQLite file and a PostgreSQL server implement alike. It holds rows and answers plain
// questions; the rules that decide what the rows are (which copies are one frame, which boot
// a reception belongs to) live once above it, in the archive's shared code.
//
// The archive's model: a frame is known by its kind, its boot and its mission time (frames
// without a mission time by their text). It holds every distinct copy (text) of it that was
// received, and each copy its receptions: a reception is one station's hearing of the frame
// at one reception time (or without one), which remembers every log and line that holds it.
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

#include "archive/boot_finder.h"
#include "archive/forward_rows.h"
#include "archive/reception_time.h"
#include "core/frame_lines.h"
#include "core/parser.h"
#include "core/records.h"

namespace teska::archive {

using FrameId = std::int64_t;
using LogId = std::int64_t;
using CopyId = std::int64_t;
using ReceptionId = std::int64_t;

// The schema versions this program writes, of an archive file and of an archive on a
// server; an archive of a newer one is refused.
inline constexpr int FileSchemaVersion = 4;
inline constexpr int ServerSchemaVersion = 3;

// A content hash (XXH3, 128 bits) of a log's bytes.
using ContentHash = std::array<std::uint8_t, 16>;

// What a frame is marked with.
enum FrameMark : std::uint8_t {
  MarkAhead = 1,        // every timed reception of it is ahead of its boot
  MarkImplausible = 2,  // its mission time is below 0 or beyond 20 years
  // An older version took a longer copy for the frame's whole text, which may have been
  // another file's garbage: its values may not be what any receiver heard.
  MarkCompletedBefore = 4,
};

// A frame as the archive keeps it.
struct FrameRow {
  FrameId Id = 0;
  FrameKind Kind = FrameKind::Syst;
  BootId Boot = 0;                         // 0 for a frame without a mission time
  TelemetryRecord Record;                  // each value that one of its copies carries (RawText unused)
  std::optional<UtcNanos> FirstReception;  // the earliest reception time, where any has one
  std::uint8_t Marks = 0;

  std::optional<double> MissionTime() const {
    return Record.Has(0) ? std::optional<double>(Record.Value[0]) : std::nullopt;
  }
};

// One distinct copy of a frame: its identity text (upper-cased, from the keyword on,
// trailing blanks removed) and how many blanks were cut, so that decoding it again is exact.
struct CopyRow {
  CopyId Id = 0;
  FrameId Frame = 0;
  std::string Text;
  int Blanks = 0;
  bool Untimed = false;  // of a frame without mission time, found by its text
};

// A frame with its copies.
struct SlotFrame {
  FrameRow Frame;
  std::vector<CopyRow> Copies;
};

// One station's hearing of a frame, as the copy it heard, with what its boot makes of it.
struct ReceptionRow {
  ReceptionId Id = 0;
  CopyId Copy = 0;
  StationId Station = 0;
  std::optional<UtcNanos> Time;
  BootId Cluster = 0;  // the boot the finder put it in (before any join by hand)
  ReceptionRole Role = ReceptionRole::Member;
  std::optional<UtcNanos> Offset;   // reception time - mission time, where both are plausible
  std::optional<UtcNanos> Running;  // a member's: its boot's T0 just after it joined
};

// A boot as the archive keeps it (also each run of receptions without time, and each boot
// joined into another by hand, which then files its frames under that one).
struct BootRow {
  BootId Id = 0;     // its number
  std::string Name;  // given when it was opened, never changed
  std::optional<UtcNanos> T0;
  std::optional<UtcNanos> OpenedT0;  // its T0 when it was opened
  std::optional<UtcNanos> FirstMember;
  std::optional<UtcNanos> LastMember;
  BootId Target = 0;          // where its frames are filed: itself, or the boot it was joined into
  bool JoinedByHand = false;  // Target was set by an operator, and stays
  bool Timeless = false;      // a run of receptions without time
  BootId SplitFrom = 0;       // made by a hand-made split of that boot, at SplitAt
  std::optional<UtcNanos> SplitAt;
  std::string OpenedStation;  // the station and log of the reception that opened it
  std::string OpenedLog;
  std::int64_t Position = 0;  // the boots' order: by T0, boots without one last
};

// A receiving station, with where its latest member reception stands among the boots.
struct StationRow {
  StationId Id = 0;
  std::string Name;
  BootId Current = 0;
  std::optional<UtcNanos> FirstMember;
  std::optional<UtcNanos> LastMember;
};

// An imported log: a station's file, by its path made absolute.
struct LogRow {
  LogId Id = 0;
  std::string Station;
  std::string Path;        // absolute (its symbolic links kept); "-" for standard input
  std::uint64_t Size = 0;  // bytes hashed at the last import
  ContentHash Hash{};      // of those bytes
  LinePosition Read;       // where the complete lines imported so far end
  UtcNanos FirstImport = 0;
  UtcNanos LastImport = 0;
  std::uint64_t FramesRead = 0;  // over every import of this log
  std::uint64_t NewFrames = 0;
  std::uint64_t NewReceptions = 0;
  std::uint32_t Rewritten = 0;  // imports that found its earlier bytes changed and read it whole
  bool AsTyped = false;         // imported by an older version, under the path as typed then
  // The run of its lines without reception time that its last import ended in, and that run's
  // latest mission time, so that a grown log goes on in the same run.
  BootId TimelessBoot = 0;
  std::optional<double> TimelessLast;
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
  std::vector<BootId> Boots;  // the boots its frames are filed in
};

// A boot for a listing: its row, and what it holds.
struct BootSummary {
  BootRow Boot;
  std::optional<UtcNanos> FirstReception;
  std::optional<UtcNanos> LastReception;
  std::uint64_t SystFrames = 0;
  std::uint64_t MemsFrames = 0;
  std::vector<std::string> Stations;  // whose receptions it holds
  std::vector<BootId> Joined;         // boots joined into it by hand
};

// Which frames of a kind a reading takes, in the archive's order: boot by boot (by T0,
// boots without one last), by mission time within each; the frames that conflict at one
// mission time by their earliest reception (those without one last, in import order);
// frames without a mission time last, by text.
struct FrameQuery {
  FrameKind Kind = FrameKind::Syst;
  std::optional<BootId> Boot;  // only this boot (frames without a mission time are left out)
  // Mission time limits, inclusive, within the boot or every boot: frames without one are left out.
  std::optional<double> FromTime;
  std::optional<double> ToTime;
  // On-board UTC limits (T0 + mission time), inclusive: frames without one are left out.
  std::optional<UtcNanos> FromUtc;
  std::optional<UtcNanos> ToUtc;
  // Earliest reception limits, inclusive: frames without one are left out.
  std::optional<UtcNanos> FromReception;
  std::optional<UtcNanos> ToReception;
  std::vector<LogId> Logs;  // only frames received in one of these logs; empty: every log
  bool WithText = false;    // give each frame's fullest copy's text
};

// A frame as a reading gives it.
struct StoredFrame : FrameRow {
  std::optional<UtcNanos> OnBoard;  // T0 + mission time: none where ahead, implausible or without T0
  int Copy = 0;      // 0 where no other frame stands at its boot and mission time; else 1, 2, ...
  std::string Text;  // its fullest copy's text, where asked for
};

// One place a reception was read.
struct LineRef {
  LogId Log = 0;
  std::string Path;
  std::uint64_t Line = 0;
};

struct ReceptionView {
  std::string Station;
  std::optional<UtcNanos> Time;
  ReceptionRole Role = ReceptionRole::Member;
  std::vector<LineRef> Lines;
};

// A copy with its receptions, in the order of their reception time (none last).
struct CopyView {
  CopyId Id = 0;
  std::string Text;
  std::vector<ReceptionView> Receptions;
};

// One point of a channel's series.
struct SeriesPoint {
  FrameId Frame = 0;
  BootId Boot = 0;
  double MissionTime = 0;
  std::optional<double> Value;  // missing where the frame did not carry it
  std::optional<UtcNanos> FirstReception;
  std::uint8_t Marks = 0;
  bool Conflict = false;  // another frame stands at its boot and mission time
  // T0 + mission time, from the boots read in the same transaction as the point: none where
  // ahead, implausible or without T0.
  std::optional<UtcNanos> OnBoard;
};

// Where frames of one kind conflict: a boot and a mission time with several frames.
struct SlotKey {
  FrameKind Kind = FrameKind::Syst;
  BootId Boot = 0;
  double MissionTime = 0;
};

// A boot that holds one station's receptions only and whose frames another boot holds too:
// that station's clock is likely off by about Seconds.
struct ClockSuspect {
  BootId Boot = 0;
  std::string Station;
  BootId Other = 0;
  std::int64_t Seconds = 0;
};

struct CheckReport {
  std::vector<std::string> Problems;  // empty when the database finds itself whole
  std::uint64_t SystFrames = 0;
  std::uint64_t MemsFrames = 0;
  std::uint64_t Receptions = 0;
  std::uint64_t Logs = 0;
  std::uint64_t Boots = 0;
  std::uint64_t Conflicts = 0;  // data, not damage: the archive is whole with them
  std::vector<ClockSuspect> ClockSuspects;
  std::vector<StoredFrame> CompletedBefore;  // frames marked MarkCompletedBefore
};

// What bringing an older archive up to date did, said once by the program that did it.
struct MigrationReport {
  int FromVersion = 0;
  std::uint64_t Frames = 0;
  std::uint64_t Receptions = 0;
  std::uint64_t FoldedReceptions = 0;  // one station's duplicates of one reception, folded
  std::uint64_t Boots = 0;
  std::uint64_t Conflicts = 0;
  std::uint64_t PathsAsTyped = 0;
  std::uint64_t CompletedBefore = 0;
};

// One copy of a frame read from a log: decoded, with where and when it was read, and what
// its boot makes of it.
struct FrameCopy {
  FrameKind Kind = FrameKind::Syst;
  LogId Log = 0;
  StationId Station = 0;
  std::uint64_t Line = 0;
  std::optional<UtcNanos> Time;
  std::string_view Text;            // its identity text
  int Blanks = 0;                   // cut from the line's text
  const TelemetryRecord* Record{};  // its values (RawText unused)
  BootDecision Boot;                // its reception's boot; Cluster 0 for a frame without mission time
  BootId Target = 0;                // the boot its frame is filed in
};

// What filing the copies of one import added.
struct FilingCounts {
  std::uint64_t NewFrames = 0;
  std::uint64_t NewReceptions = 0;
  std::uint64_t CompletedFrames = 0;  // frames a copy gave values they did not carry
  std::uint64_t NewConflicts = 0;     // mission times where frames newly disagree
};

// Files the frame copies of one import, in reading order. A store may file each copy as it
// comes or keep some until Finish; either way the archive then holds the same.
class CopyFiling {
 public:
  virtual ~CopyFiling() = default;
  // Whether a copy of its decision (final, in reception order) may be kept for filing in
  // bulk: only where the store keeps none.
  virtual void Add(const FrameCopy& copy, bool decisionFinal) = 0;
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

// The storage of one archive. Every method throws ArchiveFailure on a failure of the
// database; each write runs inside a transaction of BeginWrite (or BeginImport) that is
// committed.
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
  // What opening it did to an archive of an older version, once: a writer brought it up to
  // date; a reader reads a copy brought up to date and leaves the archive as it is.
  virtual std::optional<MigrationReport> Migrated() const = 0;

  // A write transaction over the whole archive, waiting while another writer holds it.
  Transaction BeginWrite();
  // A write transaction for one import of station's log: on a server, the imports of
  // other stations may run beside it.
  Transaction BeginImport(const std::string& station);
  // A read transaction: one consistent view while others write.
  Transaction BeginRead();
  // The same for a reading the caller may have opened one for already: inside the caller's
  // own, an empty owner.
  Transaction BeginReadUnlessOpen();

  // Stations and boots.
  virtual StationId Station(const std::string& name) = 0;  // made when missing
  virtual std::vector<StationRow> Stations() = 0;
  virtual void UpdateStation(const StationRow& station) = 0;
  virtual void DeleteStation(StationId id) = 0;
  virtual std::vector<BootRow> BootRows() = 0;
  // Stores a boot under row.Id, or a new number when that is 0; returns its number.
  virtual BootId InsertBoot(const BootRow& boot) = 0;
  virtual void UpdateBoot(const BootRow& boot) = 0;
  virtual void DeleteBoot(BootId id) = 0;
  // Holds the boots for this transaction, against other writers that would find boots at
  // the same time (a server's concurrent imports); then true when another writer changed
  // them since this transaction first read them.
  virtual bool HoldBoots() = 0;

  // Frames and their copies.
  virtual std::vector<SlotFrame> Slot(FrameKind kind, BootId boot, double missionTime) = 0;
  // The frame without a mission time of kind that holds exactly text.
  virtual std::optional<SlotFrame> UntimedFrame(FrameKind kind, std::string_view text) = 0;
  virtual std::optional<SlotFrame> FrameWithCopies(FrameId id) = 0;
  // The greatest mission time of a frame of kind in boot, if any.
  virtual std::optional<double> LatestMissionTime(FrameKind kind, BootId boot) = 0;
  // Stores a new frame under a new id, which it returns.
  virtual FrameId InsertFrame(const FrameRow& frame) = 0;
  virtual void UpdateFrame(const FrameRow& frame) = 0;
  virtual void DeleteFrame(FrameId id) = 0;
  virtual CopyId InsertCopy(const CopyRow& copy) = 0;
  virtual std::optional<CopyRow> CopyById(CopyId id) = 0;
  virtual void MoveCopy(CopyId copy, FrameId frame) = 0;
  virtual void DeleteCopy(CopyId copy) = 0;

  // Receptions and the lines that hold them.
  // The reception of a frame (through any of its copies) by station at time (or without one).
  virtual std::optional<ReceptionRow> FindReception(FrameId frame, StationId station,
                                                    std::optional<UtcNanos> time) = 0;
  virtual ReceptionId InsertReception(const ReceptionRow& reception) = 0;
  virtual void UpdateReception(const ReceptionRow& reception) = 0;
  virtual void DeleteReception(ReceptionId id) = 0;
  virtual std::vector<ReceptionRow> ReceptionsOfFrame(FrameId frame) = 0;
  virtual std::vector<ReceptionRow> ReceptionsOfCopy(CopyId copy) = 0;
  // The receptions a boot's finding put in cluster (only those without reception time, which
  // are quick to find, with withoutTimeOnly).
  virtual std::vector<ReceptionRow> ReceptionsOfCluster(BootId cluster, bool withoutTimeOnly) = 0;
  // Whether any reception is in cluster.
  virtual bool ClusterHeld(BootId cluster) = 0;
  // Adds that line of log as holding a reception; false when it does already.
  virtual bool InsertLine(LogId log, std::uint64_t line, ReceptionId reception) = 0;
  // Makes every line of from one of to.
  virtual void MoveLines(ReceptionId from, ReceptionId to) = 0;
  // Makes log to hold, line for line, every reception log from holds (to is a copy of from).
  virtual void CopyLinesOfLog(LogId from, LogId to) = 0;
  virtual std::uint64_t LineCount(ReceptionId reception) = 0;
  // Takes every line of log out; returns the receptions they held.
  virtual std::vector<ReceptionId> DeleteLinesOf(LogId log) = 0;
  virtual std::optional<ReceptionRow> Reception(ReceptionId id) = 0;
  // A line that holds a reception (the earliest imported), if any.
  virtual std::optional<LineRef> FirstLineOf(ReceptionId reception) = 0;
  // The receptions of station whose frame other holds a reception of at the same time (or,
  // both, without one): those that are one hearing when the two stations are one.
  virtual std::vector<ReceptionRow> CoincidingReceptions(StationId station, StationId other) = 0;
  // Files every reception of from under to, as it stands otherwise; returns how many.
  virtual std::uint64_t MoveReceptions(StationId from, StationId to) = 0;
  // The latest reception time of any reception.
  virtual std::optional<UtcNanos> LatestReceptionTime() = 0;
  // The receptions with a reception time from from on, in the order boots are found in (time,
  // offset, station); or, backwards, those before from, latest first, while visit says go on.
  virtual void ForEachTimedReception(UtcNanos from, bool backwards,
                                     const std::function<bool(const ReceptionRow&)>& visit) = 0;

  // Logs of station with exactly these bytes; the log of station at path; by id; every
  // station's logs at path.
  virtual std::optional<LogRow> FindLogByContent(const std::string& station, std::uint64_t size,
                                                 const ContentHash& hash) = 0;
  virtual std::optional<LogRow> FindLog(const std::string& station, const std::string& path) = 0;
  virtual std::optional<LogRow> LogById(LogId id) = 0;
  virtual std::vector<LogRow> FindLogsByPath(const std::string& path) = 0;
  // Every log of station, by id.
  virtual std::vector<LogRow> LogsOf(const std::string& station) = 0;
  // Makes every line of log from one of log to; a line both hold is kept once.
  virtual void MoveLogLines(LogId from, LogId to) = 0;
  virtual LogId InsertLog(const LogRow& log) = 0;
  virtual void UpdateLog(const LogRow& log) = 0;
  virtual void DeleteLog(LogId id) = 0;
  virtual std::vector<LogSummary> Logs() = 0;

  // Readings. Every frame the query takes, in the archive's order (archive/frame_reading.h).
  void ForEachFrame(const FrameQuery& query, const std::function<void(const StoredFrame&)>& visit);

  // The frames of one boot of kind with mission time in [from, to] (and earliest
  // reception in [fromReception, toReception] where given), in mission-time order (ties by
  // earliest reception, those without last, then id); boot 0: the frames without mission time.
  struct BootRange {
    FrameKind Kind = FrameKind::Syst;
    BootId Boot = 0;
    std::optional<double> From;
    std::optional<double> To;
    std::optional<UtcNanos> FromReception;
    std::optional<UtcNanos> ToReception;
    bool WithText = false;
    std::size_t Limit = 0;  // at most this many frames; 0: all
  };
  virtual void ForEachFrameIn(const BootRange& range,
                              const std::function<void(const StoredFrame&)>& visit) = 0;
  // The frames of kind that lines of logs hold.
  virtual std::vector<StoredFrame> FramesOfLogs(FrameKind kind, const std::vector<LogId>& logs,
                                                bool withText) = 0;
  virtual std::vector<CopyView> CopiesOf(FrameId frame) = 0;
  // Every frame of kind with its copies, in no particular order, for decoding them all
  // again; visit may change the frames it was given.
  virtual void ForEachFrameOfKind(FrameKind kind, const std::function<void(const SlotFrame&)>& visit) = 0;
  // Value valueIndex of every frame of kind with a mission time, in the archive's order,
  // each with its on-board UTC, read in one transaction with the points (the caller's, or
  // one of its own, in which a store may keep a copy of the series for later readings).
  virtual void ForEachPoint(FrameKind kind, int valueIndex,
                            const std::function<void(const SeriesPoint&)>& visit) = 0;
  // The same of one boot, from mission time from on (every frame without it), in the order
  // of ForEachFrameIn (Conflict left false, OnBoard none).
  virtual void ForEachPointIn(FrameKind kind, int valueIndex, BootId boot, std::optional<double> from,
                              const std::function<void(const SeriesPoint&)>& visit) = 0;
  // The boots, the mission times, of frames that conflict.
  virtual std::vector<SlotKey> ConflictSlots() = 0;
  // Per boot, its stations and the span and count of its receptions.
  virtual std::vector<BootSummary> BootSummaries() = 0;

  virtual CheckReport Check() = 0;
  // An online copy of the whole archive, as request says: made beside its target under a
  // temporary name, checked, then put in the target's place. Whatever ends it early (a
  // failure, a damaged archive, the cancel flag, MayReplace's no) leaves the target as it
  // was and no copy behind.
  virtual void Backup(const BackupRequest& request) = 0;

  // Files the frame copies of an import; bytes, the size of what is to be read, bounds the
  // memory a filing may keep for it.
  virtual std::unique_ptr<CopyFiling> FileCopies(std::uint64_t bytes) = 0;

  // Forwarding (archive/forward_rows.h). An archive of the version before, opened to read,
  // holds none of it: it reads as empty there.
  virtual std::vector<ForwardingRow> Forwardings() = 0;
  virtual std::optional<ForwardingRow> Forwarding(StationId station) = 0;
  virtual void SaveForwarding(const ForwardingRow& row) = 0;
  // The greatest number of any reception, 0 for none.
  virtual ReceptionId LatestReceptionId() = 0;
  // Queues what selection takes, as of now; returns how many it queued.
  virtual std::uint64_t QueueReceptions(const QueueSelection& selection, UtcNanos now) = 0;
  // Takes the queued, unsent receptions that log's lines hold out of the queue.
  virtual std::uint64_t UnqueueLog(LogId log) = 0;
  // A station's queued entries, oldest reception first, at most limit of them (0: all).
  virtual std::vector<QueueEntry> QueuedEntries(StationId station, std::size_t limit) = 0;
  virtual void UpdateQueueEntry(const QueueEntry& entry) = 0;
  // Queues every rejected entry again; returns how many.
  virtual std::uint64_t RequeueRejected() = 0;
  // Per station with anything queued, sent or rejected.
  virtual std::vector<QueueCounts> QueueSummary(UtcNanos sentSince) = 0;
  // A station's latest answered entries, latest first.
  virtual std::vector<QueueEntry> LatestAnswers(StationId station, std::size_t limit) = 0;
  virtual std::optional<LeaseRow> Lease(StationId station) = 0;
  virtual void SaveLease(const LeaseRow& lease) = 0;
  // Ends holder's lease of station, if it holds it.
  virtual void DropLease(StationId station, const std::string& holder) = 0;
  // Hands from's queue to to, and its settings where to has none of its own; from's lease ends.
  virtual void MoveForwarding(StationId from, StationId to) = 0;

 protected:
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
