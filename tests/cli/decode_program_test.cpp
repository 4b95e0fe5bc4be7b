// SPDX-License-Identifier: GPL-3.0-or-later
// teska-decode as a process: exit codes, messages, JSON, standard input, a FIFO, a
// terminal, a user without rights and a full disk, all for real.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "cli_fixture.h"
#include "core/ingest.h"
#include "support/program_run.h"

namespace teska::testing {
namespace {

// Uses the system's own message for the code, so expected texts match the platform's wording for
// each errno.
std::string Reason(std::errc code) {
  return std::make_error_code(code).message();
}

// teska-decode run as a process, or a copy of it elsewhere.
ProgramRun RunDecoder(const std::vector<std::string>& arguments, const RunSetting& setting = {},
                      const std::string& program = TESKA_DECODE_PROGRAM) {
  // By default the built program runs; the nobody tests pass a copy that nobody can reach.
  return RunProgram(program, arguments, setting);
}

// A folder the user nobody can enter and read, but not write.
void OpenToNobody(const std::filesystem::path& path) {
  ::chmod(path.c_str(), 0755);
}

// A copy of the program in dir for a run as nobody: the build folder may lie where nobody
// cannot reach it (a checkout under /root), the test's own temp folder may not. Empty when
// nobody cannot enter dir either.
std::optional<std::string> CopyForNobody(const TempDir& dir) {
  // 0755 opens only dir itself; a parent folder can still bar nobody, and the check below catches
  // that.
  OpenToNobody(dir.Path());
  if (!NobodyCanEnter(dir.Path())) return std::nullopt;
  const std::string program = dir.File("teska-decode");
  std::filesystem::copy_file(TESKA_DECODE_PROGRAM, program);
  // Gives 0755 to the copy, so nobody may read and run it but not change it.
  std::filesystem::permissions(program,
                               std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                   std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                   std::filesystem::perms::others_exec);
  return program;
}

// One summary line per log, in command-line order, listing the report, the SYST export and the
// MEMS export; a log with 0 MEMS frames still gets its MEMS file.
TEST(DecodeProgram, EndsWithZeroWhenEveryLogIsDecodedAndSaysWhatItWrote) {
  TempDir dir;
  WriteBytes(dir.File("a.txt"), ReceiverLog(3, 2));
  WriteBytes(dir.File("b.txt"), ReceiverLog(1, 0));
  const ProgramRun run = RunDecoder({dir.File("a.txt"), dir.File("b.txt")});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, dir.File("a.txt") + ": 3 SYST, 2 MEMS frames; wrote " + dir.File("a.info") + ", " +
                         dir.File("a_syst.csv") + ", " + dir.File("a_mems.csv") + "\n" + dir.File("b.txt") +
                         ": 1 SYST, 0 MEMS frames; wrote " + dir.File("b.info") + ", " +
                         dir.File("b_syst.csv") + ", " + dir.File("b_mems.csv") + "\n");
  EXPECT_EQ(run.Err, "");
}

// A finished log cut inside its last frame: the last token of its last line may be cut, so
// it is no reading; with its line end the same frame is whole.
TEST(DecodeProgram, ALastLineWithoutALineEndLosesItsLastValue) {
  TempDir dir;
  // Only cut.txt ends without "\r\n" after frame 3; both logs hold the same bytes otherwise.
  WriteBytes(dir.File("cut.txt"), ReceiverLog(2, 0) + SystFrameLine(3));
  WriteBytes(dir.File("ended.txt"), ReceiverLog(2, 0) + SystFrameLine(3) + "\r\n");
  const ProgramRun run = RunDecoder({dir.File("cut.txt"), dir.File("ended.txt")});
  ASSERT_EQ(run.ExitCode, 0) << run.Err;
  for (const char* name : {"cut", "ended"}) {
    const std::string csv = ReadBytes(dir.File(std::string(name) + "_syst.csv"));
    std::vector<std::string> rows;
    // Splits the export on "\r\n": a header and three frames give four rows, and text after the
    // last line end would not count as a row.
    for (std::size_t at = 0, end = 0; (end = csv.find("\r\n", at)) != std::string::npos; at = end + 2)
      rows.push_back(csv.substr(at, end - at));
    ASSERT_EQ(rows.size(), 4u) << csv;
    // Counts the fields that have a ';' right at their start; a row that ends in ";;" has an empty
    // last field.
    auto emptyFields = [](const std::string& row) {
      int empty = 0;
      for (std::size_t at = 0, end = 0; (end = row.find(';', at)) != std::string::npos; at = end + 1)
        empty += end == at ? 1 : 0;
      return empty;
    };
    // Frame 2 is whole in both logs; only the last line differs.
    EXPECT_EQ(emptyFields(rows[2]), 0) << rows[2];
    // Only the Battery Current of the cut log's last frame, the last field.
    EXPECT_EQ(emptyFields(rows[3]), std::string(name) == "cut" ? 1 : 0) << rows[3];
    EXPECT_EQ(rows[3].ends_with(";;"), std::string(name) == "cut") << rows[3];
  }
}

// The missing log comes first, and the good one after it is still decoded with frame 2 as its
// report; any failed log makes the exit code 1.
TEST(DecodeProgram, EndsWithOneNamingEachFailedLogAndStillDecodesTheOthers) {
  TempDir dir;
  WriteBytes(dir.File("good.txt"), ReceiverLog(2, 2));
  // --frame after the log names is still read as an option.
  const ProgramRun run = RunDecoder({dir.File("gone.txt"), dir.File("good.txt"), "--frame", "2"});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "teska-decode: " + dir.File("gone.txt") + ": " +
                         Reason(std::errc::no_such_file_or_directory) + "\n");
  EXPECT_EQ(FirstLine(ReadBytes(dir.File("good.info"))), SystFrameLine(2));
}

