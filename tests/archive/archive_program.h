// SPDX-License-Identifier: GPL-3.0-or-later
// teska-archive run as a process, as a station's scripts run it: to its end, or started as an
// import of its own for tests that run several at once or kill one.
#pragma once

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/program_run.h"

namespace teska::testing {

inline ProgramRun RunArchive(const std::vector<std::string>& arguments, const RunSetting& setting = {}) {
  return RunProgram(TESKA_ARCHIVE_PROGRAM, arguments, setting);
}

// Starts an import of log into archive filed under station; nobody reads its output, and
// its errors go to err where that is a descriptor (-1: nowhere).
inline pid_t StartImport(const std::string& archive, const std::string& log,
                         const std::string& station = "alpha", int err = -1) {
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t child = StartProgram(TESKA_ARCHIVE_PROGRAM, {"add", archive, log, "--station", station}, null,
                                   null, err < 0 ? null : err);
  ::close(null);
  return child;
}

// The exit code of a child once it has ended.
inline int Wait(pid_t child) {
  int status = 0;
  ::waitpid(child, &status, 0);
  return ExitCodeOf(status);
}

}  // namespace teska::testing
