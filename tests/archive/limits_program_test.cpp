// SPDX-License-Identifier: GPL-3.0-or-later
// teska-archive limits as a process: the mission's excursions against a limits file, as CSV
// and JSON, filtered by level, and a limits file with a mistake refused before the archive is
// opened.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <sstream>

#include "archive_program.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

const char* const Limits =
    "[\"received commands\"]\n"
    "critical = { max = 20 }\n"
    "[\"Melexis Gyro X Temp\"]\n"
    "warning = { max = 28 }\n"
    "critical = { max = 35 }\n";

// Frames 1 to 5: the X gyro's temperature is out at a warning in MEMS frame 1 and critical
// in 3 and 4; the received commands critical in SYST frame 5, the last.
std::string Log() {
  const char* const commands[] = {"14", "14", "14", "14", "30"};
  const char* const temps[] = {"29", "25.1", "40", "36", "25.1"};
  std::string log = Stamp(0) + "AOS TESKA-5\r\n";
  for (int i = 1; i <= 5; ++i) {
    log += Stamp(2 * i) + "DATA " + WithValue(Syst(i), 2, commands[i - 1]) + "\r\n";
    log += Stamp(2 * i + 1) + "DATA " + WithValue(Mems(i), 4, temps[i - 1]) + "\r\n";
  }
  return log;
}

struct LimitsArchive {
  LimitsArchive() {
    WriteBytes(dir.File("pass.txt"), Log());
    WriteBytes(dir.File("limits.toml"), Limits);
    const ProgramRun added = RunArchive({"add", archive, dir.File("pass.txt"), "--station", "alpha"});
    EXPECT_EQ(added.ExitCode, 0) << added.Err;
  }
  TempDir dir;
  std::string archive = NewArchive(dir);
};

const char* const Header =
    "Channel;Level;Side;First Mission Time;First Reception UTC;Last Mission Time;Last Reception UTC;"
    "Worst Value;Unit;Frames;Still Raised;\r\n";
const char* const WarningRow =
    "Melexis Gyro X "
    "Temp;warning;high;1080,00;2026-12-13T09:00:03.250Z;1080,00;2026-12-13T09:00:03.250Z;29,00;C;"
    "1;no;\r\n";
const char* const CriticalRow =
    "Melexis Gyro X "
    "Temp;critical;high;1200,00;2026-12-13T09:00:07.250Z;1260,00;2026-12-13T09:00:09.250Z;40,00;"
    "C;2;no;\r\n";
const char* const StillRaisedRow =
    "received "
    "commands;critical;high;1300,00;2026-12-13T09:00:10.250Z;1300,00;2026-12-13T09:00:10.250Z;30,00;;"
    "1;yes;\r\n";

TEST(ArchiveLimits, ListsTheMissionsExcursionsInFrameOrderAsCsv) {
  LimitsArchive a;
  const ProgramRun run =
      RunArchive({"limits", a.archive, "--limits", a.dir.File("limits.toml"), "--decimal-separator", ","});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, std::string(Header) + WarningRow + CriticalRow + StillRaisedRow);
  EXPECT_EQ(run.Err, "");
  const ProgramRun critical = RunArchive({"limits", a.archive, "--limits", a.dir.File("limits.toml"),
                                          "--level", "critical", "--decimal-separator", ","});
  EXPECT_EQ(critical.Out, std::string(Header) + CriticalRow + StillRaisedRow);
  // A range counts its own frames only: from SYST frame 2's time on, frame 1's warning is gone.
  const ProgramRun later = RunArchive({"limits", a.archive, "--limits", a.dir.File("limits.toml"), "--from",
                                       "1100", "--decimal-separator", ","});
  EXPECT_EQ(later.Out, std::string(Header) + CriticalRow + StillRaisedRow);
}

TEST(ArchiveLimits, PrintsOneJsonObjectPerExcursion) {
  LimitsArchive a;
  const ProgramRun run =
      RunArchive({"limits", a.archive, "--limits", a.dir.File("limits.toml"), "--format", "json"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  std::istringstream lines(run.Out);
  std::vector<nlohmann::json> objects;
  for (std::string line; std::getline(lines, line);) objects.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(objects.size(), 3u);
  const nlohmann::json& critical = objects[1];
  EXPECT_EQ(critical["channel"], "Melexis Gyro X Temp");
  EXPECT_EQ(critical["kind"], "MEMS");
  EXPECT_EQ(critical["level"], "critical");
  EXPECT_EQ(critical["side"], "high");
  EXPECT_EQ(critical["first_mission_time"], 1200);
  EXPECT_EQ(critical["first_utc"], "2026-12-13T09:00:07.250Z");
  EXPECT_EQ(critical["last_mission_time"], 1260);
  EXPECT_EQ(critical["last_utc"], "2026-12-13T09:00:09.250Z");
  EXPECT_EQ(critical["worst"], 40);
  EXPECT_EQ(critical["worst_mission_time"], 1200);
  EXPECT_EQ(critical["unit"], "C");
  EXPECT_EQ(critical["frames"], 2);
  EXPECT_EQ(critical["ongoing"], false);
  EXPECT_EQ(objects[2]["channel"], "received commands");
  EXPECT_EQ(objects[2]["ongoing"], true);
}

// The limits file is read whole before the archive is opened: a mistake is wrong usage, said
// with its line and column, and nothing is listed.
TEST(ArchiveLimits, RefusesALimitsFileWithAMistakeAsWrongUsage) {
  LimitsArchive a;
  WriteBytes(a.dir.File("bad.toml"), "[\"Melexis Gyro X Temp\"]\nwarning = { min = 30, max = 28 }\n");
  const ProgramRun bad = RunArchive({"limits", a.archive, "--limits", a.dir.File("bad.toml")});
  EXPECT_EQ(bad.ExitCode, 2);
  EXPECT_EQ(bad.Out, "");
  EXPECT_EQ(bad.Err.rfind("teska-archive: " + a.dir.File("bad.toml") + ":2:", 0), 0u) << bad.Err;
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {"limits", a.archive},
           {"limits", a.archive, "--limits", a.dir.File("missing.toml")},
           {"limits", a.archive, "--limits", a.dir.File("limits.toml"), "--level", "alarm"},
           {"limits", a.archive, "--limits", a.dir.File("limits.toml"), "--format", "influx"},
           {"limits", a.archive, "--limits", a.dir.File("limits.toml"), "--from", "noon"}}) {
    EXPECT_EQ(RunArchive(arguments).ExitCode, 2) << ::testing::PrintToString(arguments);
  }
  // An archive that is not there is the archive's failure, and is not made.
  const ProgramRun missing =
      RunArchive({"limits", a.dir.File("none.teska"), "--limits", a.dir.File("limits.toml")});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_FALSE(std::filesystem::exists(a.dir.File("none.teska")));
}

}  // namespace
}  // namespace teska::testing