// Usage is checked before any log is touched, so no report is written.
TEST(DecodeProgram, EndsWithTwoOnWrongUsageAndWritesNothing) {
  TempDir dir;
  WriteBytes(dir.File("a.txt"), ReceiverLog(1, 1));
  const ProgramRun run = RunDecoder({"--frame", "zero", dir.File("a.txt")});
  EXPECT_EQ(run.ExitCode, 2);
  EXPECT_NE(run.Err.find("--frame"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.File("a.info")));
}

// Two logs named pass in different folders, decoded into one output folder, and then pass.txt and
// pass.log side by side: in both runs the second log's files would take the same names, so it is
// refused and the first log's export keeps its 2 rows.
TEST(DecodeProgram, RefusesALogWhoseFilesWouldReplaceThoseOfAnEarlierOne) {
  TempDir dir;
  TempDir out;
  std::filesystem::create_directory(dir.File("east"));
  std::filesystem::create_directory(dir.File("west"));
  WriteBytes(dir.File("east/pass.txt"), ReceiverLog(2, 1));
  WriteBytes(dir.File("west/pass.txt"), ReceiverLog(5, 1));
  WriteBytes(dir.File("east/pass.log"), ReceiverLog(7, 1));
  const ProgramRun run =
      RunDecoder({"--output-dir", out.Path().string(), dir.File("east/pass.txt"), dir.File("west/pass.txt")});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "teska-decode: " + dir.File("west/pass.txt") +
                         ": not decoded: its files would replace those of " + dir.File("east/pass.txt") +
                         "\n");
  EXPECT_EQ(CountLines(ReadBytes(out.File("pass_syst.csv"))), 1 + 2);
  const ProgramRun besideTheLogs = RunDecoder({dir.File("east/pass.txt"), dir.File("east/pass.log")});
  EXPECT_EQ(besideTheLogs.ExitCode, 1);
  EXPECT_EQ(CountLines(ReadBytes(dir.File("east/pass_syst.csv"))), 1 + 2);
}

