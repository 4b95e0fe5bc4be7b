// SPDX-License-Identifier: GPL-3.0-or-later
// Adding a log to the mission archive, taking one out again, and decoding every stored copy
// again.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_store.h"
#include "archive/frame_identity.h"
#include "archive/reception_time.h"
#include "core/frame_lines.h"
#include "core/io_failure.h"

namespace teska::archive {

// The name that stands for standard input among the logs.
inline constexpr std::string_view StandardInputLog = "-";

// The longest line, its line end not counted, that an import takes as a frame line: a
// frame is a few hundred bytes, and a longer line is not held in memory nor archived.
inline constexpr std::size_t LongestFrameLine = 64 * 1024;

// How far an import has got, for a progress bar on another thread: Done of Total bytes.
// A log is read twice, once whole for its hash and then from where its last import ended.
struct ImportProgress {
  std::atomic<std::uint64_t> Done{0};
  std::atomic<std::uint64_t> Total{0};
};

struct ImportOptions {
  std::string Station;                       // the receiving station the log is filed under
  ZoneMinutes AssumedZone = 0;               // of reception times written without a zone
  const std::atomic<int>* Cancel = nullptr;  // nonzero: stop, roll the import back
  ImportProgress* Progress = nullptr;        // where given, kept up to date while reading
};

// A boot an import opened, for its summary.
struct OpenedBoot {
  BootId Id = 0;
  std::string Name;
  bool WithoutTime = false;  // a run of lines without reception time, in a boot of its own
};

// What one import added.
struct ImportResult {
  std::string Log;   // as given
  std::string Path;  // as kept: made absolute
  // The same bytes were imported before for this station (under SameAs): nothing added but,
  // for a copy under a path of its own, the log itself (LogAdded), holding what SameAs holds.
  bool Unchanged = false;
  std::string SameAs;
  bool LogAdded = false;
  // The log grew since its last import: only the lines after it were read.
  bool Resumed = false;
  // Its earlier bytes changed since its last import: it was read again whole.
  bool Rewritten = false;
  std::uint64_t FramesRead = 0;
  std::uint64_t NewFrames = 0;
  std::uint64_t NewReceptions = 0;
  // Frames known only from a cut copy that a whole copy has now replaced.
  std::uint64_t CompletedFrames = 0;  // frames a copy of this log gave values they lacked
  std::uint64_t NewConflicts = 0;     // mission times where frames now disagree
  // Bytes of an unfinished last line, read again by the next import.
  std::uint64_t WaitingBytes = 0;
  // Frames of a last line without its line end, archived without their last value, which
  // may have been cut (until an import finds the line whole, where the log may grow).
  std::uint64_t CutLastLineFrames = 0;
  // Lines that held a frame keyword but were longer than LongestFrameLine: not archived.
  TooLongLines TooLong;
  // Frame lines whose time stamp names a zone this program does not know: no reception time.
  std::uint64_t UnknownZoneLines = 0;
  std::vector<OpenedBoot> BootsOpened;
  std::vector<ClockSuspect> ClockSuspects;
};

struct [[nodiscard]] ImportOutcome {
  std::optional<ImportResult> Result;
  std::optional<IoFailure> LogFailure;  // the log could not be read, or is no receiver's: nothing was added
};

// Reads log ("-": standard input) into the archive in one transaction: each frame once by
// the identity rule, every reception of it once with each line that holds it. A file that is
// binary data (an archive, its write-ahead log or journal, or a NUL in its first 4 KiB after
// any leading NULs) is refused. Throws ArchiveFailure when the archive fails or the import is
// cancelled; the archive is then as it was.
ImportOutcome ImportLog(ArchiveStore& store, const std::string& log, const ImportOptions& options);

// A log's path as the archive keeps it: made absolute from the working folder, "." parts and
// repeated slashes dropped, symbolic links and ".." kept as typed; "-" as it is.
std::string AbsoluteLogPath(const std::string& path);

// Which logs a remove takes: each argument a path (of Station's log, or any as-typed path an
// older version kept) or a log's id; more than one log only with All.
struct RemoveRequest {
  std::string Log;
  std::string Station;
  bool All = false;
};

struct RemoveResult {
  std::vector<LogRow> Logs;             // the logs the argument names
  bool Refused = false;                 // more than one log, without All: nothing removed
  std::uint64_t ReceptionsRemoved = 0;  // receptions no other log holds
  std::uint64_t LinesRemoved = 0;
  std::uint64_t FramesRemoved = 0;       // frames no other reception holds
  std::uint64_t ReceptionsUnqueued = 0;  // taken out of the forwarding queue before they were sent
};

// Takes the logs a request names out of the archive, in one transaction: their lines, the
// receptions no other log holds, the frames no reception holds. Logs empty: none named.
[[nodiscard]] RemoveResult RemoveLogs(ArchiveStore& store, const RemoveRequest& request);

struct RedecodeResult {
  std::uint64_t CopiesDecoded = 0;
  std::uint64_t FramesDecoded = 0;
  std::uint64_t FramesChanged = 0;
  std::array<std::uint64_t, ChannelCount> ChangesByChannel{};  // values that changed, by channel
};

// Decodes every stored copy again with this program's rules, in one transaction; each
// frame's values follow from its copies again.
RedecodeResult RedecodeFrames(ArchiveStore& store, const std::atomic<int>* cancel);

// By hand, in one transaction: the frames of boot joined are filed under keep from now on, or
// the boot that received frames on both sides of at is split there. Empty, or why not.
[[nodiscard]] std::string JoinBoots(ArchiveStore& store, BootId keep, BootId joined);
[[nodiscard]] std::string SplitBoot(ArchiveStore& store, UtcNanos at, BootId& made);

}  // namespace teska::archive
