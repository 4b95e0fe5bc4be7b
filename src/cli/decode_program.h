// SPDX-License-Identifier: GPL-3.0-or-later
// teska-decode: each log of the command line through the window's road, its files, its
// summary and, where asked, the mission archive. Everything but the process's own set-up
// (its end on a signal, the regional settings) is here.
#pragma once

#include <string>

namespace teska::cli {

// What the program takes from its surroundings.
struct DecodeEnvironment {
  std::string RegionalSeparator;  // the default of --decimal-separator
  std::string RegionalProblem;    // why the regional settings could not be followed, if so
  std::string HostName;           // the station an archived log is filed under, without --station
  // Where --connect writes a new station log without --log: the per-user data folder
  // (UserDataFolderOfThisProcess); empty when this user has none.
  std::string DataFolder;
};

// Runs the command line on the process's standard streams; returns the exit code: 0 every
// log decoded and every file written, 1 a log, a file, the archive or standard output
// failed (each named on standard error), 2 wrong usage; with --connect, see RunConnect.
int RunDecodeProgram(int argc, const char* const* argv, const DecodeEnvironment& environment);

}  // namespace teska::cli
