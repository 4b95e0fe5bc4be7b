// SPDX-License-Identifier: GPL-3.0-or-later
// teska-decode: the window's decoding and files for unattended stations, without a window.
#include "cli/clean_end.h"
#include "cli/command_line.h"
#include "cli/decode_program.h"
#include "core/user_folders.h"
#include "present/regional_style.h"

int main(int argc, char* argv[]) {
  using namespace teska::cli;
  EndCleanlyOnInterruption();
  TreatFileSizeLimitAsFullDisk();
  const teska::RegionalStyle regional = teska::ReadRegionalStyle();
  DecodeEnvironment environment;
  environment.RegionalSeparator = regional.Style.DecimalSeparator;
  environment.RegionalProblem = regional.Problem;
  environment.HostName = HostName();
  environment.DataFolder = teska::UserDataFolderOfThisProcess();
  return RunDecodeProgram(argc, argv, environment);
}
