// SPDX-License-Identifier: GPL-3.0-or-later
// What both programs' command lines share: one rule for the decimal separator, one for a
// station's name, and an option's empty value read as empty.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "archive/station_name.h"
#include "cli/archive_program.h"
#include "cli/decode_options.h"
#include "present/format.h"
#include "support/test_support.h"

namespace teska::cli {
namespace {

// Ran holds the exit code and the two captured streams of one in-process run.
struct Ran {
  int ExitCode = 0;
  std::string Out;
  std::string Err;
};

// The pointers point into the strings of arguments, so they are valid only while that vector
// lives. Each caller keeps its own copy alive through the call.
std::vector<const char*> Argv(const std::vector<std::string>& arguments) {
  std::vector<const char*> argv;
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return argv;
}

Ran RunArchive(std::vector<std::string> arguments) {
  // The program name goes first, as argv[0], so the parsers see the arguments where a real command
  // line would put them.
  arguments.insert(arguments.begin(), "teska-archive");
  const std::vector<const char*> argv = Argv(arguments);
  ArchiveEnvironment environment;
  // The test sets the environment itself, with a full stop as the regional separator and vorlan as
  // the host name.
  environment.RegionalSeparator = ".";
  environment.HostName = "vorlan";
  std::ostringstream out;
  std::ostringstream err;
  Ran ran;
  ran.ExitCode = RunArchiveProgram(static_cast<int>(argv.size()), argv.data(), environment, out, err);
  ran.Out = out.str();
  ran.Err = err.str();
  return ran;
}

Ran ParseDecode(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "teska-decode");
  const std::vector<const char*> argv = Argv(arguments);
  std::ostringstream out;
  std::ostringstream err;
  const ParseResult parsed = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), ".", out, err);
  // When options come back the run counts as 0. Otherwise it takes the parser's exit code, which
  // the tests expect to be 2 for a refused argument.
  return {parsed.Options ? 0 : parsed.ExitCode, out.str(), err.str()};
}

struct SeparatorCase {
  const char* Name;
  std::string Separator;
  bool Taken;
};

void PrintTo(const SeparatorCase& row, std::ostream* out) {
  *out << row.Name;
}

class DecimalSeparators : public ::testing::TestWithParam<SeparatorCase> {};

