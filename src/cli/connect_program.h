// SPDX-License-Identifier: GPL-3.0-or-later
// teska-decode --connect: the unattended station. Receives from a receiver program or a
// TNC until it is asked to stop, writes every line to the station log, and adds what
// arrived to the mission archive as it goes. It writes no report or export: those are
// written once, in their final form, by a run over the log.
#pragma once

#include "cli/decode_options.h"
#include "cli/decode_program.h"

namespace teska::cli {

// Runs until SIGINT, SIGTERM or SIGHUP, and returns 128 plus that signal's number, or 1
// when it cannot start (the log cannot be opened or made, the archive cannot be opened).
// The status goes to standard error once per change; SIGXFSZ and SIGPIPE are ignored from
// the start, so that a file size limit is a log that cannot be written (its lines are
// counted and told) and a closed standard error ends nothing.
//
// The stop signals are blocked in every thread while it runs and read in turn; after the
// first one the receiver stops, what arrived is added to the archive a last time, and a
// second signal ends the program at once through the handlers the program set up
// (EndCleanlyOnInterruption).
int RunConnect(const DecodeOptions& options, const DecodeEnvironment& environment);

}  // namespace teska::cli
