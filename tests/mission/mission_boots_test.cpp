// SPDX-License-Identifier: GPL-3.0-or-later
// The mission window's model over an archive with a reboot and a conflict: each boot its
// own stretch of the mission-time axis, the on-board axis through the reboot, the frames
// that conflict marked and told, each log's boots, and the shown range's export on each axis.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <sstream>

#include "mission/column_readout.h"
#include "mission/mission_model.h"
#include "mission/mission_series.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

using namespace teska::mission;

const NumberStyle Point{"."};
constexpr double NineUtc = 1'797'152'400.25;  // 2026-12-13 09:00:00.25 UTC
constexpr int Day = 86400;

// After the three passes of boot 1, the satellite rebooted: a day later frames 0 to 4 come
// again from mission time 1000 on, with another battery voltage.
std::string RebootLog() {
  std::string log;
  for (int i = 0; i <= 4; ++i) {
    log += Stamp(Day + 60LL * i) + "DATA " + WithValue(Syst(i), 18, "0D00") + "\r\n";
    log += Stamp(Day + 60LL * i + 20) + "DATA " + Mems(i) + "\r\n";
  }
  return log;
}

struct BootsFixture {
  BootsFixture() { archive.Add("reboot.txt", RebootLog()); }

  const PlacedFrames& FramesOf(int channel) {
    auto content = model.Content();
    const auto& channels = std::get<PlotContent>(content).Channels;
    const auto shown = std::find_if(channels.begin(), channels.end(),
                                    [&](const PlacedChannel& placed) { return placed.Channel == channel; });
    EXPECT_NE(shown, channels.end());
    held = shown->Frames;
    return *held;
  }

  MissionArchive archive;
  std::unique_ptr<ArchiveStore> reader = OpenStore(archive.Path(), OpenMode::Read);
  MissionModel model{[this] { return reader.get(); }};
  std::shared_ptr<const PlacedFrames> held;
};

// The boot and mission time of each frame placed.
std::vector<std::pair<BootId, double>> BootsAndTimes(const PlacedFrames& frames) {
  std::vector<std::pair<BootId, double>> told;
  for (std::size_t i = 0; i < frames.X.size(); ++i) {
    const FrameTimes times = TimesOfPlacedFrame(frames, i);
    told.emplace_back(times.Boot.value_or(0), times.MissionTime);
  }
  return told;
}

TEST(MissionBoots, OnTheMissionTimeAxisEachBootIsAStretchOfItsOwn) {
  BootsFixture f;
  ASSERT_FALSE(f.model.Tick(18));
  const PlacedFrames& syst = f.FramesOf(18);
  ASSERT_EQ(syst.X.size(), 35u);
  ASSERT_TRUE(syst.Layout && syst.Layout->Split());
  ASSERT_EQ(syst.Layout->Segments.size(), 2u);
  EXPECT_EQ(syst.Layout->Segments[0].Boot, 1);
  EXPECT_EQ(syst.Layout->Segments[1].Boot, 2);
  EXPECT_TRUE(std::is_sorted(syst.X.begin(), syst.X.end()));
  // Boot 1 at its own mission time, then boot 2 from its mission time 1000 on, a gap
  // further than any line joins.
  const auto told = BootsAndTimes(syst);
  EXPECT_EQ(told[29], (std::pair<BootId, double>{1, 1000 + 60 * 49}));
  EXPECT_EQ(syst.X[29], 1000 + 60 * 49);
  EXPECT_EQ(told[30], (std::pair<BootId, double>{2, 1000}));
  EXPECT_GT(syst.X[30] - syst.X[29], syst.Gap);
  EXPECT_EQ(MissionPlaceAt(*syst.Layout, syst.X[34]), (MissionPlace{2, 1240}));

  // A channel of the other kind stands on the same boots' stretches.
  ASSERT_FALSE(f.model.Tick(22));
  const std::shared_ptr<const PlacedFrames> systAgain = (f.FramesOf(18), f.held);
  const PlacedFrames& mems = f.FramesOf(22);
  EXPECT_EQ(mems.Layout, systAgain->Layout);
  EXPECT_EQ(mems.X[30] - systAgain->X[30], 20.0);
}

