// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/clean_end.h"

#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "core/atomic_file.h"

namespace teska::cli {
namespace {

// Only async-signal-safe calls: an unlink and _exit.
void RemoveTemporaryFileAndEnd(int signal) {
  RemoveTemporaryFileInProgress();
  ::_exit(128 + signal);
}

}  // namespace

void EndCleanlyOnInterruption() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporaryFileAndEnd;
  ::sigemptyset(&action.sa_mask);
  // Each of the three signals gets the same handler, an empty mask and no flags.
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(signal, &action, nullptr);
}

void TreatFileSizeLimitAsFullDisk() {
  ::signal(SIGXFSZ, SIG_IGN);
}

void SummaryOutput::WriteLine(const std::string& line) {
  // Once a failure is kept, later lines are dropped, so Error keeps reporting the errno of the
  // first failure.
  if (error_ != 0) return;
  // Cleared first, so a stale errno from an earlier call is never taken for this failure; one that
  // sets none is kept as EIO.
  errno = 0;
  if (std::fputs(line.c_str(), stream_) == EOF || std::fputc('\n', stream_) == EOF ||
      std::fflush(stream_) == EOF) {
    error_ = errno != 0 ? errno : EIO;
  }
}

}  // namespace teska::cli
