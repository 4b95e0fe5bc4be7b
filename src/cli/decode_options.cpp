// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/decode_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <ostream>

#include "cli/command_line.h"

namespace teska::cli {
namespace {

constexpr int UsageExitCode = 2;

// "last" or a frame number from 1.
std::optional<FrameChoice> ReadFrameChoice(const std::string& text) {
  if (text == "last") return LastFrame{};
  long long n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size() || n < 1) return std::nullopt;
  return n;
}

std::string CheckSeparator(const std::string& text) {
  return DecimalSeparatorProblem(text).value_or("");
}

std::string CheckFrame(const std::string& text) {
  return ReadFrameChoice(text) ? std::string() : "expects a frame number from 1, or \"last\"";
}

// At least one log; standard input has no name of its own to put files next to, and can be read once.
std::string CheckLogs(const DecodeOptions& options) {
  if (options.Logs.empty()) return "LOG is required";
  const auto inputs = std::count(options.Logs.begin(), options.Logs.end(), StandardInputName);
  if (inputs > 1) return "standard input (\"-\") can be read only once";
  if (inputs == 1 && !options.OutputDir) return "standard input (\"-\") needs --output-dir for its files";
  if (inputs == 1 && options.Archive) {
    return "standard input (\"-\") is not archived here: pipe it to teska-archive add instead";
  }
  return {};
}

}  // namespace

ParseResult ParseCommandLine(int argc, const char* const* argv, const std::string& regionalSeparator,
                             std::ostream& out, std::ostream& err) {
  CLI::App app{
      "Decodes TESKA-5 SYST and MEMS beacon frames from receiver logs and writes, for each LOG, the report "
      "of one SYST frame (LOG.info) and both exports (LOG_syst.csv, LOG_mems.csv), as the window does.",
      "teska-decode"};
  app.set_version_flag("--version", "teska-decode " TESKA_VERSION);
  app.footer(
      "Exit status: 0 when every log was decoded and every file written, 1 when a log or a file failed "
      "(each is named on standard error), 2 for wrong usage. More in teska-decode(1).");

  DecodeOptions options;
  std::string frameText;
  std::string separator = regionalSeparator;
  std::string outputDir;
  // Checked after the parse, so that an unknown option is named before a missing LOG.
  app.add_option("LOG", options.Logs, "Logs to decode; - reads one from standard input")->type_name("");
  app.add_option("--frame", frameText,
                 "SYST frame of the report: a number from 1, or last (default: the first, if there is one)")
      ->type_name("N|last")
      ->check(CLI::Validator(CheckFrame, "", "FRAME"));
  const CLI::Option* separatorOption =
      app.add_option("--decimal-separator", separator,
                     "Decimal separator of every number (default: the one of your regional settings)")
          ->type_name("SEP")
          ->check(CLI::Validator(CheckSeparator, "", "SEPARATOR"));
  app.add_option("--output-dir", outputDir, "Write the files into DIR instead of beside each log")
      ->type_name("DIR")
      ->check(CLI::Validator(CLI::ExistingDirectory).description(""));
  app.add_flag("--json", options.Json, "Print one JSON object per log on standard output");
  std::string archive;
  app.add_option("--archive", archive, "Also add each log to this mission archive (created if missing)")
      ->type_name("ARCHIVE");

  KeepPasswordsOutOfUsageErrors(app, argc, argv);
  ParseResult result;
  try {
    const ArgumentsWithEmptyValues arguments(app, argc, argv);
    app.parse(arguments.Count(), arguments.Values());
  } catch (const CLI::ParseError& error) {
    const int code = app.exit(error, out, err);
    result.ExitCode = code == 0 ? 0 : UsageExitCode;
    return result;
  }
  if (!frameText.empty()) options.Frame = *ReadFrameChoice(frameText);
  options.Style.DecimalSeparator = separator;
  options.RegionalSeparator = separatorOption->count() == 0;
  if (!outputDir.empty()) options.OutputDir = outputDir;
  if (!archive.empty()) options.Archive = archive;
  if (const std::string problem = CheckLogs(options); !problem.empty()) {
    err << "teska-decode: " << problem << "\nRun with --help for more information.\n";
    result.ExitCode = UsageExitCode;
    return result;
  }
  result.Options = std::move(options);
  return result;
}

}  // namespace teska::cli
