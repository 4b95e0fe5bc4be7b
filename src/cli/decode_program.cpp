// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/decode_program.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>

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

// The archive that takes each log, where one is asked for. A failure to open it is told
// once, here, and left in unopened: the logs are still decoded, each then failed by it.
std::unique_ptr<archive::ArchiveStore> OpenAskedArchive(const DecodeOptions& options,
                                                        std::optional<archive::ArchiveFailure>& unopened) {
  if (!options.Archive) return nullptr;
  try {
    return archive::OpenArchiveStore(*options.Archive, archive::OpenMode::Create);
  } catch (const archive::ArchiveFailure& failure) {
    std::cerr << ProgramName << ": " << failure.what() << '\n';
    unopened = failure;
    return nullptr;
  }
}

struct RunOutcome {
  bool Succeeded = true;
  // The highest alarm raised in any log, with limits.
  limits::AlarmLevel Highest = limits::AlarmLevel::None;
};

// Decodes each log in turn, its progress on a terminal, its failures on standard error and
// its summary on standard output.
RunOutcome DecodeEveryLog(const DecodeOptions& options, archive::ArchiveStore* archive,
                          const std::optional<archive::ArchiveFailure>& unopened, const std::string& station,
                          SummaryOutput& summary) {
  RunOutcome outcome;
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
    // The archive that could not be opened failed this log too: its JSON names it, as the
    // text did once at the start.
    if (unopened && report.Decoded) report.NotArchived = *unopened;
    summary.WriteLine(options.Json ? JsonLine(report) : SummaryLine(report));
    outcome.Succeeded = outcome.Succeeded && report.Succeeded();
    if (report.Alarms) outcome.Highest = std::max(outcome.Highest, report.Alarms->Highest);
  }
  return outcome;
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
  std::optional<archive::ArchiveFailure> unopened;
  const std::unique_ptr<archive::ArchiveStore> archive = OpenAskedArchive(options, unopened);
  if (unopened) exitCode = 1;
  SummaryOutput summary(stdout);
  const RunOutcome outcome = DecodeEveryLog(options, archive.get(), unopened,
                                            options.Station.value_or(environment.HostName), summary);
  if (!outcome.Succeeded) exitCode = 1;
  if (summary.Error() != 0) {
    TellWriteError(summary.Error());
    exitCode = 1;
  }
  // A failure says more than an alarm: the alarms of a log not read, or of files not
  // written, would be no more than a part.
  if (exitCode == 0 && options.FailOn && outcome.Highest >= *options.FailOn) exitCode = AlarmExitCode;
  return exitCode;
}

}  // namespace teska::cli
