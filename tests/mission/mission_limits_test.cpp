// SPDX-License-Identifier: GPL-3.0-or-later
// The mission's excursions over a real archive: each channel counted over its kind's frames
// in mission-time order across passes, placed by the mission time and reception of their
// first and last frame, narrowed by time, reception and log, and filtered by level.
#include "mission/mission_limits.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <variant>
#include <vector>

#include "core/limits/limits_file.h"
#include "mission/column_readout.h"
#include "mission/mission_model.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

using namespace teska::mission;
using limits::LimitLevel;
using limits::LimitSide;

constexpr int ReceivedCommands = 2;  // SYST value 2
constexpr int GyroXTemp = 25;        // MEMS value 4
constexpr int GyroXTempValue = 4;

// Received commands: critical above 20, two frames in a row raise the alarm. The X gyro's
// temperature: warning above 28, critical above 35, raised by one frame.
const char* const Limits =
    "[\"received commands\"]\n"
    "critical = { max = 20 }\n"
    "min_violations = 2\n"
    "[\"Melexis Gyro X Temp\"]\n"
    "warning = { max = 28 }\n"
    "critical = { max = 35 }\n";

limits::LimitSet ReadLimits() {
  limits::LimitsReading reading = limits::ParseLimitsText(Limits, "limits.toml");
  EXPECT_TRUE(reading.Read()) << reading.Failure->Message();
  return reading.Limits;
}

// A pass of frames from index first on, frame i at mission time 1000 + 60 i (SYST) and
// 1020 + 60 i (MEMS), stamped clock + 2 i and clock + 2 i + 1 seconds after the
// receiver's start; each SYST frame's received commands and each MEMS frame's X gyro
// temperature taken from the lists (a missing value as "-": the frame ends before it).
std::string Pass(int first, const std::vector<std::string>& commands, const std::vector<std::string>& temps,
                 int clock) {
  std::string log = Stamp(clock) + "AOS TESKA-5\r\n";
  for (std::size_t k = 0; k < commands.size() || k < temps.size(); ++k) {
    const int i = first + static_cast<int>(k);
    if (k < commands.size()) {
      const std::string line = WithValue(Syst(i), ReceivedCommands, commands[k]);
      log += Stamp(clock + 2 * i) + "DATA " + line + "\r\n";
    }
    if (k < temps.size()) {
      const std::string line = temps[k] == "-" ? FirstValues(Mems(i), GyroXTempValue)
                                               : WithValue(Mems(i), GyroXTempValue, temps[k]);
      log += Stamp(clock + 2 * i + 1) + "DATA " + line + "\r\n";
    }
  }
  return log;
}

struct Archive {
  Archive() {
    // Two passes an hour apart; imported out of their order, as a late station's would be.
    Add("late.txt", Pass(20, {"14", "25", "26", "14", "14"}, {"25.1", "29", "29", "25.1", "36"}, 3600));
    Add("early.txt", Pass(0, {"14", "21", "14", "30", "31"}, {"25.1", "25.1", "40", "-", "29"}, 0));
  }
  LogId Add(const std::string& name, const std::string& bytes) {
    WriteBytes(dir.File(name), bytes);
    Import(*store, dir.File(name), "alpha");
    return store->FindLogsByPath(dir.File(name)).at(0).Id;
  }
  TempDir dir;
  std::string path = NewArchive(dir);
  std::unique_ptr<ArchiveStore> store = OpenStore(path);
};

struct Row {
  int Channel;
  LimitLevel Level;
  LimitSide Side;
  double FirstTime;
  double LastTime;
  std::int64_t Frames;
  double Worst;
  bool Ongoing;
  bool operator==(const Row&) const = default;
};

void PrintTo(const Row& row, std::ostream* out) {
  *out << row.Channel << " " << static_cast<int>(row.Level) << " " << row.FirstTime << ".." << row.LastTime
       << " x" << row.Frames << " worst " << row.Worst << (row.Ongoing ? " ongoing" : "");
}

std::vector<Row> Rows(const std::vector<MissionExcursion>& found) {
  std::vector<Row> rows;
  for (const MissionExcursion& e : found) {
    rows.push_back(Row{e.Found.Channel, e.Found.Level, e.Found.Side(), e.FirstTime, e.LastTime,
                       e.Found.Frames, e.Found.Worst, e.Found.Ongoing});
  }
  return rows;
}

double SystTime(int i) {
  return 1000 + 60 * i;
}
double MemsTime(int i) {
  return 1020 + 60 * i;
}

