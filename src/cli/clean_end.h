// SPDX-License-Identifier: GPL-3.0-or-later
// How teska-decode ends when it is asked to stop, and when its summary cannot be written.
#pragma once

#include <cstdio>
#include <string>

namespace teska::cli {

// From now on SIGTERM, SIGINT and SIGHUP end the program at once, after removing the
// temporary file of a write in progress: the old file stays whole, nothing is left
// beside it, and the exit status is 128 plus the signal (143, 130, 129).
void EndCleanlyOnInterruption();

// From now on a write beyond the process's file size limit fails (EFBIG) as on a full
// disk, and is told as such, instead of SIGXFSZ ending the program. For both programs.
void TreatFileSizeLimitAsFullDisk();

// Writes the summary lines to a stream (standard output), flushing each, as the core
// utilities do: the first failure (a full device, a closed pipe) is kept, reported
// once, and nothing more is tried on that stream.
class SummaryOutput {
 public:
  explicit SummaryOutput(std::FILE* stream) : stream_(stream) {}

  // Writes line and a line end, unless the stream has failed before.
  void WriteLine(const std::string& line);
  // The errno of the first failure, 0 while none.
  int Error() const { return error_; }

 private:
  std::FILE* stream_;
  int error_ = 0;
};

}  // namespace teska::cli
