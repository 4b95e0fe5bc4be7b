// SPDX-License-Identifier: GPL-3.0-or-later
// teska-archive and teska-decode --archive as processes: output, exit codes, signals.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "archive_program.h"
#include "cli/archive_program.h"
#include "cli/command_line.h"
#include "core/text_bytes.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

// Adds two overlapping logs for one station in one command and checks each summary line, in
// argument order. It then adds the first log again: a log already imported for the same station is
// reported and nothing is taken from it.
TEST(ArchiveProgram, AddsLogsAndSaysWhatEachAdded) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  WriteBytes(dir.File("a.txt"), PassLog(1, 3));
  WriteBytes(dir.File("b.txt"), PassLog(2, 4));
  const ProgramRun run =
      RunArchive({"add", archive, dir.File("a.txt"), dir.File("b.txt"), "--station", "alpha"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // b.txt's frames 2 and 3 are the receptions a.txt holds already: one station, one time.
  EXPECT_EQ(run.Out, dir.File("a.txt") +
                         ": 6 frames read, 6 new, 6 new receptions; opened boot 1 (T0 2026-12-13 08:43)\n" +
                         dir.File("b.txt") + ": 6 frames read, 2 new, 2 new receptions\n");
  // Same file and same station as the first import, so it is refused as a repeat and not read
  // again as new frames.
  const ProgramRun again = RunArchive({"add", archive, dir.File("a.txt"), "--station", "alpha"});
  EXPECT_EQ(again.Out, dir.File("a.txt") + ": already in the archive for station alpha; nothing added\n");
}

// With --json each log gives exactly one line holding one JSON object, so the output is split into
// lines and each line is parsed on its own.
TEST(ArchiveProgram, PrintsOneJsonObjectPerLog) {
  TempDir dir;
  WriteBytes(dir.File("a.txt"), PassLog(1, 3));
  RunSetting piped;
  // The pipe is closed once this is written, so the last line, which has no line end, is read as
  // finished input.
  piped.Input = PassLog(3, 4) + "SYST 9";
  const ProgramRun run =
      RunArchive({"add", NewArchive(dir), dir.File("a.txt"), "-", "--json", "--station", "s"}, piped);
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  std::istringstream lines(run.Out);
  std::string line;
  std::vector<nlohmann::json> objects;
  while (std::getline(lines, line)) objects.push_back(nlohmann::json::parse(line));
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0]["new_frames"], 6);
  EXPECT_EQ(objects[1]["log"], "-");
  EXPECT_EQ(objects[1]["frames_read"], 5);  // standard input has ended: its last line counts
  // Of the 5 frames read, the SYST and MEMS frames numbered 3 are already held from a.txt. That
  // leaves frame 4's two frames and the last line: 3 new.
  EXPECT_EQ(objects[1]["new_frames"], 3);
  EXPECT_EQ(objects[1]["station"], "s");
}

// One row of the LastLine table: the text of the last line, where it is read from, the end of the
// summary it must get, and the frame count the archive must hold.
struct LastLineCase {
  const char* Name;
  std::string LastLine;  // written after PassLog(1, 2), without a line end
  bool Piped;            // given on standard input, which has ended for good
  const char* Said;      // what the summary line says of the last line
  std::int64_t Frames;   // the archive holds after the import
};

// gtest calls this to print a failing row, so it prints the row's name instead of its fields.
void PrintTo(const LastLineCase& row, std::ostream* out) {
  *out << row.Name;
}

class LastLine : public ::testing::TestWithParam<LastLineCase> {};

