// SPDX-License-Identifier: GPL-3.0-or-later
// Adding a log to the mission archive, and taking one out again.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_store.h"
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

// What one import added.
struct ImportResult {
  std::string Log;
  // The same bytes were imported before for this station (under SameAs): nothing added.
  bool Unchanged = false;
  std::string SameAs;
  // The log grew since its last import: only the lines after it were read.
  bool Resumed = false;
  std::uint64_t FramesRead = 0;
  std::uint64_t NewFrames = 0;
  std::uint64_t NewReceptions = 0;
  // Frames known only from a cut copy that a whole copy has now replaced.
  std::uint64_t CompletedFrames = 0;
  // Bytes of an unfinished last line, read again by the next import.
  std::uint64_t WaitingBytes = 0;
  // Frames of a last line without its line end, archived without their last value, which
  // may have been cut (until an import finds the line whole, where the log may grow).
  std::uint64_t CutLastLineFrames = 0;
  // Lines that held a frame keyword but were longer than LongestFrameLine: not archived.
  TooLongLines TooLong;
  // Frame lines whose time stamp names a zone this program does not know: no reception time.
  std::uint64_t UnknownZoneLines = 0;
};

struct [[nodiscard]] ImportOutcome {
  std::optional<ImportResult> Result;
  std::optional<IoFailure> LogFailure;  // the log could not be read: nothing was added
};

// Reads log ("-": standard input) into the archive in one transaction: each frame
// once, every reception of it. Throws ArchiveFailure when the archive fails or the
// import is cancelled; the archive is then as it was.
ImportOutcome ImportLog(ArchiveStore& store, const std::string& log, const ImportOptions& options);

struct RemoveResult {
  std::string Log;
  std::uint64_t LogsRemoved = 0;  // imports of that log (one per station)
  std::uint64_t ReceptionsRemoved = 0;
  std::uint64_t FramesRemoved = 0;  // frames no other reception held
};

// Takes every import of log (its path as given at import; of station only, when given)
// out of the archive, in one transaction. nullopt when the archive has no such log.
[[nodiscard]] std::optional<RemoveResult> RemoveLog(ArchiveStore& store, const std::string& log,
                                                    const std::optional<std::string>& station);

struct RedecodeResult {
  std::uint64_t FramesDecoded = 0;
  std::uint64_t FramesChanged = 0;
  std::array<std::uint64_t, ChannelCount> ChangesByChannel{};  // values that changed, by channel
};

// Decodes every stored frame text again with this program's rules, in one transaction.
RedecodeResult RedecodeFrames(ArchiveStore& store, const std::atomic<int>* cancel);

// The identity of a frame text: the upper-cased line from its keyword on, without
// trailing blanks; blanks gets how many were cut.
std::string_view FrameIdentityText(std::string_view rawText, int& blanks);

}  // namespace teska::archive