// The early pass ends out of limits and the late one begins so: one alarm across both,
// however the logs were imported. A frame without the value leaves the count as it was.
TEST(MissionExcursions, CountEachChannelAcrossPassesInMissionTimeOrder) {
  Archive archive;
  const std::vector<MissionExcursion> found =
      FindMissionExcursions(*archive.store, ReadLimits(), ExcursionQuery{});
  const std::vector<Row> expected{
      {GyroXTemp, LimitLevel::Critical, LimitSide::High, MemsTime(2), MemsTime(4), 2, 40, false},
      {ReceivedCommands, LimitLevel::Critical, LimitSide::High, SystTime(3), SystTime(22), 4, 31, false},
      {GyroXTemp, LimitLevel::Warning, LimitSide::High, MemsTime(21), MemsTime(22), 2, 29, false},
      {GyroXTemp, LimitLevel::Critical, LimitSide::High, MemsTime(24), MemsTime(24), 1, 36, true},
  };
  EXPECT_EQ(Rows(found), expected);
  ASSERT_EQ(found.size(), 4u);
  // The first and last frames' earliest receptions: 2 i and 2 i + 1 seconds after each
  // pass's clock.
  EXPECT_EQ(found[1].FirstReception, *ReadUtcArgument("2026-12-13T09:00:06.25"));
  EXPECT_EQ(found[1].LastReception, *ReadUtcArgument("2026-12-13T10:00:44.25"));
  EXPECT_EQ(found[0].WorstTime, MemsTime(2));
  EXPECT_EQ(archive.store->FrameWithCopies(found[1].FirstFrame)->Frame.MissionTime(), SystTime(3));
  EXPECT_EQ(archive.store->FrameWithCopies(found[1].LastFrame)->Frame.MissionTime(), SystTime(22));
}

TEST(MissionExcursions, ListOnlyThoseThatReachedTheLevelAskedFor) {
  Archive archive;
  ExcursionQuery query;
  query.Lowest = LimitLevel::Critical;
  std::vector<int> channels;
  for (const MissionExcursion& e : FindMissionExcursions(*archive.store, ReadLimits(), query)) {
    EXPECT_EQ(e.Found.Level, LimitLevel::Critical);
    channels.push_back(e.Found.Channel);
  }
  EXPECT_EQ(channels, (std::vector<int>{GyroXTemp, ReceivedCommands, GyroXTemp}));
}

// Frames outside the range, or of other logs, are not the query's: the count runs over
// those taken, as if the others were not there.
TEST(MissionExcursions, CountOnlyTheFramesOfTheRangeAndLogsChosen) {
  Archive archive;
  ExcursionQuery late;
  late.FromTime = SystTime(20);
  EXPECT_EQ(
      Rows(FindMissionExcursions(*archive.store, ReadLimits(), late)),
      (std::vector<Row>{
          {ReceivedCommands, LimitLevel::Critical, LimitSide::High, SystTime(21), SystTime(22), 2, 26, false},
          {GyroXTemp, LimitLevel::Warning, LimitSide::High, MemsTime(21), MemsTime(22), 2, 29, false},
          {GyroXTemp, LimitLevel::Critical, LimitSide::High, MemsTime(24), MemsTime(24), 1, 36, true},
      }));
  // The early pass alone, by its receptions: both alarms are still raised at its end.
  ExcursionQuery early;
  early.ToUtc = *ReadUtcArgument("2026-12-13T09:30:00");
  EXPECT_EQ(
      Rows(FindMissionExcursions(*archive.store, ReadLimits(), early)),
      (std::vector<Row>{
          {GyroXTemp, LimitLevel::Critical, LimitSide::High, MemsTime(2), MemsTime(4), 2, 40, true},
          {ReceivedCommands, LimitLevel::Critical, LimitSide::High, SystTime(3), SystTime(4), 2, 31, true},
      }));
  ExcursionQuery byLog;
  byLog.Logs = {archive.store->FindLogsByPath(archive.dir.File("late.txt")).at(0).Id};
  EXPECT_EQ(Rows(FindMissionExcursions(*archive.store, ReadLimits(), byLog)),
            Rows(FindMissionExcursions(*archive.store, ReadLimits(), late)));
}

// How many copies of the series of channel's kind are kept (current ones only, with
// current): its timeline and the channel's values.
std::int64_t KeptCopies(const std::string& archive, int channel, bool current) {
  const std::string kind = KindOfChannel(channel) == FrameKind::Syst ? "0" : "1";
  std::string sql = "SELECT COUNT(*) FROM series_cache WHERE kind = " + kind + " AND channel IN (-1, " +
                    std::to_string(ValueIndexOfChannel(channel)) + ")";
  if (current)
    sql += " AND generation = (SELECT generation FROM series_generation WHERE kind = " + kind + ")";
  return Scalar(archive, sql);
}

