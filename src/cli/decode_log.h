// SPDX-License-Identifier: GPL-3.0-or-later
// One log through the window's road: load, the report of one SYST frame and both exports.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_error.h"
#include "archive/archive_store.h"
#include "cli/decode_options.h"
#include "core/io_failure.h"
#include "core/limits/alarm.h"
#include "core/limits/excursions.h"

namespace teska::cli {

// What adding a log to the mission archive did.
struct ArchivedLog {
  bool Unchanged = false;  // the same bytes were archived before: nothing added
  std::uint64_t FramesRead = 0;
  std::uint64_t NewFrames = 0;
  std::uint64_t NewReceptions = 0;
  std::uint64_t UnknownZoneLines = 0;  // frame lines whose time names a zone not known: no time
  TooLongLines TooLong;                // frame lines too long to archive
};

// The alarms of a log's frames against the limits, every frame counted, those beyond
// the tables too.
struct LogAlarms {
  // By channel, then first frame; an alarm still raised at the log's end has Ongoing set.
  // At most MaxListedExcursions of those that cleared are kept, the earliest to clear.
  std::vector<limits::Excursion> Excursions;
  // Excursions that cleared beyond MaxListedExcursions: counted, not listed.
  std::int64_t NotListed = 0;
  limits::AlarmLevel Highest = limits::AlarmLevel::None;
};

// A channel that leaves its limits every other frame has an excursion for every two frames:
// a log's list is bounded, whatever its size.
inline constexpr std::size_t MaxListedExcursions = 10'000;

// What became of one log.
struct [[nodiscard]] LogReport {
  std::string Log;       // as given on the command line ("-": standard input)
  bool Decoded = false;  // the log was read whole
  int SystFrames = 0;
  int MemsFrames = 0;
  std::int64_t SystDropped = 0;  // frames beyond the table, not stored
  std::int64_t MemsDropped = 0;
  int SystDamaged = 0;  // stored frames that lack a value their kind carries
  int MemsDamaged = 0;
  std::optional<long long> ReportFrame;  // the SYST frame the report shows; none: the banner
  std::vector<std::string> FilesWritten;
  // The log or files that could not be read or written, each with its reason.
  std::vector<IoFailure> Failures;
  // The frame asked for, which the log does not hold: nothing was written.
  std::optional<long long> FrameNotHeld;
  // The earlier log of the run that holds this log's file names: this one was not read.
  std::optional<std::string> FilesHeldBy;
  std::optional<ArchivedLog> Archived;
  // The mission archive could not take the log.
  std::optional<archive::ArchiveFailure> NotArchived;
  // With limits, for a log read whole.
  std::optional<LogAlarms> Alarms;

  bool Succeeded() const { return Decoded && Failures.empty() && !FrameNotHeld && !NotArchived; }
};

// The path that stands for the log when naming its files: the log itself, or its
// name (stdin for standard input) inside the output folder.
std::string OutputLogPath(const std::string& log, const std::optional<std::string>& outputDir);

// The three files of a log: its report and its two exports.
std::vector<std::string> OutputPaths(const std::string& log, const std::optional<std::string>& outputDir);

// The logs of one run whose files would land on the same files (pass.txt and ./pass.log,
// a//pass.txt and a link to a holding pass.log, two pass.txt from different folders into
// one output folder): the later one is refused, so that no log's files replace
// another's. Files are compared by what they are, not by how they are written: the
// folder's device and inode, after links, and the name in it.
class OutputNames {
 public:
  // The earlier log that holds a file log's files would take; nullopt when they are
  // free, and then log holds them.
  [[nodiscard]] std::optional<std::string> Claim(const std::string& log,
                                                 const std::optional<std::string>& outputDir);

 private:
  std::map<std::string, std::string> owners_;  // where a file lands -> log
};

// A report for a log that was not read because another log of the run holds its file names.
LogReport RefusedForSharedNames(const std::string& log, const std::string& holder);

// Reads log whole (a file, or standard input for "-") and writes its three files
// exactly as the window does after File/Open and a look at a MEMS channel, through
// the same atomic writer: every file is whole or untouched. Each file is written once,
// in its final form, and only after everything that can fail without writing (the
// frame asked for, what lies at each file's place) has been checked: a request that
// fails there leaves every file as it was. Temporary files that killed runs left in
// the folders written to are removed first. With limits, every frame of the log is
// checked against them as it is read, and the alarms go into the report; the files are
// the same.
LogReport DecodeLog(const std::string& log, const DecodeOptions& options);

// Adds a decoded log to the mission archive as teska-archive add does, filed under
// station; a failure of the log or of the archive becomes one of the report's.
void ArchiveDecodedLog(archive::ArchiveStore& store, const std::string& station, LogReport& report);

}  // namespace teska::cli
