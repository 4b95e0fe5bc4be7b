// SPDX-License-Identifier: GPL-3.0-or-later
// Refiling one station's receptions and logs under another name, on real archives: every line
// of every log kept, receptions that become one hearing merged, a log of one path under both
// names merged, and the boots, copies and conflicts as they were; and teska-archive station
// rename, which runs it.
#include "archive/station_rename.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "archive/frame_reading.h"
#include "archive_program.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

// The frame i of a pass heard a day after the first boot's passes: a boot of its own.
std::string NextDayLine(int i) {
  // The stamp is 86400 seconds plus 60 seconds per frame index, so i = 1 is stamped 86460. The
  // boot test in the conflict row relies on this gap from the first boot's times.
  return Stamp(86400 + 60LL * i) + "DATA " + Syst(i) + "\r\n";
}

// Syst(1), heard as the first pass hears it, with another value of Light Sensor 1.
std::string ConflictingLine() {
  // ConflictingLine has the same stamp, 1060, as the plain Syst(1) line in the conflict row but a
  // different value 6. ConflictsOf prints Record.Value[6], so its two sides differ there.
  return StampOf(1060) + "DATA " + WithValue(Syst(1), 6, "0999") + "\r\n";
}

// One import: the file's bytes as they are then, filed under station.
struct Imported {
  // When two imports share one File name, the later Bytes overwrite the earlier ones before the
  // import. The "grown between" rows use this to model one log that grew between two imports.
  std::string Station;
  std::string File;
  std::string Bytes;
};

// Each reception as (frame, station, reception time), with every log line that holds it.
using Hearing = std::tuple<FrameId, std::string, std::string>;
using Hearings = std::map<Hearing, std::set<std::string>>;

// The frame ids of both kinds are gathered first, and only then are the copies and receptions of
// each frame read. Entries are keyed by frame, station and formatted time, with "none" for a
// reception without a time. Each log line is stored as "path:line", so two receptions with the
// same key fold into one entry holding both sets of lines.
Hearings HearingsOf(ArchiveStore& store) {
  // Every read below, including the copies walked after ForEachFrame, runs inside this one read
  // transaction, which ends when reading leaves scope.
  const Transaction reading = store.BeginRead();
  std::vector<FrameId> frames;
  for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
    FrameQuery query;
    query.Kind = kind;
    archive::ForEachFrame(store, query, [&](const StoredFrame& frame) { frames.push_back(frame.Id); });
  }
  Hearings hearings;
  for (const FrameId frame : frames) {
    for (const CopyView& copy : store.CopiesOf(frame)) {
      for (const ReceptionView& reception : copy.Receptions) {
        // operator[] makes an empty set the first time a key is met. Later receptions with the
        // same key add their lines to that set.
        auto& lines =
            hearings[{frame, reception.Station, reception.Time ? FormatUtc(*reception.Time) : "none"}];
        for (const LineRef& line : reception.Lines) lines.insert(line.Path + ":" + std::to_string(line.Line));
      }
    }
  }
  return hearings;
}

// The hearings as the rename of from to to should leave them: to's, with every line.
Hearings Renamed(const Hearings& before, const std::string& from, const std::string& to) {
  // Renamed changes the station of each hearing from from to to and takes the union of lines under
  // the key that results. Take two receptions of frame F at time T, one under each name: they
  // become a single hearing holding both logs' lines. That is what a merging rename must produce.
  Hearings after;
  for (const auto& [hearing, lines] : before) {
    auto [frame, station, time] = hearing;
    if (station == from) station = to;
    after[{frame, station, time}].insert(lines.begin(), lines.end());
  }
  return after;
}

// The boots, each on a line, with the stations in them (from told as to).
std::vector<std::string> BootsOf(ArchiveStore& store, const std::string& from, const std::string& to) {
  const Transaction reading = store.BeginRead();
  std::vector<std::string> boots;
  // The old name is printed as the new one, so the list taken before the rename can be compared
  // directly with the list taken after it.
  auto named = [&](const std::string& station) { return station == from ? to : station; };
  for (const BootSummary& s : store.BootSummaries()) {
    std::set<std::string> stations;
    // A std::set sorts the stations and drops duplicates. A boot that held both from and to before
    // the rename therefore prints one name, as it does after.
    for (const std::string& station : s.Stations) stations.insert(named(station));
    std::string line = std::to_string(s.Boot.Id) + " " + s.Boot.Name + " T0 " +
                       (s.Boot.T0 ? FormatUtc(*s.Boot.T0) : "none") + ", " + std::to_string(s.SystFrames) +
                       " SYST, " + std::to_string(s.MemsFrames) + " MEMS, opened by " +
                       named(s.Boot.OpenedStation) + ", stations";
    for (const std::string& station : stations) line += " " + station;
    boots.push_back(line);
  }
  return boots;
}