// What add says of a last line without its line end, and what it archives of it: a frame
// whose mission time came whole is archived without its last value; in a log that may grow,
// one cut before that waits for its line end.
TEST_P(LastLine, IsToldAsItIsArchived) {
  const LastLineCase& row = GetParam();
  TempDir dir;
  const std::string archive = NewArchive(dir);
  // The file and standard input get the same bytes, so Piped alone decides which path the program
  // takes.
  const std::string bytes = PassLog(1, 2) + row.LastLine;
  WriteBytes(dir.File("pass.txt"), bytes);
  RunSetting piped;
  piped.Input = bytes;
  const ProgramRun run = row.Piped ? RunArchive({"add", archive, "-", "--station", "s"}, piped)
                                   : RunArchive({"add", archive, dir.File("pass.txt"), "--station", "s"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::string said = WithoutBootsOpened(run.Out);
  // What follows the word "receptions" is the part of the summary about the last line; 10 is the
  // length of that word.
  const std::string::size_type end = said.find("receptions");
  ASSERT_NE(end, std::string::npos) << run.Out;
  EXPECT_EQ(said.substr(end + 10), std::string(row.Said) + "\n");
  // PassLog(1, 2) gives 4 frames. A last line archived in part makes 5; a last line that waits, or
  // has no frame, leaves 4.
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM frames"), row.Frames);
}

// A whole SYST frame is archived in either case, but only a log that may grow is told a later
// import will complete it. A cut line or a line with no frame waits in a file. On ended standard
// input a line with no frame is not mentioned at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, LastLine,
    ::testing::Values(
        LastLineCase{
            "WholeInALogThatMayGrow", Syst(3), false,
            "; its last line, without a line end, is archived without its last value until an import "
            "finds it whole",
            5},
        LastLineCase{"WholeOnStandardInput", Syst(3), true,
                     "; its last line, without a line end, is archived without its last value", 5},
        LastLineCase{"CutInsideItsMissionTimeInALogThatMayGrow", Syst(3).substr(0, 7), false,
                     "; its unfinished last line waits for the next import", 4},
        LastLineCase{"NoFrameInALogThatMayGrow", "RX 437.525 MHz", false,
                     "; its unfinished last line waits for the next import", 4},
        LastLineCase{"NoFrameOnStandardInput", "RX 437.525 MHz", true, "", 4}),
    [](const auto& row) { return std::string(row.param.Name); });

// logs prints one line per log: its id, station and name, then its frame counts, boots, mission
// time range, reception range and new frames. --json gives the same data as an object.
TEST(ArchiveProgram, ListsTheLogsWithTheirFramesAndTimes) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  WriteBytes(dir.File("a.txt"), PassLog(1, 3));
  ASSERT_EQ(RunArchive({"add", archive, dir.File("a.txt"), "--station", "alpha"}).ExitCode, 0);
  const ProgramRun run = RunArchive({"logs", archive});
  EXPECT_EQ(run.Out, "1 alpha " + dir.File("a.txt") +
                         ": 3 SYST, 3 MEMS frames; boot 1; mission time 1060 to 1200 s; received "
                         "2026-12-13T09:01:00.250Z to 2026-12-13T09:03:20.250Z; 6 new at import\n");
  // There is one log, so the whole output is a single JSON object.
  const nlohmann::json log = nlohmann::json::parse(RunArchive({"logs", archive, "--json"}).Out);
  EXPECT_EQ(log["syst_frames"], 3);
  EXPECT_EQ(log["boots"], nlohmann::json::array({1}));
  EXPECT_EQ(log["first_reception"], "2026-12-13T09:01:00.250Z");
}

TEST(ArchiveProgram, ExportsToAFileInTheChosenFormat) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  WriteBytes(dir.File("a.txt"), PassLog(1, 3));
  // No --station is given; the add still succeeds, which is all this export test needs.
  ASSERT_EQ(RunArchive({"add", archive, dir.File("a.txt")}).ExitCode, 0);
  // A UTC limit is on-board UTC: frame 2 (mission time 1120) was sent at 09:02:00.250.
  const ProgramRun run =
      RunArchive({"export", archive, "--kind", "syst", "--from", "1100", "--to", "2026-12-13T09:02:30Z",
                  "--decimal-separator", ",", "--output", dir.File("out.csv")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  const std::string csv = ReadBytes(dir.File("out.csv"));
  // --from 1100 drops frame 1 (mission time 1060) and the UTC limit drops frame 3, which leaves
  // only frame 2.
  EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 2);  // the header and frame 2
  // Rows end in CRLF. The first data row begins with mission time 1120, written with the chosen
  // comma and followed by ';'.
  EXPECT_EQ(csv.substr(csv.find("\r\n") + 2, 9), "1120,00;2");
}