// One JSON object per line for each log, in command-line order. Of 2001 SYST lines, 2000 count as
// frames and 1 is dropped, so the last frame is 2000. A log that cannot be read gives decoded
// false, a null report_frame and a failure with its path and the system's reason.
TEST(DecodeProgram, PrintsOneJsonObjectPerLog) {
  TempDir dir;
  WriteBytes(dir.File("a.txt"), ReceiverLog(2001, 3));
  const ProgramRun run = RunDecoder({"--json", "--frame", "last", dir.File("a.txt"), dir.File("gone.txt")});
  EXPECT_EQ(run.ExitCode, 1);
  std::istringstream lines(run.Out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  const auto first = nlohmann::json::parse(line);
  EXPECT_EQ(first["log"], dir.File("a.txt"));
  EXPECT_EQ(first["decoded"], true);
  EXPECT_EQ(first["syst_frames"], 2000);
  EXPECT_EQ(first["mems_frames"], 3);
  EXPECT_EQ(first["dropped"]["syst"], 1);
  EXPECT_EQ(first["dropped"]["mems"], 0);
  EXPECT_EQ(first["damaged"]["syst"], 0);
  EXPECT_EQ(first["damaged"]["mems"], 0);
  EXPECT_EQ(first["report_frame"], 2000);
  EXPECT_EQ(first["files"].size(), 3u);
  EXPECT_TRUE(first["failures"].empty());
  ASSERT_TRUE(std::getline(lines, line));
  const auto second = nlohmann::json::parse(line);
  EXPECT_EQ(second["decoded"], false);
  EXPECT_TRUE(second["report_frame"].is_null());
  EXPECT_EQ(second["failures"][0]["path"], dir.File("gone.txt"));
  EXPECT_EQ(second["failures"][0]["reason"], Reason(std::errc::no_such_file_or_directory));
  EXPECT_FALSE(std::getline(lines, line));
}

// Damaged frames are still counted as frames, so syst_frames stays 3 while two of them count as
// damaged.
TEST(DecodeProgram, CountsDamagedFramesPerLog) {
  TempDir dir;
  std::string log = ReceiverLog(3, 4);
  // SYST frame 2 cut 20 characters short, SYST frame 3 with a field of no hex digit,
  // MEMS frame 4 without its time.
  const std::string second = testing::SystFrameLine(2);
  log.replace(log.find(second), second.size(), second.substr(0, second.size() - 20));
  // The search starts at frame 3's line, so the first "0C00" after it lies in frame 3 and no other
  // frame is changed.
  log.replace(log.find("0C00", log.find(testing::SystFrameLine(3))), 4, "ZZZZ");
  // The 10 characters "MEMS 3604 " become "MEMS T+3604 ", so the frame's time is no longer a
  // number.
  log.replace(log.find("MEMS 3604 "), 10, "MEMS T+3604 ");
  WriteBytes(dir.File("a.txt"), log);
  const ProgramRun run = RunDecoder({"--json", dir.File("a.txt")});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  const auto object = nlohmann::json::parse(run.Out);
  EXPECT_EQ(object["syst_frames"], 3);
  EXPECT_EQ(object["damaged"]["syst"], 2);
  EXPECT_EQ(object["damaged"]["mems"], 1);
  const ProgramRun plain = RunDecoder({dir.File("a.txt")});
  EXPECT_NE(plain.Out.find("3 SYST, 4 MEMS frames (damaged, with values missing: 2 SYST, 1 MEMS); wrote"),
            std::string::npos)
      << plain.Out;
}

// The first run decodes the file beside itself and gives the reference files; the piped run must
// write stdin.info, stdin_syst.csv and stdin_mems.csv with the same bytes.
TEST(DecodeProgram, ReadsStandardInputThroughAPipeIntoStdinFiles) {
  TempDir dir;
  TempDir out;
  const std::string log = ReceiverLog(4, 3);
  WriteBytes(dir.File("pass.txt"), log);
  ASSERT_EQ(RunDecoder({dir.File("pass.txt")}).ExitCode, 0);
  RunSetting setting;
  setting.Input = log;
  const ProgramRun run = RunDecoder({"--output-dir", out.Path().string(), "-"}, setting);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // Cut at the first ';', because the "wrote" part lists paths that differ between the two runs.
  EXPECT_EQ(run.Out.substr(0, run.Out.find(';')), "standard input: 4 SYST, 3 MEMS frames");
  EXPECT_EQ(ReadBytes(out.File("stdin.info")), ReadBytes(dir.File("pass.info")));
  EXPECT_EQ(ReadBytes(out.File("stdin_syst.csv")), ReadBytes(dir.File("pass_syst.csv")));
  EXPECT_EQ(ReadBytes(out.File("stdin_mems.csv")), ReadBytes(dir.File("pass_mems.csv")));
}

// The writer's open blocks until the decoder opens the pipe for reading, and the decoder must read
// on until the writer closes it to get all five SYST frames.
TEST(DecodeProgram, ReadsANamedPipeAsItsWriterFillsIt) {
  TempDir dir;
  TempDir out;
  const std::string fifo = dir.File("live.txt");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The writer is a process of its own: a thread allocating while the decoder is forked
  // could leave the child waiting on the allocator's lock.
  const auto writer = StartChild<bool>(
      [&] {
        WriteBytes(fifo, ReceiverLog(5, 1));
        return true;
      },
      30);
  // The pipe's name, live.txt, gives the names of the files written to the output folder.
  const ProgramRun run = RunDecoder({"--output-dir", out.Path().string(), fifo});
  EXPECT_EQ(FinishChild<bool>(writer), true);
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(FirstLine(ReadBytes(out.File("live.info"))), SystFrameLine(1));
  EXPECT_EQ(CountLines(ReadBytes(out.File("live_syst.csv"))), 1 + 5);
}

// With standard error on a terminal, a "decoding i/n: path" line is shown and is cleared at the
// end with a carriage return and an erase-line escape; when standard error is piped, nothing is
// shown there.
TEST(DecodeProgram, ShowsItsProgressLineOnATerminalOnly) {
  TempDir dir;
  WriteBytes(dir.File("a.txt"), ReceiverLog(1, 1));
  WriteBytes(dir.File("b.txt"), ReceiverLog(1, 1));
  RunSetting onTerminal;
  onTerminal.ErrorsOnTerminal = true;
  const ProgramRun shown = RunDecoder({dir.File("a.txt"), dir.File("b.txt")}, onTerminal);
  EXPECT_EQ(shown.ExitCode, 0);
  EXPECT_NE(shown.Err.find("decoding 2/2: " + dir.File("b.txt")), std::string::npos) << shown.Err;
  EXPECT_EQ(shown.Err.substr(shown.Err.size() - 4), "\r\033[K");  // the line is cleared at the end
  const ProgramRun piped = RunDecoder({dir.File("a.txt"), dir.File("b.txt")});
  EXPECT_EQ(piped.ExitCode, 0);
  EXPECT_EQ(piped.Err, "");
}

// As nobody, the log can be read but the test user's 0755 folder cannot be written to, so each of
// the three files is named with permission denied and the summary says that no file was written.
TEST(DecodeProgram, NamesEveryFileItMayNotWriteAndEndsWithOne) {
  TempDir dir;
  const std::optional<std::string> copy = CopyForNobody(dir);
  if (!copy) GTEST_SKIP() << NobodyCannotEnter(dir.Path());
  RunSetting asNobody;
  asNobody.AsNobody = true;
  WriteBytes(dir.File("pass.txt"), ReceiverLog(2, 2));
  ::chmod(dir.File("pass.txt").c_str(), 0644);
  const ProgramRun run = RunDecoder({dir.File("pass.txt")}, asNobody, *copy);
  EXPECT_EQ(run.ExitCode, 1);
  const std::string denied = ": " + Reason(std::errc::permission_denied) + "\n";
  for (const char* name : {"pass.info", "pass_syst.csv", "pass_mems.csv"}) {
    EXPECT_NE(run.Err.find("teska-decode: " + dir.File(name) + denied), std::string::npos) << run.Err;
  }
  EXPECT_NE(run.Out.find("no file written"), std::string::npos) << run.Out;
}

// A 0600 log owned by the test user cannot be read by nobody, so it is the only line on standard
// error.
TEST(DecodeProgram, ALogTheUserMayNotReadIsNamed) {
  TempDir dir;
  const std::optional<std::string> copy = CopyForNobody(dir);
  if (!copy) GTEST_SKIP() << NobodyCannotEnter(dir.Path());
  RunSetting asNobody;
  asNobody.AsNobody = true;
  WriteBytes(dir.File("secret.txt"), ReceiverLog(1, 1));
  ::chmod(dir.File("secret.txt").c_str(), 0600);
  const ProgramRun run = RunDecoder({dir.File("secret.txt")}, asNobody, *copy);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err,
            "teska-decode: " + dir.File("secret.txt") + ": " + Reason(std::errc::permission_denied) + "\n");
}

