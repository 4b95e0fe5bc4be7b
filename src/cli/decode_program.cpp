// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/decode_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "archive/archive_error.h"
#include "archive/open_archive.h"
#include "cli/clean_end.h"
#include "cli/connect_program.h"
#include "cli/decode_log.h"
#include "cli/decode_options.h"
#include "cli/log_summary.h"

namespace teska::cli {
namespace {

constexpr const char* ProgramName = "teska-decode";

void TellWriteError(int error) {
  std::cerr << ProgramName << ": write error on standard output: " << std::strerror(error) << '\n';
}

// The exit code of a run that ends with the parse: help or version on a full device or a
// closed pipe is a failure too.
int EndAfterParse(const ParseResult& parsed) {
  if (std::cout.flush() && std::fflush(stdout) == 0) return parsed.ExitCode;
  TellWriteError(errno);
  return 1;
}

// The archive that takes each log, where one is asked for; a failure to open it leaves the
// logs still decoded and the run failed.
std::unique_ptr<archive::ArchiveStore> OpenAskedArchive(const DecodeOptions& options, int& exitCode) {
  if (!options.Archive) return nullptr;
  try {
    return archive::OpenArchiveStore(*options.Archive, archive::OpenMode::Create);
  } catch (const archive::ArchiveFailure& failure) {
    std::cerr << ProgramName << ": " << failure.what() << '\n';
    exitCode = 1;
    return nullptr;
  }
}

// Decodes each log in turn, its progress on a terminal, its failures on standard error and
// its summary on standard output; false when one failed.
bool DecodeEveryLog(const DecodeOptions& options, archive::ArchiveStore* archive, const std::string& station,
                    SummaryOutput& summary) {
  bool succeeded = true;
  ProgressLine progress(stderr, ::isatty(STDERR_FILENO) == 1);
  OutputNames names;
  for (std::size_t i = 0; i < options.Logs.size(); ++i) {
    const std::string& log = options.Logs[i];
    progress.Show(i + 1, options.Logs.size(), log);
    const std::optional<std::string> holder = names.Claim(log, options.OutputDir);
    LogReport report = holder ? RefusedForSharedNames(log, *holder) : DecodeLog(log, options);
    if (archive != nullptr && report.Decoded) ArchiveDecodedLog(*archive, station, report);
    progress.Clear();
    std::cerr << FailureLines(report) << std::flush;
    summary.WriteLine(options.Json ? JsonLine(report) : SummaryLine(report));
    succeeded = succeeded && report.Succeeded();
  }
  return succeeded;
}

}  // namespace

int RunDecodeProgram(int argc, const char* const* argv, const DecodeEnvironment& environment) {
  const ParseResult parsed =
      ParseCommandLine(argc, argv, environment.RegionalSeparator, std::cout, std::cerr);
  if (!parsed.Options) return EndAfterParse(parsed);
  const DecodeOptions& options = *parsed.Options;
  // A receiving run writes no number: the regional settings do not concern it.
  if (options.Connect) return RunConnect(options, environment);
  if (options.RegionalSeparator && !environment.RegionalProblem.empty())
    std::cerr << ProgramName << ": " << environment.RegionalProblem << '\n';

  int exitCode = 0;
  const std::unique_ptr<archive::ArchiveStore> archive = OpenAskedArchive(options, exitCode);
  SummaryOutput summary(stdout);
  if (!DecodeEveryLog(options, archive.get(), options.Station.value_or(environment.HostName), summary))
    exitCode = 1;
  if (summary.Error() != 0) {
    TellWriteError(summary.Error());
    exitCode = 1;
  }
  return exitCode;
}

}  // namespace teska::cli