// Each of these commands is a usage error that exits with 2 before any archive is made.
TEST(ArchiveProgram, EndsWithTwoOnWrongUsage) {
  TempDir dir;
  // The rows cover no command, an add or export missing its required parts, a kind or time the
  // program cannot read, standard input named twice, and a station that is blank or holds a line
  // break.
  for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
           {},
           {"add", dir.File("m.teska")},
           {"export", dir.File("m.teska")},
           {"export", dir.File("m.teska"), "--kind", "both"},
           {"export", dir.File("m.teska"), "--kind", "syst", "--from", "noon"},
           {"add", dir.File("m.teska"), "x", "--assume-zone", "CET"},
           {"add", dir.File("m.teska"), "-", "-"},
           {"add", dir.File("m.teska"), "x", "--station", " "},
           {"add", dir.File("m.teska"), "x", "--station", "vorlan\n2"},
           {"frobnicate"}}) {
    EXPECT_EQ(RunArchive(arguments).ExitCode, 2) << ::testing::PrintToString(arguments);
  }
  // None of the refused commands may create the archive file as a side effect.
  EXPECT_FALSE(std::filesystem::exists(dir.File("m.teska")));
}

TEST(ArchiveProgram, ChecksRemovesAndRedecodes) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  WriteBytes(dir.File("a.txt"), PassLog(1, 3));
  WriteBytes(dir.File("b.txt"), PassLog(3, 4));
  // Without --station the imports are filed under the host's name, which the messages for remove
  // below expect.
  ASSERT_EQ(RunArchive({"add", archive, dir.File("a.txt"), dir.File("b.txt")}).ExitCode, 0);
  // b.txt's frames numbered 3 repeat a.txt's receptions for the same station, so b.txt adds 2
  // frames and 2 receptions. That gives 4 SYST, 4 MEMS and 8 receptions.
  EXPECT_EQ(RunArchive({"check", archive}).Out,
            archive + ": ok; 4 SYST, 4 MEMS frames, 8 receptions, 2 logs, 1 boot, 0 conflicts\n");
  const std::string station = cli::HostName();
  // A name that is not in the archive is an error and makes the exit code 1, but a.txt is still
  // removed.
  const ProgramRun removed = RunArchive({"remove", archive, dir.File("a.txt"), dir.File("nothing.txt")});
  EXPECT_EQ(removed.ExitCode, 1);
  // a.txt had 6 receptions; b.txt also holds the 2 of frame 3, so 4 receptions and 4 frames go.
  EXPECT_EQ(removed.Out, dir.File("a.txt") + ": removed 1 log (1 " + station + " " + dir.File("a.txt") +
                             "), 4 receptions no other log holds and 4 frames no other reception holds\n");
  EXPECT_EQ(removed.Err, "teska-archive: " + dir.File("nothing.txt") + ": not in the archive for station " +
                             station + "\n");
  // redecode decodes each remaining frame again and counts those whose decoded values differ;
  // unchanged decoders give 0.
  EXPECT_EQ(RunArchive({"redecode", archive}).Out, archive + ": 4 frames decoded again, 0 changed\n");
  // Only b.txt is left: frames 3 and 4 of each kind, with one reception each.
  EXPECT_EQ(RunArchive({"check", archive}).Out,
            archive + ": ok; 2 SYST, 2 MEMS frames, 4 receptions, 1 log, 1 boot, 0 conflicts\n");
}

