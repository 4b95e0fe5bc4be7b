// SPDX-License-Identifier: GPL-3.0-or-later
// teska-archive: the mission archive from the command line. Everything but the
// process's own set-up (signals, streams) is here, so tests run it in-process.
#pragma once

#include <atomic>
#include <iosfwd>
#include <string>

namespace teska::cli {

// What the program takes from its surroundings.
struct ArchiveEnvironment {
  std::string RegionalSeparator;  // the default of --decimal-separator
  std::string RegionalProblem;    // why the regional settings could not be followed, if so
  std::string HostName;           // the default of --station
  // Set to a signal's number by its handler: the running command rolls back and
  // the program ends with 128 + that number.
  const std::atomic<int>* Signal = nullptr;
};

// Runs the command line; returns the exit code: 0 done, 1 a log or the archive
// failed (named on err), 2 wrong usage, 128 + n after signal n.
[[nodiscard]] int RunArchiveProgram(int argc, const char* const* argv, const ArchiveEnvironment& environment,
                                    std::ostream& out, std::ostream& err);

}  // namespace teska::cli
