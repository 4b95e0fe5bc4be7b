// SPDX-License-Identifier: GPL-3.0-or-later
// teska-archive: the mission archive from the command line.
#include <csignal>
#include <iostream>

#include "cli/archive_program.h"
#include "cli/clean_end.h"
#include "cli/command_line.h"
#include "present/regional_style.h"

namespace {

// Set by SIGINT or SIGTERM: the running import rolls back and the program ends.
std::atomic<int> received{0};
static_assert(std::atomic<int>::is_always_lock_free);

void Stop(int signal) {
  received.store(signal);
}

// A second signal ends the program at once: each handler runs only once.
void CatchStopSignals() {
  struct sigaction action {};
  action.sa_handler = Stop;
  action.sa_flags = SA_RESETHAND;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace teska::cli;
  CatchStopSignals();
  TreatFileSizeLimitAsFullDisk();
  ArchiveEnvironment environment;
  const teska::RegionalStyle regional = teska::ReadRegionalStyle();
  environment.RegionalSeparator = regional.Style.DecimalSeparator;
  environment.RegionalProblem = regional.Problem;
  environment.HostName = HostName();
  environment.Signal = &received;
  const int code = RunArchiveProgram(argc, argv, environment, std::cout, std::cerr);
  std::cout.flush();
  if (!std::cout) {
    std::cerr << "teska-archive: standard output: write error\n";
    return code == 0 ? 1 : code;
  }
  // A signal that came after the last check still ends the run as interrupted.
  if (code == 0 && received.load() != 0) return 128 + received.load();
  return code;
}