// Two stations' copies that disagree are data, not damage: told by the import, listed with
// their stations and logs, counted by check, which still says ok.
TEST(ArchiveProgram, TellsListsAndCountsAConflictAndStillSaysOk) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  // other is frame 1 with one value changed by WithValue; the conflict below is expected on one
  // channel only.
  const std::string other = WithValue(Syst(1), 6, "1A41");
  // Each log holds one stamped frame. The stamps differ, so there are two receptions from two
  // stations of the same mission time.
  WriteBytes(dir.File("a.txt"), Stamp(60) + Syst(1) + "\r\n");
  WriteBytes(dir.File("b.txt"), Stamp(61) + other + "\r\n");
  ASSERT_EQ(RunArchive({"add", archive, dir.File("a.txt"), "--station", "alpha"}).ExitCode, 0);
  const ProgramRun added = RunArchive({"add", archive, dir.File("b.txt"), "--station", "beta"});
  EXPECT_EQ(added.ExitCode, 0) << added.Err;
  // The second import's summary already reports the disagreement it found.
  EXPECT_NE(added.Out.find("1 new conflict"), std::string::npos) << added.Out;
  const ProgramRun check = RunArchive({"check", archive});
  EXPECT_EQ(check.ExitCode, 0) << check.Err;
  // The two differing copies of frame 1 count as 2 SYST frames in one conflict, and check still
  // reports ok.
  EXPECT_EQ(check.Out, archive + ": ok; 2 SYST, 0 MEMS frames, 2 receptions, 2 logs, 1 boot, 1 conflict\n");
  const ProgramRun listed = RunArchive({"conflicts", archive, "--json"});
  ASSERT_EQ(listed.ExitCode, 0) << listed.Err;
  const nlohmann::json conflict = nlohmann::json::parse(listed.Out);
  EXPECT_EQ(conflict["mission_time"], 1060.0);
  EXPECT_EQ(conflict["channels"], nlohmann::json::array({"Light Sensor 1"}));
  ASSERT_EQ(conflict["frames"].size(), 2u);
  std::vector<std::string> seen;
  // Each frame of the conflict lists its copies; for each copy the text, the station of its first
  // reception and that reception's first log are collected in order.
  for (const auto& frame : conflict["frames"]) {
    for (const auto& copy : frame["copies"]) {
      const auto& reception = copy["receptions"][0];
      seen.push_back(copy["text"].get<std::string>() + " " + reception["station"].get<std::string>() + " " +
                     reception["logs"][0]["log"].get<std::string>());
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{Syst(1) + " alpha " + dir.File("a.txt"),
                                            other + " beta " + dir.File("b.txt")}));
  // The text form of conflicts also names the stations, so beta must appear in it.
  const ProgramRun text = RunArchive({"conflicts", archive});
  EXPECT_EQ(text.ExitCode, 0);
  EXPECT_NE(text.Out.find("beta"), std::string::npos) << text.Out;
}

// A copy of an archive picked up by a glob is refused by name; the other logs go in.
TEST(ArchiveProgram, RefusesABinaryFileAndGoesOnWithTheOtherLogs) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  WriteBytes(dir.File("a.txt"), PassLog(1, 1));
  // The file starts with the SQLite header bytes, then a valid frame line; the whole file must
  // still be refused.
  WriteBytes(dir.File("copy.teska"), std::string("SQLite format 3\0", 16) + Syst(2) + "\r\n");
  WriteBytes(dir.File("b.txt"), PassLog(2, 2));
  const ProgramRun run = RunArchive(
      {"add", archive, dir.File("a.txt"), dir.File("copy.teska"), dir.File("b.txt"), "--station", "a"});
  // The refused file makes the exit code 1, yet a.txt and b.txt go in: 2 logs of 2 frames each.
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "teska-archive: " + dir.File("copy.teska") + ": not a receiver's log: binary data\n");
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM logs"), 2);
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM frames"), 4);
}

// A log name that is not UTF-8 is listed with its exact bytes beside it, and the id that logs
// shows removes that log.
TEST(ArchiveProgram, GivesAnyNameBackAndRemovesALogByItsId) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  // The bytes \xff\xfe cannot occur in UTF-8, so the name can only be given back exactly through
  // log_base64.
  const std::string odd = dir.File("pass\xff\xfe.txt");
  WriteBytes(odd, PassLog(1, 1));
  WriteBytes(dir.File("p.txt"), PassLog(2, 2));
  ASSERT_EQ(RunArchive({"add", archive, odd, dir.File("p.txt"), "--station", "alpha"}).ExitCode, 0);
  const ProgramRun listed = RunArchive({"logs", archive, "--json"});
  ASSERT_EQ(listed.ExitCode, 0) << listed.Err;
  // logs --json prints one object per line; the first line is expected to hold the log with the
  // odd name.
  const nlohmann::json first = nlohmann::json::parse(listed.Out.substr(0, listed.Out.find('\n')));
  EXPECT_EQ(first["log_base64"], Base64(odd));
  // remove takes a number as a log id, as logs prints it, instead of a file name.
  const ProgramRun byId = RunArchive({"remove", archive, std::to_string(first["id"].get<long long>())});
  EXPECT_EQ(byId.ExitCode, 0) << byId.Err;
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM logs"), 1);
  // Only p.txt's log and its 2 frames remain.
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM frames"), 2);
}