// An unloadable regional locale is reported once for the whole run, not once per log, and the
// exports use "."; a separator given on the command line gets no warning.
TEST(DecodeProgram, SaysOnceWhenTheRegionalLocaleCannotBeLoadedAndWritesFullStops) {
  TempDir dir;
  WriteBytes(dir.File("a.txt"), ReceiverLog(2, 1));
  WriteBytes(dir.File("b.txt"), ReceiverLog(1, 1));
  RunSetting unloadable;
  unloadable.Locale = "xx_NOWHERE.UTF-8";
  const ProgramRun run = RunDecoder({dir.File("a.txt"), dir.File("b.txt")}, unloadable);
  EXPECT_EQ(run.ExitCode, 0);
  EXPECT_EQ(run.Err,
            "teska-decode: the regional settings name the locale \"xx_NOWHERE.UTF-8\", which this system "
            "cannot load; numbers are written with \".\"\n");
  EXPECT_NE(ReadBytes(dir.File("a_syst.csv")).find("\r\n725.00;"), std::string::npos);
  // A separator given on the command line is used without a word about the regional settings.
  const ProgramRun given = RunDecoder({"--decimal-separator", ",", dir.File("a.txt")}, unloadable);
  EXPECT_EQ(given.ExitCode, 0);
  EXPECT_EQ(given.Err, "");
  EXPECT_NE(ReadBytes(dir.File("a_syst.csv")).find("\r\n725,00;"), std::string::npos);
}