// The timeline keeps each boot's T0 rather than a time per frame: every frame's on-board
// time is still the archive's, through the reboot, and none for the frame without a time.
TEST(MissionBoots, EachFrameOnTheTimelineHasTheArchivesOnBoardTime) {
  BootsFixture f;
  f.archive.Add("unstamped.txt", SystLineAt(9000) + "\r\n");
  std::map<FrameId, std::optional<UtcNanos>> archived;
  FrameQuery query;
  query.Kind = FrameKind::Syst;
  f.reader->ForEachFrame(query, [&](const StoredFrame& frame) { archived[frame.Id] = frame.OnBoard; });
  MissionSeries series;
  series.Read(*f.reader, 18);
  const Timeline& timeline = series.TimelineOf(FrameKind::Syst);
  ASSERT_EQ(timeline.Size(), 36u);
  std::set<BootId> boots;
  int without = 0;
  for (std::size_t i = 0; i < timeline.Size(); ++i) {
    const UtcNanos onBoard = timeline.OnBoardAt(i);
    ASSERT_TRUE(archived.contains(timeline.Frame[i])) << i;
    EXPECT_EQ(onBoard == NoReceptionTime ? std::nullopt : std::optional<UtcNanos>(onBoard),
              archived[timeline.Frame[i]])
        << i;
    if (onBoard == NoReceptionTime)
      ++without;
    else
      boots.insert(timeline.Boot[i]);
  }
  EXPECT_EQ(without, 1);
  EXPECT_EQ(boots, (std::set<BootId>{1, 2}));
}

// On board, boot 2 follows boot 1 by its own T0; a frame of a boot without time has no
// on-board time, and is counted as left out.
TEST(MissionBoots, TheOnBoardAxisRunsThroughTheReboot) {
  BootsFixture f;
  f.archive.Add("unstamped.txt", SystLineAt(9000) + "\r\n");
  ASSERT_FALSE(f.model.Tick(18));
  f.model.SetScale(trend::TimeScale::OnBoard);
  const PlacedFrames& onBoard = f.FramesOf(18);
  ASSERT_EQ(onBoard.X.size(), 35u);
  EXPECT_EQ(f.model.LeftOutFrameCount(FrameKind::Syst, trend::TimeScale::OnBoard), 1u);
  EXPECT_TRUE(std::is_sorted(onBoard.X.begin(), onBoard.X.end()));
  EXPECT_FALSE(onBoard.Layout);
  EXPECT_NEAR(onBoard.X.front(), NineUtc, 1e-3);
  EXPECT_NEAR(onBoard.X.back(), NineUtc + Day + 240, 1e-3);
  EXPECT_EQ(BootsAndTimes(onBoard).back(), (std::pair<BootId, double>{2, 1240}));

  f.model.SetScale(trend::TimeScale::Mission);
  EXPECT_EQ(f.FramesOf(18).X.size(), 36u);
  EXPECT_EQ(f.model.LeftOutFrameCount(FrameKind::Syst, trend::TimeScale::Mission), 0u);
}

// Station beta's copy of frame 25 carries another battery voltage: both copies are marked,
// at the frame's place, and told with their stations; the reboot's frames at mission times
// of boot 1 conflict with nothing.
TEST(MissionBoots, TheFramesThatConflictAreMarkedAndTold) {
  BootsFixture f;
  f.archive.Add("beta.txt", Stamp(60 * 25 + 5) + "DATA " + WithValue(Syst(25), 18, "0D40") + "\r\n", "beta");
  ASSERT_FALSE(f.model.Tick(18));
  const PlacedFrames& syst = f.FramesOf(18);
  ASSERT_EQ(syst.X.size(), 36u);
  EXPECT_EQ(syst.Conflicts.X, (std::vector<double>{2500, 2500}));
  for (const std::size_t placed : syst.Conflicts.Placed)
    EXPECT_EQ(BootsAndTimes(syst)[placed], (std::pair<BootId, double>{1, 2500}));
  EXPECT_EQ(f.model.DescribeConflict(FrameKind::Syst, 1, 2500),
            "conflict: 2 copies disagree on Battery Voltage; copy 1 from alpha, copy 2 from beta");
  EXPECT_FALSE(f.model.DescribeConflict(FrameKind::Syst, 1, 2440));
  EXPECT_FALSE(f.model.DescribeConflict(FrameKind::Syst, 2, 1000));
  // A column of the whole plot holding frame 25 tells it.
  const double left = syst.X.front();
  const double right = syst.X.back();
  const int columns = 400;
  const int column = static_cast<int>((2500 - left) / (right - left) * columns);
  const auto found = ConflictInColumn(syst.Conflicts, left, right, columns, column, 2500);
  ASSERT_TRUE(found);
  EXPECT_EQ(BootsAndTimes(syst)[*found].second, 2500);
}