// An empty station stands for no station: the command is refused, and no station's
// import of the log is taken out.
TEST(ArchiveProgram, RemovesNothingForAnEmptyOrBlankStation) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  WriteBytes(dir.File("a.txt"), PassLog(1, 3));
  // The same log goes in under two stations: 6 frames with 6 receptions each, which makes 12
  // receptions and 2 logs.
  for (const char* station : {"alpha", "beta"})
    ASSERT_EQ(RunArchive({"add", archive, dir.File("a.txt"), "--station", station}).ExitCode, 0);
  // The station is empty in separate and "=" form, blank, or ends in a line break; each must exit
  // with 2 and print nothing.
  for (const std::vector<std::string>& command : std::vector<std::vector<std::string>>{
           {"remove", archive, dir.File("a.txt"), "--station", ""},
           {"remove", archive, dir.File("a.txt"), "--station="},
           {"remove", archive, "--station", " ", dir.File("a.txt")},
           {"remove", archive, dir.File("a.txt"), "--station", "alpha\n"}}) {
    const ProgramRun run = RunArchive(command);
    EXPECT_EQ(run.ExitCode, 2) << run.Err;
    EXPECT_EQ(run.Out, "");
  }
  // Both stations' imports are still there after every refused remove.
  EXPECT_EQ(RunArchive({"check", archive}).Out,
            archive + ": ok; 3 SYST, 3 MEMS frames, 12 receptions, 2 logs, 1 boot, 0 conflicts\n");
}

// Reception times in every zone form a receiver writes: known zones are read, another
// zone's abbreviation leaves its line without a time and is counted, any other word after
// the time leaves it in the assumed zone.
TEST(ArchiveProgram, ReadsEveryZoneFormAndCountsTheUnknownOnes) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  // With the assumed +01:00, CET 10:00:00, utc 09:00:02, +05:45 14:45:04, no zone 10:00:08 and Z
  // 09:00:12 all read as 09:00:00 to 09:00:12 UTC. The EST and CST lines have no time.
  WriteBytes(dir.File("zones.txt"),
             "2026-12-13 10:00:00 CET DATA " + Syst(1) + "\r\n" + "2026-12-13 09:00:02 utc DATA " + Syst(2) +
                 "\r\n" + "2026-12-13 14:45:04 +05:45 DATA " + Syst(3) + "\r\n" +
                 "2026-12-13 04:00:06 EST DATA " + Syst(4) + "\r\n" + "2026-12-13 10:00:08 DATA " + Syst(5) +
                 "\r\n" + "2026-12-13 03:00:10 CST " + Syst(6) + "\r\n" + "2026-12-13 09:00:12Z " + Syst(7) +
                 "\r\n");
  const ProgramRun run =
      RunArchive({"add", archive, dir.File("zones.txt"), "--station", "alpha", "--assume-zone", "+01:00"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(WithoutBootsOpened(run.Out),
            dir.File("zones.txt") +
                ": 7 frames read, 7 new, 7 new receptions; 2 lines name a time zone this program does "
                "not know (such as EST) and have no reception time\n");
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM receptions WHERE time IS NULL"), 2);
  const nlohmann::json log = nlohmann::json::parse(RunArchive({"logs", archive, "--json"}).Out);
  // The five times read are 09:00:00, :02, :04, :08 and :12, so these are the first and last and
  // all five are distinct.
  EXPECT_EQ(log["first_reception"], "2026-12-13T09:00:00Z");
  EXPECT_EQ(log["last_reception"], "2026-12-13T09:00:12Z");
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(DISTINCT time) FROM receptions WHERE time IS NOT NULL"), 5);
  // An import of the same file for another station counts the unknown-zone lines again and reports
  // them in JSON.
  const ProgramRun json = RunArchive({"add", archive, dir.File("zones.txt"), "--station", "beta", "--json"});
  EXPECT_EQ(nlohmann::json::parse(json.Out)["unknown_zone_lines"], 2);
}

struct FailedExportCase {
  const char* Name;
  const char* Target;  // in the test's folder
  // Passed to the child's RLIMIT_FSIZE; RLIM_INFINITY leaves writes unlimited.
  rlim_t FileSizeLimit;
  // It is compared through its message, the text the program prints after the target's path.
  std::error_code Expected;
};

class FailedExport : public ::testing::TestWithParam<FailedExportCase> {};

// An export whose file cannot be written says why, leaves nothing in the file's place, and
// leaves the archive at once to the next writer.
TEST_P(FailedExport, SaysWhyAndLeavesTheArchiveFreeAtOnce) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  // PassLog(1, 1000) yields 2000 frames, enough that the SYST export exceeds the first row's size
  // limit.
  WriteBytes(dir.File("a.txt"), PassLog(1, 1000));
  ASSERT_EQ(RunArchive({"add", archive, dir.File("a.txt"), "--station", "alpha"}).ExitCode, 0);
  // out/folder.csv is a directory, used as the target of the third row. out holds nothing else, so
  // any file an export leaves behind would show in the listing.
  std::filesystem::create_directories(dir.File("out/folder.csv"));
  const std::string target = dir.File(GetParam().Target);
  RunSetting setting;
  setting.FileSizeLimit = GetParam().FileSizeLimit;
  const ProgramRun run = RunArchive({"export", archive, "--kind", "syst", "--output", target}, setting);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Out, "");
  EXPECT_EQ(run.Err, "teska-archive: " + target + ": " + GetParam().Expected.message() + "\n");
  // Only the prepared folder may remain: the failed export leaves no partial or extra file in out.
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir.File("out")))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"folder.csv"});

  // Right after the failed export, an import through OpenImpatientStore must finish without an
  // error code.
  WriteBytes(dir.File("b.txt"), PassLog(1001, 1002));
  ImportResult added;
  EXPECT_EQ(FailureCode([&] { added = Import(*OpenImpatientStore(archive), dir.File("b.txt"), "beta"); }),
            std::error_code());
  // Frames 1001 and 1002, two of each kind, are all new to the archive.
  EXPECT_EQ(added.NewFrames, 4u);
  EXPECT_EQ(IntegrityCheck(archive), "ok");
}

