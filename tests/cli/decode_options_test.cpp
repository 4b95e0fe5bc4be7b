// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/decode_options.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace teska::cli {
namespace {

// Keeps the parse result beside whatever the parser wrote to each stream, so a test can check both
// what came out and which stream it went to.
struct Parsed {
  ParseResult Result;
  std::string Out;
  std::string Err;
};

// Puts the program name in front as argv[0] and passes "," as the regional decimal separator,
// which is the value the default-options test expects back.
Parsed Parse(std::vector<std::string> arguments) {
  arguments.insert(arguments.begin(), "teska-decode");
  std::vector<const char*> argv;
  // The pointers point into the strings of arguments, which is not changed after this loop, so
  // they stay valid through the parse below.
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  std::ostringstream out;
  std::ostringstream err;
  Parsed parsed;
  parsed.Result = ParseCommandLine(static_cast<int>(argv.size()), argv.data(), ",", out, err);
  parsed.Out = out.str();
  parsed.Err = err.str();
  return parsed;
}

// With only log names given, the logs keep their command-line order (b before a, not sorted), the
// frame is FirstFrame, and the separator is the regional one that Parse passed in.
TEST(ParseCommandLine, TakesTheLogsInOrderWithFrameOneAndTheRegionalSeparator) {
  const Parsed parsed = Parse({"b.txt", "a.txt"});
  ASSERT_TRUE(parsed.Result.Options);
  const DecodeOptions& options = *parsed.Result.Options;
  EXPECT_EQ(options.Logs, (std::vector<std::string>{"b.txt", "a.txt"}));
  EXPECT_EQ(options.Frame, FrameChoice(FirstFrame{}));
  EXPECT_EQ(options.Style.DecimalSeparator, ",");
  EXPECT_TRUE(options.RegionalSeparator);
  EXPECT_FALSE(options.OutputDir);
  EXPECT_FALSE(options.Json);
}

TEST(ParseCommandLine, ReadsEveryOption) {
  testing::TempDir dir;
  const Parsed parsed = Parse({"--frame", "last", "--decimal-separator", "·", "--output-dir",
                               dir.Path().string(), "--json", "-", "pass.txt"});
  ASSERT_TRUE(parsed.Result.Options) << parsed.Err;
  const DecodeOptions& options = *parsed.Result.Options;
  EXPECT_EQ(options.Frame, FrameChoice(LastFrame{}));
  EXPECT_EQ(options.Style.DecimalSeparator, "·");
  EXPECT_FALSE(options.RegionalSeparator);
  EXPECT_EQ(options.OutputDir, dir.Path().string());
  EXPECT_TRUE(options.Json);
  EXPECT_EQ(options.Logs, (std::vector<std::string>{"-", "pass.txt"}));
  // A number becomes the long long alternative of FrameChoice; even 1 stays a numbered frame and
  // is not the same as FirstFrame.
  EXPECT_EQ(Parse({"--frame", "12", "pass.txt"}).Result.Options->Frame, FrameChoice(12LL));
  // Asked for, frame 1 must exist; by default it is taken only where it does.
  EXPECT_EQ(Parse({"--frame", "1", "pass.txt"}).Result.Options->Frame, FrameChoice(1LL));
}

TEST(ParseCommandLine, ReadsTheReceivingOptions) {
  // The bracketed IPv6 host comes back without its brackets, and the port comes back as a number;
  // with --connect no LOG is given, so Logs stays empty.
  const Parsed parsed = Parse({"--connect", "kiss+tcp://[::1]:8100", "--log", "station.txt", "--archive",
                               "mission.teska", "--station", "vorlan-2"});
  ASSERT_TRUE(parsed.Result.Options) << parsed.Err;
  const DecodeOptions& options = *parsed.Result.Options;
  ASSERT_TRUE(options.Connect);
  EXPECT_EQ(options.Connect->Kind, receiver::SourceKind::KissTcp);
  EXPECT_EQ(options.Connect->Host, "::1");
  EXPECT_EQ(options.Connect->Port, 8100);
  EXPECT_EQ(options.StationLogFile, "station.txt");
  EXPECT_EQ(options.Archive, "mission.teska");
  EXPECT_EQ(options.Station, "vorlan-2");
  EXPECT_TRUE(options.Logs.empty());
  // An address with only a port is accepted, and the options that were not given stay unset rather
  // than taking defaults.
  const Parsed bare = Parse({"--connect", "udp://7355"});
  ASSERT_TRUE(bare.Result.Options) << bare.Err;
  EXPECT_FALSE(bare.Result.Options->StationLogFile);
  EXPECT_FALSE(bare.Result.Options->Station);
  EXPECT_FALSE(Parse({"a.txt"}).Result.Options->Connect);
}

// Both --help and --version give no Options and exit code 0, write to standard output only, and
// leave standard error empty.
TEST(ParseCommandLine, HelpAndVersionEndWithZeroOnStandardOutput) {
  const Parsed help = Parse({"--help"});
  EXPECT_FALSE(help.Result.Options);
  EXPECT_EQ(help.Result.ExitCode, 0);
  EXPECT_NE(help.Out.find("--decimal-separator SEP"), std::string::npos) << help.Out;
  EXPECT_EQ(help.Err, "");
  const Parsed version = Parse({"--version"});
  EXPECT_EQ(version.Result.ExitCode, 0);
  // TESKA_VERSION is a string literal, so it joins the literals around it at compile time.
  EXPECT_EQ(version.Out, "teska-decode " TESKA_VERSION "\n");
}

struct UsageCase {
  const char* Name;
  std::vector<std::string> Arguments;
  const char* Said;  // part of the message on standard error
};
// A row prints as the case it names, in test listings and failure messages.
void PrintTo(const UsageCase& row, std::ostream* out) {
  *out << row.Name;
}

class WrongUsage : public ::testing::TestWithParam<UsageCase> {};

// Every wrong usage yields no Options and exit code 2; the reason goes to standard error and
// nothing goes to standard output.
TEST_P(WrongUsage, EndsWithTwoAndSaysWhy) {
  const Parsed parsed = Parse(GetParam().Arguments);
  EXPECT_FALSE(parsed.Result.Options);
  EXPECT_EQ(parsed.Result.ExitCode, 2);
  EXPECT_NE(parsed.Err.find(GetParam().Said), std::string::npos) << parsed.Err;
  EXPECT_EQ(parsed.Out, "");
}

// The separator rows reject values that would clash with the export's ";" field separator, line
// ends or number syntax (digits anywhere in the value, signs, e and E); the --connect rows allow
// only the station-log options beside it.
INSTANTIATE_TEST_SUITE_P(
    Rows, WrongUsage,
    ::testing::Values(
        UsageCase{"NoLog", {}, "LOG is required"},
        UsageCase{"FrameZero", {"--frame", "0", "a.txt"}, "--frame"},
        UsageCase{"FrameNegative", {"--frame=-3", "a.txt"}, "--frame"},
        UsageCase{"FrameWord", {"--frame", "first", "a.txt"}, "--frame"},
        UsageCase{"FrameWithTrailingText", {"--frame", "2x", "a.txt"}, "--frame"},
        UsageCase{"EmptySeparator", {"--decimal-separator", "", "a.txt"}, "cannot be empty"},
        UsageCase{"FieldSeparatorAsDecimal", {"--decimal-separator", ";", "a.txt"}, "\";\""},
        UsageCase{"LineEndAsDecimal", {"--decimal-separator", "\n", "a.txt"}, "line end"},
        UsageCase{"DigitAsDecimal", {"--decimal-separator", "0", "a.txt"}, "a digit"},
        UsageCase{"MinusAsDecimal", {"--decimal-separator=-", "a.txt"}, "a sign"},
        UsageCase{"PlusAsDecimal", {"--decimal-separator", "+", "a.txt"}, "a sign"},
        UsageCase{"ExponentAsDecimal", {"--decimal-separator", "E", "a.txt"}, "\"E\""},
        UsageCase{"SmallExponentAsDecimal", {"--decimal-separator", "e", "a.txt"}, "\"e\""},
        UsageCase{"DigitInALongerSeparator", {"--decimal-separator", "·1", "a.txt"}, "a digit"},
        UsageCase{"EmptyFrame", {"--frame", "", "a.txt"}, "--frame"},
        UsageCase{"MissingOutputFolder",
                  {"--output-dir", "/nonexistent/teska", "a.txt"},
                  "Directory does not exist"},
        UsageCase{"UnknownOption", {"--quiet", "a.txt"}, "--quiet"},
        UsageCase{"UnknownOptionWithoutLog", {"--bogus"}, "--bogus"},
        UsageCase{"StandardInputWithoutOutputFolder", {"-"}, "needs --output-dir"},
        UsageCase{"StandardInputTwice", {"--output-dir", "/tmp", "-", "-"}, "only once"},
        UsageCase{"ConnectWithALog", {"--connect", "kiss+tcp://h", "a.txt"}, "takes no LOG"},
        UsageCase{"ConnectWithAFrame", {"--connect", "kiss+tcp://h", "--frame", "2"}, "--frame"},
        UsageCase{"ConnectWithJson", {"--connect", "tcp://h:1", "--json"}, "station log only"},
        UsageCase{"ConnectWithASeparator",
                  {"--connect", "tcp://h:1", "--decimal-separator", ","},
                  "station log only"},
        UsageCase{"ConnectWithOutputFolder",
                  {"--connect", "tcp://h:1", "--output-dir", "/tmp"},
                  "station log only"},
        UsageCase{"ConnectToNoAddress", {"--connect", "ftp://h:1"}, "--connect"},
        UsageCase{"ConnectToNothing", {"--connect", ""}, "--connect"},
        UsageCase{"LogWithoutConnect", {"--log", "s.txt", "a.txt"}, "--log needs --connect"},
        UsageCase{"EmptyLog", {"--connect", "tcp://h:1", "--log", ""}, "--log needs a file name"},
        UsageCase{"StationWithoutArchive", {"--station", "v", "a.txt"}, "--station needs --archive"},
        UsageCase{"EmptyStation", {"--station", "", "--archive", "m", "a.txt"}, "empty or blank"},
        UsageCase{"BlankStation", {"--station", "  ", "--archive", "m", "a.txt"}, "empty or blank"},
        UsageCase{
            "StationWithALineEnd", {"--station", "v\nx", "--archive", "m", "a.txt"}, "control character"},
        UsageCase{
            "StationWithEscape", {"--station", "v\x1b[31m", "--archive", "m", "a.txt"}, "control character"}),
    [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace teska::cli