std::vector<std::string> ConflictsOf(ArchiveStore& store) {
  const Transaction reading = store.BeginRead();
  std::vector<std::string> conflicts;
  // Each line reads "boot at mission-time", then " | value" for each side. The conflict row's two
  // sides are the 0999 value and the value of the plain Syst(1).
  for (const Conflict& conflict : archive::ReadConflicts(store)) {
    std::string line =
        std::to_string(conflict.Slot.Boot) + " at " + std::to_string(conflict.Slot.MissionTime);
    for (const Conflict::Side& side : conflict.Frames)
      line += " | " + std::to_string(side.Frame.Record.Value[6]);
    conflicts.push_back(line);
  }
  return conflicts;
}

std::vector<std::string> LogStations(ArchiveStore& store) {
  const Transaction reading = store.BeginRead();
  std::vector<std::string> stations;
  // The stations are kept in the order Logs returns them. After a refused rename the whole vector
  // must come back unchanged.
  for (const LogSummary& log : store.Logs()) stations.push_back(log.Log.Station);
  return stations;
}

// An empty Problem means the rename must succeed. Receptions, Merged, Logs and LogsMerged are the
// counts StationRename must report. The refused rows give only five fields, so those counts stay 0
// and Boots stays 1.
struct RenameCase {
  const char* Name;
  std::vector<Imported> Imports;
  std::string From;
  std::string To;
  std::string Problem;
  std::uint64_t Receptions = 0;
  std::uint64_t Merged = 0;
  std::uint64_t Logs = 0;
  std::uint64_t LogsMerged = 0;
  std::size_t Boots = 1;  // before and after
  std::size_t Conflicts = 0;
};

void PrintTo(const RenameCase& row, std::ostream* out) {
  *out << row.Name;
}

class StationRenaming : public ::testing::TestWithParam<RenameCase> {};

TEST_P(StationRenaming, KeepsEveryLineAndLeavesBootsAndConflictsAsTheyWere) {
  const RenameCase& row = GetParam();
  TempDir dir;
  const std::string archive = NewArchive(dir);
  const auto store = OpenStore(archive);
  for (const Imported& imported : row.Imports) {
    WriteBytes(dir.File(imported.File), imported.Bytes);
    Import(*store, dir.File(imported.File), imported.Station);
  }
  const Hearings before = HearingsOf(*store);
  const std::uint64_t receptions = CheckArchive(*store).Receptions;
  const std::vector<std::string> boots = BootsOf(*store, row.From, row.To);
  const std::vector<std::string> conflicts = ConflictsOf(*store);
  const std::vector<std::string> logs = LogStations(*store);
  // These asserts check that the row's imports really built the boots and conflicts it claims,
  // before the rename is judged against them.
  ASSERT_EQ(boots.size(), row.Boots);
  ASSERT_EQ(conflicts.size(), row.Conflicts);

  const StationRename renamed = RenameStation(*store, row.From, row.To, nullptr);

  EXPECT_EQ(renamed.Problem, row.Problem);
  EXPECT_EQ(renamed.Receptions, row.Receptions);
  EXPECT_EQ(renamed.Merged, row.Merged);
  EXPECT_EQ(renamed.Logs, row.Logs);
  EXPECT_EQ(renamed.LogsMerged, row.LogsMerged);
  const bool done = row.Problem.empty();
  // For a refused rename nothing may move, so the hearings must equal those read before it.
  EXPECT_EQ(HearingsOf(*store), done ? Renamed(before, row.From, row.To) : before);
  const CheckReport check = CheckArchive(*store);
  // gtest evaluates the streamed front() only when the expectation fails, and by then Problems is
  // not empty.
  EXPECT_TRUE(check.Problems.empty()) << check.Problems.front();
  // Each merge removes one reception. In the second row, PassLog(1, 5) and PassLog(3, 7) give 10 +
  // 10 = 20 receptions; i = 3..5 overlap in both kinds, giving 6 merges, so 14 remain.
  EXPECT_EQ(check.Receptions, receptions - row.Merged);
  EXPECT_EQ(BootsOf(*store, row.From, row.To), boots);
  EXPECT_EQ(ConflictsOf(*store), conflicts);
  EXPECT_EQ(IntegrityCheck(archive), "ok");
  if (!done) {
    EXPECT_EQ(LogStations(*store), logs);
    return;
  }
  // After a successful rename the old name is held nowhere, and every log is filed under the new
  // one.
  EXPECT_FALSE(HoldsStation(*store, row.From));
  for (const std::string& station : LogStations(*store)) EXPECT_EQ(station, row.To);
  // Each log, as it now lies, is one the archive has for the new name: nothing to add again.
  for (const Imported& imported : row.Imports) {
    EXPECT_TRUE(Import(*store, dir.File(imported.File), row.To).Unchanged) << imported.File;
  }
}

