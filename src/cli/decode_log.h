// One log through the window's road: load, the report of one SYST frame and both exports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/decode_options.h"

namespace teska::cli {

// Something that went wrong with a log or one of its files.
struct Failure {
  std::string Path;
  std::string Reason;
  bool operator==(const Failure&) const = default;
};

// What became of one log.
struct LogReport {
  std::string Log;       // as given on the command line ("-": standard input)
  bool Decoded = false;  // the log was read whole
  int SystFrames = 0;
  int MemsFrames = 0;
  std::int64_t SystDropped = 0;  // frames beyond the table, not stored
  std::int64_t MemsDropped = 0;
  std::optional<long long> ReportFrame;  // the SYST frame the report shows
  std::vector<std::string> FilesWritten;
  std::vector<Failure> Failures;

  bool Succeeded() const { return Decoded && Failures.empty(); }
};

// The path that stands for the log when naming its files: the log itself, or its
// name (stdin for standard input) inside the output folder.
std::string OutputLogPath(const std::string& log, const std::optional<std::string>& outputDir);

// Reads log whole (a file, or standard input for "-") and writes its three files
// exactly as the window does after File/Open and a look at a MEMS channel, through
// the same atomic writer: every file is whole or untouched.
LogReport DecodeLog(const std::string& log, const DecodeOptions& options);

}  // namespace teska::cli