// The rows cover a write past the child's file size limit (EFBIG), a target folder that does not
// exist, and a directory in the target's place.
INSTANTIATE_TEST_SUITE_P(Cases, FailedExport,
                         ::testing::Values(
                             // About 170 KiB of CSV against a limit of 64 KiB.
                             FailedExportCase{"AFullDisk", "out/syst.csv", 64 * 1024,
                                              std::make_error_code(std::errc::file_too_large)},
                             FailedExportCase{"AMissingFolder", "out/missing/syst.csv", RLIM_INFINITY,
                                              std::make_error_code(std::errc::no_such_file_or_directory)},
                             FailedExportCase{"AFolderInItsPlace", "out/folder.csv", RLIM_INFINITY,
                                              make_error_code(IoError::NotARegularFile)}),
                         [](const auto& row) { return std::string(row.param.Name); });

// SIGTERM and SIGINT in the middle of an import roll it back and end the program as interrupted.
// Waits until the process has its own handler for signal (the SigCgt mask of its status), so
// that a signal sent then meets the program's handling, however slowly the machine started it.
void WaitUntilCatching(pid_t process, int signal) {
  // Polling stops after 30 seconds and reports a failure instead of waiting forever.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < until) {
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      // Only the SigCgt line matters; rfind at position 0 tests it as a prefix.
      if (line.rfind("SigCgt:", 0) != 0) continue;
      // The mask is hex after the 7-character label, with bit n-1 for signal n; for example
      // SIGTERM, signal 15, is bit 14.
      const unsigned long long caught = std::stoull(line.substr(7), nullptr, 16);
      if ((caught >> (signal - 1)) & 1U) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ADD_FAILURE() << "the program never took over signal " << signal;
}