// A finding in a store that may write keeps the copies of the limited channels' series in
// an archive file; the next finding reads them, and follows what was added since, as does
// a reader in a transaction of its own, as teska-archive limits reads.
TEST(MissionExcursions, AFindingKeepsTheSeriesCopiesAndTheNextFollowsTheArchive) {
  Archive archive;
  const std::vector<Row> first = Rows(FindMissionExcursions(*archive.store, ReadLimits(), ExcursionQuery{}));
  ASSERT_EQ(first.size(), 4u);
  const bool file = !OnServer(archive.path);
  if (file) {
    EXPECT_EQ(KeptCopies(archive.path, ReceivedCommands, true), 2);
    EXPECT_EQ(KeptCopies(archive.path, GyroXTemp, true), 2);
  }

  archive.Add("later.txt", Pass(40, {"30", "31"}, {}, 7200));
  const std::vector<Row> after = Rows(FindMissionExcursions(*archive.store, ReadLimits(), ExcursionQuery{}));
  std::vector<Row> expected = first;
  expected.insert(expected.end(), {ReceivedCommands, LimitLevel::Critical, LimitSide::High, SystTime(40),
                                   SystTime(41), 2, 31, true});
  EXPECT_EQ(after, expected);
  // The few frames added are read after the kept copy, which stays as it was.
  if (file) {
    EXPECT_EQ(KeptCopies(archive.path, ReceivedCommands, false), 2);
    EXPECT_EQ(KeptCopies(archive.path, ReceivedCommands, true), 0);
  }

  const auto reader = OpenStore(archive.path, OpenMode::Read);
  {
    const Transaction reading = reader->BeginRead();
    EXPECT_EQ(Rows(FindMissionExcursions(*reader, ReadLimits(), ExcursionQuery{})), expected);
  }
  if (file) ExecuteSql(archive.path, "DELETE FROM series_cache WHERE channel >= -1");
  EXPECT_EQ(Rows(FindMissionExcursions(*archive.store, ReadLimits(), ExcursionQuery{})), expected);
}

TEST(MissionExcursions, AnArchiveWithoutFramesOrLimitsHasNone) {
  TempDir dir;
  const std::string path = NewArchive(dir);
  const auto store = OpenStore(path);
  EXPECT_TRUE(FindMissionExcursions(*store, ReadLimits(), ExcursionQuery{}).empty());
  Archive archive;
  EXPECT_TRUE(FindMissionExcursions(*archive.store, limits::LimitSet(), ExcursionQuery{}).empty());
}

// An excursion by its first and last frame's mission time and its level.
using Marked = std::tuple<double, double, LimitLevel>;

std::vector<Marked> Listed(ArchiveStore& store, const ExcursionQuery& query, int channel) {
  std::vector<Marked> listed;
  for (const MissionExcursion& e : FindMissionExcursions(store, ReadLimits(), query)) {
    if (e.Found.Channel == channel) listed.emplace_back(e.FirstTime, e.LastTime, e.Found.Level);
  }
  return listed;
}

// The runs of a channel's alarms that the mission window's model hands the plot, by the
// mission times of their first and last placed frame, on whichever scale they stand.
std::vector<Marked> MarkedByModel(MissionModel& model, int channel) {
  auto content = model.Content();
  EXPECT_TRUE(std::holds_alternative<PlotContent>(content));
  std::vector<Marked> marked;
  if (!std::holds_alternative<PlotContent>(content)) return marked;
  for (const PlacedChannel& placed : std::get<PlotContent>(content).Channels) {
    if (placed.Channel != channel || !placed.Alarms) continue;
    for (const AlarmRun& run : *placed.Alarms) {
      marked.emplace_back(TimesOfPlacedFrame(*placed.Frames, run.First).MissionTime,
                          TimesOfPlacedFrame(*placed.Frames, run.Last).MissionTime, run.Level);
    }
  }
  return marked;
}

// One road: the mission window marks the excursions teska-archive limits lists, over the
// logs chosen, on either time scale; without limits it marks none and draws no limits.
TEST(MissionExcursions, TheMissionWindowsModelMarksWhatTheListingLists) {
  Archive archive;
  MissionModel model([&] { return archive.store.get(); });
  model.SetLimits(ReadLimits());
  ASSERT_FALSE(model.Tick(GyroXTemp));
  ASSERT_FALSE(model.Tick(ReceivedCommands));
  for (const int channel : {GyroXTemp, ReceivedCommands}) {
    EXPECT_EQ(MarkedByModel(model, channel), Listed(*archive.store, {}, channel)) << channel;
    EXPECT_FALSE(MarkedByModel(model, channel).empty());
  }
  ExcursionQuery late;
  late.Logs = {archive.store->FindLogsByPath(archive.dir.File("late.txt")).at(0).Id};
  ASSERT_TRUE(model.ChooseLogs(late.Logs, 2));
  model.SetScale(trend::TimeScale::Utc);
  for (const int channel : {GyroXTemp, ReceivedCommands})
    EXPECT_EQ(MarkedByModel(model, channel), Listed(*archive.store, late, channel)) << channel;

  model.SetLimits(limits::LimitSet());
  auto content = model.Content();
  ASSERT_TRUE(std::holds_alternative<PlotContent>(content));
  for (const PlacedChannel& placed : std::get<PlotContent>(content).Channels) {
    EXPECT_FALSE(placed.Limits);
    EXPECT_FALSE(placed.Alarms);
  }
}

}  // namespace
}  // namespace teska::testing