// The first run leaves a whole 3-frame export. The second run's 1500-row export passes the 64 KiB
// file size limit and fails with file too large, yet the old export stays byte for byte, while the
// report, which fits, still shows frame 1.
TEST(DecodeProgram, OnAFullDiskLeavesThePreviousExportWhole) {
  TempDir dir;
  WriteBytes(dir.File("pass.txt"), ReceiverLog(3, 3));
  ASSERT_EQ(RunDecoder({dir.File("pass.txt")}).ExitCode, 0);
  const std::string before = ReadBytes(dir.File("pass_syst.csv"));
  WriteBytes(dir.File("pass.txt"), ReceiverLog(1500, 3));
  RunSetting fullDisk;
  fullDisk.FileSizeLimit = 64 * 1024;  // the report fits, a 1500-row export does not
  const ProgramRun run = RunDecoder({dir.File("pass.txt")}, fullDisk);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err,
            "teska-decode: " + dir.File("pass_syst.csv") + ": " + Reason(std::errc::file_too_large) + "\n");
  EXPECT_EQ(ReadBytes(dir.File("pass_syst.csv")), before);
  EXPECT_EQ(FirstLine(ReadBytes(dir.File("pass.info"))), SystFrameLine(1));
}

// Every file in a folder with its bytes, so that a run can be held against the folder before it.
std::map<std::string, std::string> FilesIn(const std::filesystem::path& folder) {
  // Keyed by file name, so comparing two such maps catches files that were added, removed or
  // changed.
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    files[entry.path().filename().string()] = ReadBytes(entry.path().string());
  }
  return files;
}