TEST(ArchiveProgram, ASignalRollsTheImportBack) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  std::string big;
  // There are 150 passes of 200 frame numbers each, so the import runs long enough for a signal to
  // arrive during it.
  for (int pass = 0; pass < 150; ++pass) big += PassLog(pass * 200, pass * 200 + 199);
  WriteBytes(dir.File("big.txt"), big);
  // The first import, under station "first", is the one log that must survive each interrupted
  // import.
  ASSERT_EQ(RunArchive({"add", archive, dir.File("big.txt"), "--station", "first"}).ExitCode, 0);
  for (const int signal : {SIGTERM, SIGINT}) {
    int err[2];
    ASSERT_EQ(::pipe2(err, O_CLOEXEC), 0);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // Each signal gets a new station name, so that import is not refused as a repeat of the first
    // one. Input and output go to /dev/null, and only standard error is kept.
    const pid_t child =
        StartProgram(TESKA_ARCHIVE_PROGRAM,
                     {"add", archive, dir.File("big.txt"), "--station", "second" + std::to_string(signal)},
                     null, null, err[1]);
    ::close(err[1]);
    ::close(null);
    WaitUntilCatching(child, signal);
    // A further pause lets the import start before the signal is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(child, signal);
    // Reading standard error to its end returns only when the child has closed it, which usually
    // means it has exited.
    const std::string errors = ReadAllFrom(err[0]);
    ::close(err[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // ExitCodeOf gives 128 + signal both when the child dies by the signal and when it exits with
    // that status.
    EXPECT_EQ(ExitCodeOf(status), 128 + signal) << errors;
    EXPECT_NE(errors.find(make_error_code(ArchiveError::Interrupted).message()), std::string::npos) << errors;
    // The interrupted import is rolled back: there is still one log and the integrity check says
    // ok.
    EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM logs"), 1);
    EXPECT_EQ(IntegrityCheck(archive), "ok");
  }
}

// With --archive, teska-decode still writes its CSV next to the log and also adds the log's 6
// frames to the archive.
TEST(DecodeProgram, AlsoAddsEachLogItDecodesToTheArchive) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  WriteBytes(dir.File("a.txt"), PassLog(1, 3));
  const ProgramRun run = RunProgram(TESKA_DECODE_PROGRAM, {"--archive", archive, dir.File("a.txt")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_NE(run.Out.find("archived 6 frames, 6 new"), std::string::npos) << run.Out;
  EXPECT_TRUE(std::filesystem::exists(dir.File("a_syst.csv")));
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM receptions"), 6);
  // A text file is not an archive: the run fails with 1 and names that path on standard error.
  WriteBytes(dir.File("not-an-archive"), "hello\r\n");
  const ProgramRun refused =
      RunProgram(TESKA_DECODE_PROGRAM, {"--archive", dir.File("not-an-archive"), dir.File("a.txt")});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_NE(refused.Err.find(dir.File("not-an-archive")), std::string::npos) << refused.Err;
}

// An archive that cannot be opened fails every log it was to take: the JSON of each names
// it, as the text does once.
TEST(DecodeProgram, NamesTheArchivesFailureInTheJson) {
  TempDir dir;
  WriteBytes(dir.File("a.txt"), PassLog(1, 3));
  WriteBytes(dir.File("b.txt"), PassLog(4, 5));
  WriteBytes(dir.File("not-an-archive"), "hello\r\n");
  // Neither log can be archived, so each log's JSON object must carry the archive's failure.
  const ProgramRun run = RunProgram(TESKA_DECODE_PROGRAM, {"--json", "--archive", dir.File("not-an-archive"),
                                                           dir.File("a.txt"), dir.File("b.txt")});
  EXPECT_EQ(run.ExitCode, 1);
  const std::string reason = make_error_code(ArchiveError::NotAnArchive).message();
  std::istringstream lines(run.Out);
  std::string line;
  int objects = 0;
  while (std::getline(lines, line)) {
    const nlohmann::json object = nlohmann::json::parse(line);
    ++objects;
    // Each log is still decoded; only archiving it fails.
    EXPECT_EQ(object["decoded"], true);
    ASSERT_EQ(object["failures"].size(), 1u) << line;
    EXPECT_EQ(object["failures"][0]["path"], dir.File("not-an-archive"));
    // The reason must start with the NotAnArchive message; rfind at 0 tests it as a prefix.
    EXPECT_EQ(object["failures"][0]["reason"].get<std::string>().rfind(reason, 0), 0u) << line;
  }
  EXPECT_EQ(objects, 2);
  const std::string told = "teska-decode: " + dir.File("not-an-archive") + ": " + reason;
  // Standard error starts with the message and holds it only once, though both logs failed.
  EXPECT_EQ(run.Err.rfind(told, 0), 0u) << run.Err;
  EXPECT_EQ(run.Err.find(told, 1), std::string::npos) << run.Err;
}

}  // namespace
}  // namespace teska::testing