// PassLog(first, last) holds a SYST and a MEMS frame of each i, so 2 (last - first + 1)
// receptions.
INSTANTIATE_TEST_SUITE_P(
    Cases, StationRenaming,
    ::testing::Values(
        RenameCase{"plain refile",
                   {{"host", "a.txt", PassLog(0, 4)}, {"vorlan", "b.txt", PassLog(10, 12)}},
                   "host",
                   "vorlan",
                   "",
                   10,
                   0,
                   1,
                   0},
        RenameCase{"receptions of the same frames at the same times merge",
                   {{"host", "a.txt", PassLog(1, 5)}, {"vorlan", "b.txt", PassLog(3, 7)}},
                   "host",
                   "vorlan",
                   "",
                   10,
                   6,
                   1,
                   0},
        RenameCase{"a log under both names merges",
                   {{"host", "pass.txt", PassLog(1, 3)}, {"vorlan", "pass.txt", PassLog(1, 3)}},
                   "host",
                   "vorlan",
                   "",
                   6,
                   6,
                   1,
                   1},
        RenameCase{"a log grown between, imported last under the old name",
                   {{"vorlan", "pass.txt", PassLog(1, 3)}, {"host", "pass.txt", PassLog(1, 6)}},
                   "host",
                   "vorlan",
                   "",
                   12,
                   6,
                   1,
                   1},
        RenameCase{"a log grown between, imported last under the new name",
                   {{"host", "pass.txt", PassLog(1, 3)}, {"vorlan", "pass.txt", PassLog(1, 6)}},
                   "host",
                   "vorlan",
                   "",
                   6,
                   6,
                   1,
                   1},
        RenameCase{"a conflict stays two frames, and a second boot stays",
                   {{"host", "a.txt", ConflictingLine() + NextDayLine(1)},
                    {"vorlan", "b.txt", StampOf(1060) + "DATA " + Syst(1) + "\r\n"}},
                   "host",
                   "vorlan",
                   "",
                   2,
                   0,
                   1,
                   0,
                   2,
                   1},
        RenameCase{"to a new name", {{"host", "a.txt", PassLog(0, 2)}}, "host", "vorlan 2", "", 6, 0, 1, 0},
        RenameCase{"an unknown old name",
                   {{"host", "a.txt", PassLog(0, 2)}},
                   "ghost",
                   "vorlan",
                   "no station ghost in the archive"},
        RenameCase{"the same name",
                   {{"host", "a.txt", PassLog(0, 2)}},
                   "host",
                   "host",
                   "the old and the new name are the same: nothing to refile"},
        RenameCase{"a blank new name",
                   {{"host", "a.txt", PassLog(0, 2)}},
                   "host",
                   " \u00A0",
                   "the new name: the station name cannot be empty or blank"},
        RenameCase{"a control character in the new name",
                   {{"host", "a.txt", PassLog(0, 2)}},
                   "host",
                   "vor\tlan",
                   "the new name: the station name cannot hold a control character"},
        RenameCase{"an empty old name",
                   {{"host", "a.txt", PassLog(0, 2)}},
                   "",
                   "vorlan",
                   "the old name: the station name cannot be empty or blank"}));

// Receptions of one hearing read from a whole line and from one cut short: the merged one
// keeps the whole copy, and both logs' lines.
TEST(StationRename, MergesACutCopyIntoTheWholeOne) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  const auto store = OpenStore(archive);
  // The cut log carries the same stamp and frame as the whole one, but only the first 12 values of
  // Syst(1).
  WriteBytes(dir.File("cut.txt"), StampOf(1060) + "DATA " + FirstValues(Syst(1), 12) + "\r\n");
  WriteBytes(dir.File("whole.txt"), StampOf(1060) + "DATA " + Syst(1) + "\r\n");
  // The whole copy is imported under vorlan first and the cut one under host second. The merge
  // must then keep the copy that was already filed under the name it goes to.
  Import(*store, dir.File("whole.txt"), "vorlan");
  Import(*store, dir.File("cut.txt"), "host");
  const StationRename renamed = RenameStation(*store, "host", "vorlan", nullptr);
  EXPECT_EQ(renamed.Merged, 1u);
  const Transaction reading = store->BeginRead();
  FrameQuery query;
  std::vector<StoredFrame> frames;
  // A default FrameQuery sets no kind, and the test expects it to yield the single frame that both
  // logs hold.
  archive::ForEachFrame(*store, query, [&](const StoredFrame& frame) { frames.push_back(frame); });
  ASSERT_EQ(frames.size(), 1u);
  const std::vector<CopyView> copies = store->CopiesOf(frames[0].Id);
  ASSERT_EQ(copies.size(), 1u);
  // The copy that is kept is the whole text, not the cut one, and its one reception carries a line
  // from each of the two logs.
  EXPECT_EQ(copies[0].Text, Syst(1));
  ASSERT_EQ(copies[0].Receptions.size(), 1u);
  EXPECT_EQ(copies[0].Receptions[0].Station, "vorlan");
  EXPECT_EQ(copies[0].Receptions[0].Lines.size(), 2u);
}

