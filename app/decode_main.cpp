// SPDX-License-Identifier: GPL-3.0-or-later
// teska-decode: the window's decoding and files for unattended stations, without a window.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>

#include "archive/archive_error.h"
#include "archive/open_archive.h"
#include "cli/archive_program.h"
#include "cli/clean_end.h"
#include "cli/decode_log.h"
#include "cli/decode_options.h"
#include "cli/log_summary.h"
#include "present/regional_style.h"

int main(int argc, char* argv[]) {
  using namespace teska::cli;
  EndCleanlyOnInterruption();
  const teska::RegionalStyle regional = teska::ReadRegionalStyle();
  const ParseResult parsed =
      ParseCommandLine(argc, argv, regional.Style.DecimalSeparator, std::cout, std::cerr);
  if (!parsed.Options) {
    // Help or version on a full device or a closed pipe is a failure too.
    if (std::cout.flush() && std::fflush(stdout) == 0) return parsed.ExitCode;
    std::cerr << "teska-decode: write error on standard output: " << std::strerror(errno) << '\n';
    return 1;
  }
  const DecodeOptions& options = *parsed.Options;
  if (options.RegionalSeparator && !regional.Problem.empty())
    std::cerr << "teska-decode: " << regional.Problem << '\n';

  int exitCode = 0;
  std::unique_ptr<teska::archive::ArchiveStore> archive;
  if (options.Archive) {
    try {
      archive = teska::archive::OpenArchiveStore(*options.Archive, teska::archive::OpenMode::Create);
    } catch (const teska::archive::ArchiveFailure& failure) {
      // The logs are still decoded; only the archive is left out.
      std::cerr << "teska-decode: " << failure.what() << '\n';
      exitCode = 1;
    }
  }
  const std::string station = HostName();
  ProgressLine progress(stderr, ::isatty(STDERR_FILENO) == 1);
  OutputNames names;
  SummaryOutput summary(stdout);
  for (std::size_t i = 0; i < options.Logs.size(); ++i) {
    const std::string& log = options.Logs[i];
    progress.Show(i + 1, options.Logs.size(), log);
    const std::optional<std::string> holder = names.Claim(log, options.OutputDir);
    LogReport report = holder ? RefusedForSharedNames(log, *holder) : DecodeLog(log, options);
    if (archive && report.Decoded) ArchiveDecodedLog(*archive, station, report);
    progress.Clear();
    std::cerr << FailureLines(report) << std::flush;
    summary.WriteLine(options.Json ? JsonLine(report) : SummaryLine(report));
    if (!report.Succeeded()) exitCode = 1;
  }
  if (summary.Error() != 0) {
    std::cerr << "teska-decode: write error on standard output: " << std::strerror(summary.Error()) << '\n';
    exitCode = 1;
  }
  return exitCode;
}
