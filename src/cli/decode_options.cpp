// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/decode_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <ostream>

#include "archive/station_name.h"

namespace teska::cli {
namespace {

constexpr int UsageExitCode = 2;

// "last" or a frame number from 1.
std::optional<FrameChoice> ReadFrameChoice(const std::string& text) {
  // "last" is matched exactly. Anything else must be a whole base-10 integer of at least 1:
  // from_chars refuses an empty text, a leading "+" or a space, and a value too large for long
  // long, "12x" fails the end check, and "0" or "-3" parse but fail n < 1.
  if (text == "last") return LastFrame{};
  long long n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size() || n < 1) return std::nullopt;
  return n;
}

// A separator that would split a CSV field or a line would corrupt the exports; one
// that can be part of a number would make the numbers unreadable.
std::string CheckSeparator(const std::string& text) {
  // An empty return means the text is accepted, which is how CLI11 validators report success. So
  // "," or "." pass, while "1", "-" or "e" are refused.
  if (text.empty()) return "the decimal separator cannot be empty";
  if (text.find_first_of(";\r\n") != std::string::npos) {
    return "the decimal separator cannot hold \";\" or a line end";
  }
  if (text.find_first_of("0123456789+-Ee") != std::string::npos) {
    return "the decimal separator cannot hold a digit, a sign, \"E\" or \"e\"";
  }
  return {};
}

std::string CheckFrame(const std::string& text) {
  // The same reading that fills options.Frame after the parse, so any text this accepts can be
  // dereferenced there.
  return ReadFrameChoice(text) ? std::string() : "expects a frame number from 1, or \"last\"";
}

std::string CheckAddress(const std::string& text) {
  return receiver::ReadReceiverAddress(text).Error;
}

std::string CheckStation(const std::string& text) {
  return archive::StationNameProblem(text);
}

// --connect writes the station log and nothing else: the options of a decoding run have no place in it.
std::string CheckReceiving(const DecodeOptions& options, bool decodingOptionGiven) {
  // Without --connect, only --log is out of place. Every other receiving rule is skipped.
  if (!options.Connect) return options.StationLogFile ? "--log needs --connect" : std::string();
  if (options.StationLogFile && options.StationLogFile->empty()) return "--log needs a file name";
  if (!options.Logs.empty())
    return "--connect takes no LOG: run teska-decode on the station log for its files";
  if (decodingOptionGiven) {
    return "--connect writes the station log only: --frame, --decimal-separator, --output-dir and --json "
           "belong to a run over logs";
  }
  return {};
}

// At least one log; standard input has no name of its own to put files next to, and can be read once.
std::string CheckLogs(const DecodeOptions& options) {
  if (options.Logs.empty()) return "LOG is required";
  // Each "-" is counted, so "- -" is refused before any file is named.
  const auto inputs = std::count(options.Logs.begin(), options.Logs.end(), StandardInputName);
  if (inputs > 1) return "standard input (\"-\") can be read only once";
  if (inputs == 1 && !options.OutputDir) return "standard input (\"-\") needs --output-dir for its files";
  // Checked after the --output-dir rule, so "-" with --archive and no --output-dir reports the
  // missing folder first.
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
      "of one SYST frame (LOG.info) and both exports (LOG_syst.csv, LOG_mems.csv), as the window does. "
      "With --connect, receives from a receiver program or TNC live and writes the station log instead.",
      "teska-decode"};
  app.set_version_flag("--version", "teska-decode " TESKA_VERSION);
  app.footer(
      "Exit status: 0 when every log was decoded and every file written, 1 when a log or a file failed "
      "(each is named on standard error), 2 for wrong usage, 130 or 143 after SIGINT or SIGTERM (the end of "
      "every --connect run). More in teska-decode(1).");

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
  std::string station;
  const CLI::Option* stationOption =
      app.add_option(
             "--station", station,
             "The receiving station the archive files the logs under (default: this machine's host name)")
          ->type_name("NAME")
          ->check(CLI::Validator(CheckStation, "", "STATION"));
  std::string connect;
  app.add_option("--connect", connect,
                 "Receive live from ADDRESS (kiss+tcp://host[:port], tcp://host:port, udp://[address:]port, "
                 "kiss+serial:/dev/tty...[?baud=N]) until SIGINT or SIGTERM, writing the station log; with "
                 "--archive, adding what arrived every 10 s")
      ->type_name("ADDRESS")
      ->check(CLI::Validator(CheckAddress, "", "ADDRESS"));
  std::string stationLog;
  const CLI::Option* stationLogOption =
      app.add_option(
             "--log", stationLog,
             "With --connect: append to this station log (default: a new log in the per-user data folder)")
          ->type_name("FILE");

  ParseResult result;
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // app.exit prints help and version to out and errors to err. It returns 0 only for --help and
    // --version, so any other code becomes the usage code 2.
    const int code = app.exit(error, out, err);
    result.ExitCode = code == 0 ? 0 : UsageExitCode;
    return result;
  }
  // An empty text means --frame was not given and Frame keeps FirstFrame. A given text has already
  // passed CheckFrame, so the optional holds a value.
  if (!frameText.empty()) options.Frame = *ReadFrameChoice(frameText);
  options.Style.DecimalSeparator = separator;
  // The option's count tells a separator given on the command line from the default seeded with
  // regionalSeparator, even when both are the same text.
  options.RegionalSeparator = separatorOption->count() == 0;
  if (!outputDir.empty()) options.OutputDir = outputDir;
  if (!archive.empty()) options.Archive = archive;
  // Counted rather than tested for emptiness, so a given --station is kept in options even when
  // its text is empty.
  if (stationOption->count() > 0) options.Station = station;
  // Only the Address is kept. The validator has already run the same reader on this text, so its
  // Error is not read again.
  if (!connect.empty()) options.Connect = receiver::ReadReceiverAddress(connect).Address;
  if (stationLogOption->count() > 0) options.StationLogFile = stationLog;
  const bool decodingOptionGiven =
      !frameText.empty() || separatorOption->count() > 0 || !outputDir.empty() || options.Json;
  // Receiving rules come first, then --station without --archive, then the LOG rules, which apply
  // only without --connect. Only the first problem found is printed.
  std::string problem = CheckReceiving(options, decodingOptionGiven);
  if (problem.empty() && options.Station && !options.Archive) problem = "--station needs --archive";
  if (problem.empty() && !options.Connect) problem = CheckLogs(options);
  if (!problem.empty()) {
    // The problem goes to err with the program's name and a pointer to --help, and the run ends
    // with code 2 and no options.
    err << "teska-decode: " << problem << "\nRun with --help for more information.\n";
    result.ExitCode = UsageExitCode;
    return result;
  }
  result.Options = std::move(options);
  return result;
}

}  // namespace teska::cli
