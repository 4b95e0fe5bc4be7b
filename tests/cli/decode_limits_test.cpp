// SPDX-License-Identifier: GPL-3.0-or-later
// teska-decode with a limits file, as a process: the exit status for every alarm level
// against every --fail-on level and a failed log, the excursions in JSON counted over
// every frame of a log, and files that are the same bytes with limits as without.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "cli/decode_log.h"
#include "cli_fixture.h"
#include "support/program_run.h"

namespace teska::testing {
namespace {

ProgramRun RunDecoder(const std::vector<std::string>& arguments) {
  return RunProgram(TESKA_DECODE_PROGRAM, arguments, {});
}

// The SYST mission time (724 + frame number in ReceiverLog) against limits: a warning above
// 730, critical above 740.
constexpr const char* TimeLimits =
    "[\"SYST Time\"]\n"
    "warning = { max = 730 }\n"
    "critical = { max = 740 }\n";

// A log whose SYST frames reach the level: none (725..727), warning (up to 732), critical
// (up to 744).
std::string LogReaching(limits::AlarmLevel level) {
  switch (level) {
    case limits::AlarmLevel::None:
      return ReceiverLog(3, 1);
    case limits::AlarmLevel::Warning:
      return ReceiverLog(8, 1);
    case limits::AlarmLevel::Critical:
      break;
  }
  return ReceiverLog(20, 1);
}

// alarm reached by the log x --fail-on level ("" for none) x a failed log beside it.
using ExitCase = std::tuple<limits::AlarmLevel, std::string, bool>;

class ExitStatus : public ::testing::TestWithParam<ExitCase> {};

TEST_P(ExitStatus, IsThreeOnlyWhenAnAlarmReachedTheLevelAndNoLogOrFileFailed) {
  const auto& [alarm, failOn, failedLog] = GetParam();
  TempDir dir;
  WriteBytes(dir.File("limits.toml"), TimeLimits);
  WriteBytes(dir.File("pass.txt"), LogReaching(alarm));
  std::vector<std::string> arguments{"--limits", dir.File("limits.toml")};
  if (!failOn.empty()) arguments.insert(arguments.end(), {"--fail-on", failOn});
  if (failedLog) arguments.push_back(dir.File("gone.txt"));
  arguments.push_back(dir.File("pass.txt"));
  const ProgramRun run = RunDecoder(arguments);

  const bool reached = !failOn.empty() && alarm >= (failOn == "critical" ? limits::AlarmLevel::Critical
                                                                         : limits::AlarmLevel::Warning);
  EXPECT_EQ(run.ExitCode, failedLog ? 1 : reached ? 3 : 0) << run.Err;
  // Every file is written as usual first, whatever the exit status.
  EXPECT_TRUE(std::filesystem::exists(dir.File("pass_mems.csv")));
  EXPECT_EQ(run.Err.find("teska-decode: " + dir.File("pass.txt")), std::string::npos) << run.Err;
}

std::string ExitCaseName(const ::testing::TestParamInfo<ExitCase>& row) {
  const auto& [alarm, failOn, failedLog] = row.param;
  return std::string(limits::AlarmName(alarm)) + "AlarmFailOn" +
         (failOn.empty() ? std::string("Nothing") : failOn) + (failedLog ? "WithAFailedLog" : "");
}

INSTANTIATE_TEST_SUITE_P(
    Table, ExitStatus,
    ::testing::Combine(::testing::Values(limits::AlarmLevel::None, limits::AlarmLevel::Warning,
                                         limits::AlarmLevel::Critical),
                       ::testing::Values(std::string(), std::string("warning"), std::string("critical")),
                       ::testing::Bool()),
    ExitCaseName);

// MEMS frames with the Y gyro at 0.5, but 7, 12, 7 at frames 3 to 5 and -6 at frames 2001
// and 2002, beyond the table; three SYST frames, the last out of limits to the log's end.
std::string LogWithExcursions() {
  std::string log = ReceiverLog(3, 0);
  for (int i = 1; i <= RecordCapacity + 3; ++i) {
    const char* gyro = i == 3 || i == 5                                     ? "7"
                       : i == 4                                             ? "12"
                       : i == RecordCapacity + 1 || i == RecordCapacity + 2 ? "-6"
                                                                            : "0.5";
    log += "DATA " + WithValue(MemsFrameLine(i), 2, gyro) + "\r\n";
  }
  return log;
}

constexpr const char* ExcursionLimits =
    "[\"SYST Time\"]\n"
    "critical = { max = 726 }\n"
    "[\"Melexis Gyro Y axis\"]\n"
    "warning = { min = -5, max = 5 }\n"
    "critical = { min = -10, max = 10 }\n";

TEST(DecodeWithLimits, ListsEachLogsExcursionsInJsonCountedOverEveryFrame) {
  TempDir dir;
  WriteBytes(dir.File("limits.toml"), ExcursionLimits);
  WriteBytes(dir.File("pass.txt"), LogWithExcursions());
  WriteBytes(dir.File("quiet.txt"), ReceiverLog(2, 2));
  const ProgramRun run = RunDecoder(
      {"--json", "--limits", dir.File("limits.toml"), dir.File("pass.txt"), dir.File("quiet.txt")});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  std::istringstream lines(run.Out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  const auto pass = nlohmann::json::parse(line);
  EXPECT_EQ(pass["mems_frames"], RecordCapacity);
  EXPECT_EQ(pass["dropped"]["mems"], 3);
  EXPECT_EQ(pass["alarm"], "critical");
  const auto expected = nlohmann::json::parse(R"([
    {"channel": "SYST Time", "kind": "syst", "level": "critical", "side": "high", "first_frame": 3,
     "last_frame": 3, "frames": 1, "worst": 727.0, "worst_frame": 3, "ongoing": true},
    {"channel": "Melexis Gyro Y axis", "kind": "mems", "level": "critical", "side": "high", "first_frame": 3,
     "last_frame": 5, "frames": 3, "worst": 12.0, "worst_frame": 4, "ongoing": false},
    {"channel": "Melexis Gyro Y axis", "kind": "mems", "level": "warning", "side": "low", "first_frame": 2001,
     "last_frame": 2002, "frames": 2, "worst": -6.0, "worst_frame": 2001, "ongoing": false}])");
  EXPECT_EQ(pass["excursions"], expected) << pass["excursions"].dump();
  EXPECT_EQ(pass["excursions_not_listed"], 0);

  ASSERT_TRUE(std::getline(lines, line));
  const auto quiet = nlohmann::json::parse(line);
  EXPECT_EQ(quiet["alarm"], "none");
  EXPECT_EQ(quiet["excursions"], nlohmann::json::array());
}

TEST(DecodeWithLimits, WithoutLimitsJsonSaysNothingOfAlarms) {
  TempDir dir;
  WriteBytes(dir.File("pass.txt"), LogWithExcursions());
  const ProgramRun run = RunDecoder({"--json", dir.File("pass.txt")});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  const auto object = nlohmann::json::parse(run.Out);
  for (const char* key : {"alarm", "excursions", "excursions_not_listed"})
    EXPECT_FALSE(object.contains(key)) << key;
}

// Limits show only in JSON and the exit status: the report, both exports and the summary line
// are the same bytes with them as without.
TEST(DecodeWithLimits, WritesTheSameFilesAndSummaryAsWithoutLimits) {
  TempDir dir;
  TempDir plainOut;
  TempDir limitedOut;
  WriteBytes(dir.File("limits.toml"), ExcursionLimits);
  WriteBytes(dir.File("pass.txt"), LogWithExcursions());
  const ProgramRun plain =
      RunDecoder({"--frame", "last", "--output-dir", plainOut.Path().string(), dir.File("pass.txt")});
  const ProgramRun limited =
      RunDecoder({"--limits", dir.File("limits.toml"), "--fail-on", "warning", "--frame", "last",
                  "--output-dir", limitedOut.Path().string(), dir.File("pass.txt")});
  EXPECT_EQ(plain.ExitCode, 0) << plain.Err;
  EXPECT_EQ(limited.ExitCode, 3) << limited.Err;
  for (const char* name : {"pass.info", "pass_syst.csv", "pass_mems.csv"}) {
    const std::string bytes = ReadBytes(plainOut.File(name));
    EXPECT_FALSE(bytes.empty()) << name;
    EXPECT_EQ(ReadBytes(limitedOut.File(name)), bytes) << name;
  }
  std::string summary = limited.Out;
  for (std::size_t at = summary.find(limitedOut.Path().string()); at != std::string::npos;
       at = summary.find(limitedOut.Path().string(), at))
    summary.replace(at, limitedOut.Path().string().size(), plainOut.Path().string());
  EXPECT_EQ(summary, plain.Out);
  EXPECT_EQ(limited.Err, plain.Err);
}

TEST(DecodeWithLimits, ABadLimitsFileIsWrongUsageAndNoLogIsRead) {
  TempDir dir;
  WriteBytes(dir.File("limits.toml"), "[\"Battery Voltage\"]\nwarning = { min = 8.3, max = 7.0 }\n");
  WriteBytes(dir.File("pass.txt"), ReceiverLog(2, 2));
  const ProgramRun run = RunDecoder({"--limits", dir.File("limits.toml"), dir.File("pass.txt")});
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_EQ(run.Err.substr(0, run.Err.find('\n')),
            "teska-decode: " + dir.File("limits.toml") + ":2:1: min 8.3 is above max 7 in the warning range");
  EXPECT_EQ(run.Out, "");
  EXPECT_FALSE(std::filesystem::exists(dir.File("pass.info")));
}

// A channel out of limits every other frame: one excursion per two frames, of which a log's
// report keeps the first MaxListedExcursions and counts the rest.
TEST(DecodeWithLimits, ListsAtMostSoManyExcursionsOfALogAndCountsTheOthers) {
  TempDir dir;
  const int frames = 2 * static_cast<int>(cli::MaxListedExcursions) + 10;
  std::string log;
  for (int i = 1; i <= frames; ++i) log += WithValue(MemsFrameLine(i), 2, i % 2 == 1 ? "7" : "0") + "\n";
  WriteBytes(dir.File("flapping.txt"), log);
  cli::DecodeOptions options;
  options.Style.DecimalSeparator = ".";
  limits::LimitSet limits;
  limits.Set(23, limits::ChannelLimits{limits::Range{-5.0, 5.0}, std::nullopt, {}});
  options.Limits = limits;
  const cli::LogReport report = cli::DecodeLog(dir.File("flapping.txt"), options);
  ASSERT_TRUE(report.Succeeded());
  ASSERT_TRUE(report.Alarms);
  const cli::LogAlarms& alarms = *report.Alarms;
  ASSERT_EQ(alarms.Excursions.size(), cli::MaxListedExcursions);
  EXPECT_EQ(alarms.NotListed, frames / 2 - static_cast<std::int64_t>(cli::MaxListedExcursions));
  EXPECT_EQ(alarms.Excursions.front().First, 1);
  EXPECT_EQ(alarms.Excursions.back().First, 2 * static_cast<std::int64_t>(cli::MaxListedExcursions) - 1);
  EXPECT_EQ(alarms.Highest, limits::AlarmLevel::Warning);
}

}  // namespace
}  // namespace teska::testing