TEST(MissionBoots, EachLogTellsTheBootsItsFramesAreFiledIn) {
  BootsFixture f;
  // Another station heard a frame of each boot.
  f.archive.Add("both.txt",
                Stamp(60 * 45) + "DATA " + Syst(45) + "\r\n" + Stamp(Day + 120) + "DATA " +
                    WithValue(Syst(2), 18, "0D00") + "\r\n",
                "gamma");
  const LogReading reading = ReadLogSummaries(f.archive.Path());
  ASSERT_TRUE(reading.Failure.empty()) << reading.Failure;
  std::map<std::string, std::vector<BootId>> boots;
  for (const archive::LogSummary& log : reading.Logs) boots[log.Log.Path] = log.Boots;
  EXPECT_EQ(boots[f.archive.dir.File("pass0.txt")], std::vector<BootId>{1});
  EXPECT_EQ(boots[f.archive.dir.File("reboot.txt")], std::vector<BootId>{2});
  EXPECT_EQ(boots[f.archive.dir.File("both.txt")], (std::vector<BootId>{1, 2}));
}

// The boot and mission time of each row of a channel export.
std::vector<std::pair<std::string, std::string>> RowsOf(const std::string& path) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::istringstream lines(ReadBytes(path));
  std::string line;
  std::getline(lines, line);  // the header
  while (std::getline(lines, line)) {
    std::vector<std::string> fields;
    std::istringstream row(line);
    for (std::string field; std::getline(row, field, ';');) fields.push_back(field);
    if (fields.size() > 3) rows.emplace_back(fields[2], fields[3]);
  }
  return rows;
}

// A view across the reboot exports the end of boot 1 and the start of boot 2; on the
// reception axis a range of earliest receptions, on the on-board axis one of on-board times.
TEST(MissionBoots, TheShownRangeIsExportedAsTheAxisShowsIt) {
  BootsFixture f;
  // Frame 30 came only to beta, ten and a half minutes after it was sent.
  f.archive.Add("late.txt", Stamp(60 * 30 + 630) + "DATA " + Syst(30) + "\r\n", "beta");
  ASSERT_FALSE(f.model.Tick(18));
  const PlacedFrames& syst = f.FramesOf(18);
  ASSERT_EQ(syst.X.size(), 36u);
  const std::string file = f.archive.dir.File("shown.csv");
  auto exported = [&](trend::Span view) {
    const auto written = f.model.ExportShownRange(file, view, Point);
    EXPECT_TRUE(std::holds_alternative<std::vector<std::string>>(written));
    return RowsOf(file);
  };
  using Rows = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(exported({syst.X[28] - 1, syst.X[32] + 1}),
            (Rows{{"1", "3820.00"}, {"1", "3880.00"}, {"1", "3940.00"}, {"2", "1000.00"}, {"2", "1060.00"}}));

  f.model.SetScale(trend::TimeScale::Utc);
  ASSERT_EQ(f.FramesOf(18).X.size(), 36u);
  EXPECT_EQ(exported({NineUtc + 2420, NineUtc + 2440}), (Rows{{"1", "2800.00"}}));
  f.model.SetScale(trend::TimeScale::OnBoard);
  ASSERT_EQ(f.FramesOf(18).X.size(), 36u);
  EXPECT_EQ(exported({NineUtc + 1790, NineUtc + 1810}), (Rows{{"1", "2800.00"}}));
  EXPECT_EQ(exported({NineUtc + Day - 1, NineUtc + Day + 61}), (Rows{{"2", "1000.00"}, {"2", "1060.00"}}));
}

}  // namespace
}  // namespace teska::testing
