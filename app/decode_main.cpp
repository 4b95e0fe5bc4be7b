// SPDX-License-Identifier: GPL-3.0-or-later
// teska-decode: the window's decoding and files for unattended stations, without a window.
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "cli/decode_log.h"
#include "cli/decode_options.h"
#include "cli/log_summary.h"
#include "present/regional_style.h"

int main(int argc, char* argv[]) {
  using namespace teska::cli;
  const teska::RegionalStyle regional = teska::ReadRegionalStyle();
  const ParseResult parsed =
      ParseCommandLine(argc, argv, regional.Style.DecimalSeparator, std::cout, std::cerr);
  if (!parsed.Options) return parsed.ExitCode;
  const DecodeOptions& options = *parsed.Options;
  if (options.RegionalSeparator && !regional.Problem.empty())
    std::cerr << "teska-decode: " << regional.Problem << '\n';

  int exitCode = 0;
  ProgressLine progress(stderr, ::isatty(STDERR_FILENO) == 1);
  OutputNames names;
  for (std::size_t i = 0; i < options.Logs.size(); ++i) {
    const std::string& log = options.Logs[i];
    progress.Show(i + 1, options.Logs.size(), log);
    const std::optional<std::string> holder = names.Claim(log, options.OutputDir);
    const LogReport report = holder ? RefusedForSharedNames(log, *holder) : DecodeLog(log, options);
    progress.Clear();
    std::cerr << FailureLines(report) << std::flush;
    std::cout << (options.Json ? JsonLine(report) : SummaryLine(report)) << '\n' << std::flush;
    if (!report.Succeeded()) exitCode = 1;
  }
  return exitCode;
}