// What the boot finder keeps of a station goes on under the new name: a later pass of the
// renamed station joins the boot its earlier ones are in.
TEST(StationRename, LaterImportsUnderTheNewNameGoOnInTheSameBoot) {
  MissionArchive mission;
  const StationRename renamed = RenameStation(*mission.store, "alpha", "vorlan", nullptr);
  EXPECT_EQ(renamed.Receptions, 60u);
  EXPECT_EQ(renamed.Logs, 3u);
  // pass3 carries frames 60..69 under the new name. Exactly one boot afterwards, with 40 SYST
  // frames, shows that those ten frames joined the boot that was renamed instead of opening a new
  // one.
  mission.Add("pass3.txt", PassLog(60, 69), "vorlan");
  const Transaction reading = mission.store->BeginRead();
  const std::vector<BootSummary> boots = mission.store->BootSummaries();
  ASSERT_EQ(boots.size(), 1u);
  EXPECT_EQ(boots[0].SystFrames, 40u);
  EXPECT_EQ(boots[0].Stations, std::vector<std::string>{"vorlan"});
  EXPECT_EQ(boots[0].Boot.OpenedStation, "vorlan");
}

TEST(StationRename, TheCommandSaysWhatItRefiledAndEndsAsTheOtherErrors) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  WriteBytes(dir.File("a.txt"), PassLog(1, 5));
  WriteBytes(dir.File("b.txt"), PassLog(3, 7));
  // These are the same two logs as the merging row of StationRenaming. The message below therefore
  // reports that row's numbers: 10 receptions, 6 merged and 1 log.
  ASSERT_EQ(RunArchive({"add", archive, dir.File("a.txt"), "--station", "host"}).ExitCode, 0);
  ASSERT_EQ(RunArchive({"add", archive, dir.File("b.txt"), "--station", "vorlan"}).ExitCode, 0);

  const ProgramRun run = RunArchive({"station", "rename", archive, "host", "vorlan"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, archive +
                         ": station host refiled under vorlan: 10 receptions (6 merged with a reception of "
                         "vorlan of the same frame and time), 1 log (0 merged with the log of vorlan at the "
                         "same path)\n");
  EXPECT_EQ(run.Err, "");
  const ProgramRun logs = RunArchive({"logs", archive, "--json"});
  // logs --json prints one line per log. Two lines means both a.txt and b.txt are now listed, and
  // no entry is named host.
  EXPECT_EQ(std::count(logs.Out.begin(), logs.Out.end(), '\n'), 2);
  EXPECT_EQ(logs.Out.find("\"host\""), std::string::npos) << logs.Out;

  // Refusals that concern the archive's contents end with exit code 1, with the reason prefixed by
  // the program and archive names on stderr and nothing on stdout.
  const ProgramRun again = RunArchive({"station", "rename", archive, "host", "vorlan"});
  EXPECT_EQ(again.ExitCode, 1);
  EXPECT_EQ(again.Out, "");
  EXPECT_EQ(again.Err, "teska-archive: " + archive + ": no station host in the archive\n");
  const ProgramRun same = RunArchive({"station", "rename", archive, "vorlan", "vorlan"});
  EXPECT_EQ(same.ExitCode, 1);
  EXPECT_EQ(same.Err,
            "teska-archive: " + archive + ": the old and the new name are the same: nothing to refile\n");
  // These commands are malformed: a control character in the new name, a blank new name, a missing
  // new name, and "station" without "rename". They end with exit code 2 and print nothing on
  // stdout.
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"station", "rename", archive, "vorlan", "vor\tlan"},
        {"station", "rename", archive, "vorlan", " "},
        {"station", "rename", archive, "vorlan"},
        {"station", archive, "vorlan", "x"}}) {
    const ProgramRun refused = RunArchive(wrong);
    EXPECT_EQ(refused.ExitCode, 2) << wrong.back() << ": " << refused.Err;
    EXPECT_EQ(refused.Out, "");
  }
  // None of the refused commands changed the archive: the log listing is the same as before them.
  EXPECT_EQ(RunArchive({"logs", archive, "--json"}).Out, logs.Out);
}

}  // namespace
}  // namespace teska::testing