// teska-decode and teska-archive export take and refuse the same separators, for the same
// reason, whichever way the option is written.
TEST_P(DecimalSeparators, AreTakenOrRefusedAlikeByBothPrograms) {
  const SeparatorCase& row = GetParam();
  const std::optional<std::string> problem = DecimalSeparatorProblem(row.Separator);
  EXPECT_EQ(!problem, row.Taken);
  testing::TempDir dir;
  // Each separator is tried both as "--decimal-separator X" and as "--decimal-separator=X".
  for (const bool joined : {false, true}) {
    std::vector<std::string> option{"--decimal-separator", row.Separator};
    if (joined) option = {"--decimal-separator=" + row.Separator};
    std::vector<std::string> decode = option;
    decode.push_back(dir.File("a.txt"));
    // The archive does not exist, so a taken separator may still fail later. The check is
    // therefore only that the exit code is not 2, the code for a refused argument.
    std::vector<std::string> exportCommand{"export", dir.File("missing.teska"), "--kind", "syst"};
    exportCommand.insert(exportCommand.end(), option.begin(), option.end());
    for (const Ran& ran : {ParseDecode(decode), RunArchive(exportCommand)}) {
      if (row.Taken) {
        EXPECT_NE(ran.ExitCode, 2) << ran.Err;
      } else {
        EXPECT_EQ(ran.ExitCode, 2);
        // Both programs must quote the reason DecimalSeparatorProblem gives, so they refuse for
        // the same reason and with the same words.
        EXPECT_NE(ran.Err.find(*problem), std::string::npos) << ran.Err;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, DecimalSeparators,
    ::testing::Values(SeparatorCase{"FullStop", ".", true}, SeparatorCase{"Comma", ",", true},
                      SeparatorCase{"MiddleDot", "\xC2\xB7", true},
                      SeparatorCase{"ArabicSeparator", "\xD9\xAB", true}, SeparatorCase{"Empty", "", false},
                      SeparatorCase{"Digit", "5", false}, SeparatorCase{"Minus", "-", false},
                      SeparatorCase{"Plus", "+", false}, SeparatorCase{"Exponent", "E", false},
                      SeparatorCase{"Word", "abc", false}, SeparatorCase{"FieldSeparator", ";", false},
                      SeparatorCase{"LineEnd", "\r\n", false}, SeparatorCase{"Tab", "\t", false}),
    [](const auto& row) { return std::string(row.param.Name); });

struct StationCase {
  const char* Name;
  std::string Station;
  bool Taken;
};

void PrintTo(const StationCase& row, std::ostream* out) {
  *out << row.Name;
}

class StationNames : public ::testing::TestWithParam<StationCase> {};

// Every entry of a station's name on the command line asks the one rule.
TEST_P(StationNames, AreTakenOrRefusedAtEveryEntry) {
  const StationCase& row = GetParam();
  // An empty result means the name is taken. Refused names are matched below against this same
  // message.
  const std::string problem = archive::StationNameProblem(row.Station);
  EXPECT_EQ(problem.empty(), row.Taken) << problem;
  testing::TempDir dir;
  const std::string archive = dir.File("m.teska");
  const std::string log = dir.File("missing.txt");
  // The name is given to add and remove, as a separate or a joined value, and before, between or
  // after the positional arguments. The log does not exist, so a taken name may still fail later,
  // just not with 2.
  for (const std::vector<std::string>& command :
       std::vector<std::vector<std::string>>{{"add", archive, log, "--station", row.Station},
                                             {"add", "--station=" + row.Station, archive, log},
                                             {"add", archive, log, "--station=" + row.Station},
                                             {"remove", archive, log, "--station", row.Station},
                                             {"remove", archive, "--station=" + row.Station, log}}) {
    const Ran ran = RunArchive(command);
    if (row.Taken) {
      EXPECT_NE(ran.ExitCode, 2) << ran.Err;
    } else {
      EXPECT_EQ(ran.ExitCode, 2) << ::testing::PrintToString(command);
      EXPECT_NE(ran.Err.find("--station: " + problem), std::string::npos) << ran.Err;
      // The error must be about the station, not about a missing LOG. An empty or blank value
      // after --station is consumed as that option's value and does not shift the positional
      // arguments.
      EXPECT_EQ(ran.Err.find("LOG is required"), std::string::npos) << ran.Err;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StationNames,
    ::testing::Values(StationCase{"AHostName", "vorlan-2", true}, StationCase{"WithABlank", "Vorlan 2", true},
                      StationCase{"NotAscii", "\xC3\x98rsted", true}, StationCase{"Empty", "", false},
                      StationCase{"Blank", "   ", false},
                      StationCase{"UnicodeBlanks", "\xC2\xA0\xE3\x80\x80", false},
                      StationCase{"LineEnd", "vor\nlan", false}, StationCase{"Tab", "vor\tlan", false},
                      StationCase{"Delete", "vorlan\x7F", false},
                      StationCase{"NextLineControl", "vor\xC2\x85lan", false}),
    [](const auto& row) { return std::string(row.param.Name); });

// An option written with "=" and nothing after takes the empty value: it neither takes the
// next argument nor leaves a flag's "=" as a value of its own.
TEST(EmptyValues, AreReadAsEmpty) {
  testing::TempDir dir;
  // "--output-dir=" gives an empty directory, which is refused and named, instead of the parser
  // taking a.txt as the directory.
  const Ran output = ParseDecode({"--output-dir=", dir.File("a.txt")});
  EXPECT_EQ(output.ExitCode, 2);
  EXPECT_NE(output.Err.find("--output-dir"), std::string::npos) << output.Err;
  const Ran frame = ParseDecode({"--frame=", dir.File("a.txt")});
  EXPECT_EQ(frame.ExitCode, 2);
  EXPECT_NE(frame.Err.find("--frame"), std::string::npos) << frame.Err;
  // After "--" an argument ending with "=" is a log's name.
  const Ran named = ParseDecode({"--", "--frame="});
  EXPECT_EQ(named.ExitCode, 0) << named.Err;
}

}  // namespace
}  // namespace teska::cli