// Frame 15 of 15 succeeds first; frame 16 fails with exit code 1 and changes nothing in the
// folder, not even the report from the earlier run.
TEST(DecodeProgram, AFrameBeyondTheLogEndsWithOneAndLeavesEveryFileAsItWas) {
  TempDir dir;
  WriteBytes(dir.File("p.txt"), ReceiverLog(15, 4));
  ASSERT_EQ(RunDecoder({"--frame", "15", dir.File("p.txt")}).ExitCode, 0);
  const auto before = FilesIn(dir.Path());
  const ProgramRun run = RunDecoder({"--frame", "16", dir.File("p.txt")});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "teska-decode: " + dir.File("p.txt") + ": no SYST frame 16: the log holds 15\n");
  EXPECT_EQ(FilesIn(dir.Path()), before);
  EXPECT_EQ(FirstLine(ReadBytes(dir.File("p.info"))), SystFrameLine(15));
}

// With no SYST frames, the default frame and "last" both succeed with the banner as the report and
// an export that is only a header; asking for frame 1 by number fails.
TEST(DecodeProgram, ALogWithoutSystFramesEndsWithZeroWithTheBannerAsItsReport) {
  TempDir dir;
  WriteBytes(dir.File("p.txt"), ReceiverLog(0, 3));
  for (const std::vector<std::string>& frame : {std::vector<std::string>{}, {"--frame", "last"}}) {
    std::vector<std::string> arguments = frame;
    arguments.push_back(dir.File("p.txt"));
    const ProgramRun run = RunDecoder(arguments);
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(ReadBytes(dir.File("p.info")), ReportBanner());
    EXPECT_EQ(CountLines(ReadBytes(dir.File("p_syst.csv"))), 1);
    EXPECT_EQ(CountLines(ReadBytes(dir.File("p_mems.csv"))), 1 + 3);
  }
  EXPECT_EQ(RunDecoder({"--frame", "1", dir.File("p.txt")}).ExitCode, 1);
}

struct ClashCase {
  const char* Name;
  // Makes the folder's logs and links and gives the logs as the command line names them.
  std::vector<std::string> (*Plant)(const TempDir& dir);
  // Whether the second log should be refused; otherwise both logs must decode cleanly.
  bool Clash;
};
// A row prints as the case it names, in test listings and failure messages.
void PrintTo(const ClashCase& row, std::ostream* out) {
  *out << row.Name;
}

// Relative names resolved in folder a, the working folder; "./p.log" has the stem p in the same
// folder as p.txt.
std::vector<std::string> PlantDotSlash(const TempDir& dir) {
  WriteBytes(dir.File("a/p.txt"), ReceiverLog(2, 1));
  WriteBytes(dir.File("a/p.log"), ReceiverLog(5, 1));
  return {"p.txt", "./p.log"};
}

std::vector<std::string> PlantDoubleSlash(const TempDir& dir) {
  WriteBytes(dir.File("a/p.txt"), ReceiverLog(2, 1));
  WriteBytes(dir.File("a/p.log"), ReceiverLog(5, 1));
  return {dir.File("a/p.txt"), dir.File("a") + "//p.log"};
}

std::vector<std::string> PlantLinkToTheFolder(const TempDir& dir) {
  WriteBytes(dir.File("a/p.txt"), ReceiverLog(2, 1));
  WriteBytes(dir.File("a/p.log"), ReceiverLog(5, 1));
  std::filesystem::create_directory_symlink(dir.File("a"), dir.File("via"));
  return {dir.File("a/p.txt"), dir.File("via/p.log")};
}

std::vector<std::string> PlantDotDot(const TempDir& dir) {
  WriteBytes(dir.File("a/p.txt"), ReceiverLog(2, 1));
  WriteBytes(dir.File("a/p.log"), ReceiverLog(5, 1));
  std::filesystem::create_directory(dir.File("a/b"));
  return {dir.File("a/p.txt"), dir.File("a/b/../p.log")};
}

// One log under two names: each name has files of its own.
std::vector<std::string> PlantHardLinkUnderAnotherName(const TempDir& dir) {
  // The same file under the names p and q gives p.* and q.* files, so nothing lands twice even
  // though both names are one file.
  WriteBytes(dir.File("a/p.txt"), ReceiverLog(2, 1));
  std::filesystem::create_hard_link(dir.File("a/p.txt"), dir.File("a/q.txt"));
  return {dir.File("a/p.txt"), dir.File("a/q.txt")};
}

// q's report is a link to p's report.
std::vector<std::string> PlantLinkedReport(const TempDir& dir) {
  // Writing q's report would go through the link onto p's report, so the clash is found by where
  // the files land, not by how they are named.
  WriteBytes(dir.File("a/p.txt"), ReceiverLog(2, 1));
  WriteBytes(dir.File("a/q.txt"), ReceiverLog(5, 1));
  WriteBytes(dir.File("a/p.info"), "old report");
  std::filesystem::create_symlink("p.info", dir.File("a/q.info"));
  return {dir.File("a/p.txt"), dir.File("a/q.txt")};
}

class SharedFiles : public ::testing::TestWithParam<ClashCase> {};

// The first log's files are written; a later log whose files would land on them is
// refused with both logs named, and the run ends with one.
TEST_P(SharedFiles, AreFoundByWhereTheyLandAndTheLaterLogIsRefused) {
  // Folder a is the working folder, so the relative names of the dot-slash case resolve there.
  TempDir dir;
  std::filesystem::create_directory(dir.File("a"));
  const std::vector<std::string> logs = GetParam().Plant(dir);
  RunSetting inFolderA;
  inFolderA.WorkingFolder = dir.File("a");
  const ProgramRun run = RunDecoder(logs, inFolderA);
  if (!GetParam().Clash) {
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    return;
  }
  EXPECT_EQ(run.ExitCode, 1);
  // Both logs are named as the command line gave them, not in a resolved form.
  EXPECT_EQ(run.Err,
            "teska-decode: " + logs[1] + ": not decoded: its files would replace those of " + logs[0] + "\n");
  // The first log holds 2 SYST frames, so a header and 2 rows show that its export was kept.
  EXPECT_EQ(CountLines(ReadBytes(dir.File("a/p_syst.csv"))), 1 + 2) << "the first log's export was replaced";
  EXPECT_EQ(FirstLine(ReadBytes(dir.File("a/p.info"))), SystFrameLine(1));
}

INSTANTIATE_TEST_SUITE_P(Rows, SharedFiles,
                         ::testing::Values(ClashCase{"DotSlash", PlantDotSlash, true},
                                           ClashCase{"DoubleSlash", PlantDoubleSlash, true},
                                           ClashCase{"LinkToTheFolder", PlantLinkToTheFolder, true},
                                           ClashCase{"DotDot", PlantDotDot, true},
                                           ClashCase{"LinkedReport", PlantLinkedReport, true},
                                           ClashCase{"HardLinkUnderAnotherName",
                                                     PlantHardLinkUnderAnotherName, false}),
                         [](const auto& row) { return std::string(row.param.Name); });

// As the core utilities do: the lost summary is a failure, named once, and the files are still written.
TEST(DecodeProgram, AFullOrClosedStandardOutputEndsWithOneAndSaysWhy) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  TempDir dir;
  WriteBytes(dir.File("a.txt"), ReceiverLog(2, 1));
  WriteBytes(dir.File("b.txt"), ReceiverLog(1, 1));
  RunSetting full;
  full.OutputFile = "/dev/full";
  RunSetting closed;
  closed.ClosedOutput = true;
  // Writes to /dev/full fail with no space left on the device, and a closed output gives a broken
  // pipe. b_mems.csv is removed before each run, so its return shows the second log was still
  // decoded after the summary was lost.
  for (const auto& [setting, reason] :
       {std::pair{full, std::errc::no_space_on_device}, std::pair{closed, std::errc::broken_pipe}}) {
    std::filesystem::remove(dir.File("b_mems.csv"));
    const ProgramRun run = RunDecoder({dir.File("a.txt"), dir.File("b.txt")}, setting);
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Err, "teska-decode: write error on standard output: " + Reason(reason) + "\n");
    EXPECT_TRUE(std::filesystem::exists(dir.File("b_mems.csv")));
  }
  RunSetting helpToFull;
  helpToFull.OutputFile = "/dev/full";
  // Even the help text, when lost on a full output, makes the exit code 1.
  const ProgramRun help = RunDecoder({"--help"}, helpToFull);
  EXPECT_EQ(help.ExitCode, 1);
  EXPECT_NE(help.Err.find(Reason(std::errc::no_space_on_device)), std::string::npos) << help.Err;
}

// Decodes standard Base64: each character adds 6 bits, and a byte comes out once 8 are held.
// "TWE=" runs T=19, W=22, so group 1238 holds 12 bits and gives (1238>>4)&0xFF = 77 ('M'); E=4
// then gives group 79236 with 10 bits, and (79236>>2)&0xFF = 0x61 ('a'). It stops at '='. The
// group's old high bits are masked away, and an unsigned shift that overflows is well defined.
std::string DecodeBase64(const std::string& text) {
  static const std::string Digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string bytes;
  unsigned group = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '=') break;
    group = group << 6 | static_cast<unsigned>(Digits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      bytes += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return bytes;
}

// A file name that is not UTF-8 reads with U+FFFD in JSON; its exact bytes stand beside it.
TEST(DecodeProgram, JsonGivesTheExactBytesOfANameThatIsNotUtf8) {
  TempDir dir;
  // The bytes 0xFF and 0xFE make the name invalid UTF-8.
  const std::string log = dir.File("pass\xff\xfe.txt");
  WriteBytes(log, ReceiverLog(1, 1));
  WriteBytes(dir.File("gut.txt"), ReceiverLog(1, 1));
  const ProgramRun run = RunDecoder({"--json", log, dir.File("gut.txt"), dir.File("gone\xc0.txt")});
  EXPECT_EQ(run.ExitCode, 1);
  std::istringstream lines(run.Out);
  std::string line;
  ASSERT_TRUE(std::getline(lines, line));
  const auto first = nlohmann::json::parse(line);
  // Each invalid byte becomes one U+FFFD (EF BF BD), so two stand in the readable name.
  EXPECT_EQ(first["log"], dir.File("pass\xef\xbf\xbd\xef\xbf\xbd.txt"));
  EXPECT_EQ(DecodeBase64(first["log_base64"]), log);
  ASSERT_EQ(first["files_base64"].size(), 3u);
  EXPECT_EQ(DecodeBase64(first["files_base64"][0]), dir.File("pass\xff\xfe.info"));
  EXPECT_EQ(DecodeBase64(first["files_base64"][2]), dir.File("pass\xff\xfe_mems.csv"));
  ASSERT_TRUE(std::getline(lines, line));
  const auto second = nlohmann::json::parse(line);
  // A name that is valid UTF-8 gets no base64 fields.
  EXPECT_FALSE(second.contains("log_base64"));
  EXPECT_FALSE(second.contains("files_base64"));
  ASSERT_TRUE(std::getline(lines, line));
  const auto third = nlohmann::json::parse(line);
  // A failed log's path gets its exact bytes too, here for the lone 0xC0.
  EXPECT_EQ(DecodeBase64(third["failures"][0]["path_base64"]), dir.File("gone\xc0.txt"));
}

}  // namespace
}  // namespace teska::testing
