// SPDX-License-Identifier: GPL-3.0-or-later
// Channels over the whole mission as the mission window reads them: frames limited to
// chosen logs, a trend's channels read together on one timeline, and the shown range's
// export beside the archive's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <span>
#include <sstream>

#include "mission/mission_export.h"
#include "mission/mission_series.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

using namespace teska::mission;

const NumberStyle Point{"."};

std::vector<FrameId> Ids(ArchiveStore& store, FrameQuery query) {
  std::vector<FrameId> ids;
  store.ForEachFrame(query, [&](const StoredFrame& frame) { ids.push_back(frame.Id); });
  return ids;
}

LogId LogOf(ArchiveStore& store, const std::string& path) {
  return store.FindLogsByPath(path).at(0).Id;
}

// A frame heard in several logs is taken with any of them; the order and the other
// limits hold as for every frame.
TEST(FramesOfLogs, TakesTheFramesReceivedInTheChosenLogs) {
  MissionArchive archive;
  const std::string beta = archive.Add("beta.txt", PassLog(25, 45, 0), "beta");
  const LogId pass0 = LogOf(*archive.store, archive.dir.File("pass0.txt"));
  const LogId pass2 = LogOf(*archive.store, archive.dir.File("pass2.txt"));
  const LogId betaLog = LogOf(*archive.store, beta);
  FrameQuery query;
  query.Kind = FrameKind::Syst;
  const std::vector<FrameId> all = Ids(*archive.store, query);
  ASSERT_EQ(all.size(), 40u);  // 30 of alpha, and beta's 30 to 39

  query.Logs = {betaLog};
  EXPECT_EQ(Ids(*archive.store, query).size(), 21u);
  query.Logs = {pass0, pass2};
  const std::vector<FrameId> two = Ids(*archive.store, query);
  EXPECT_EQ(two.size(), 20u);
  EXPECT_TRUE(std::is_sorted(two.begin(), two.end(), [&](FrameId a, FrameId b) {
    return archive.store->FrameWithCopies(a)->Frame.MissionTime() <
           archive.store->FrameWithCopies(b)->Frame.MissionTime();
  }));
  query.FromTime = 1000 + 60 * 45;
  EXPECT_EQ(Ids(*archive.store, query).size(), 5u);

  std::vector<FrameId> sorted = two;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(FramesOfLogs(*archive.store, FrameKind::Syst, {pass2, pass0}), sorted);
  EXPECT_TRUE(FramesOfLogs(*archive.store, FrameKind::Syst, {}).empty());
  EXPECT_TRUE(FramesOfLogs(*archive.store, FrameKind::Syst, {9999}).empty());
}

// Channels of one kind lie on one timeline, which grows with the archive.
TEST(MissionSeries, ChannelsOfAKindShareOneTimelineThatFollowsTheArchive) {
  MissionArchive archive;
  MissionSeries series;
  series.Read(*archive.store, 18);
  series.Read(*archive.store, 20);
  series.Read(*archive.store, 22);
  EXPECT_EQ(series.Channels(), (std::vector<int>{18, 20, 22}));
  const Timeline& syst = series.TimelineOf(FrameKind::Syst);
  ASSERT_EQ(syst.Size(), 30u);
  EXPECT_EQ(series.Values(18).size(), 30u);
  EXPECT_EQ(series.Values(20).size(), 30u);
  EXPECT_EQ(series.TimelineOf(FrameKind::Mems).Size(), 30u);
  EXPECT_TRUE(std::is_sorted(syst.MissionTime.begin(), syst.MissionTime.end()));
  EXPECT_EQ(syst.Reception.front(), *ReadUtcArgument("2026-12-13T09:00:00.25"));

  archive.Add("late.txt", PassLog(60, 61, 7200) + "SYST 9000 2 14\r\n");
  series.Read(*archive.store, 19);
  EXPECT_EQ(series.TimelineOf(FrameKind::Syst).Size(), 33u);
  for (const int channel : {18, 19, 20}) EXPECT_EQ(series.Values(channel).size(), 33u) << channel;
  EXPECT_TRUE(std::isnan(series.Values(18).back()));  // the short frame carries no battery voltage
  EXPECT_EQ(series.Values(22).size(), 30u);           // MEMS is read again only when asked
  EXPECT_TRUE(series.ReadAgain(*archive.store));
  EXPECT_EQ(series.Values(22).size(), 32u);
  EXPECT_FALSE(series.ReadAgain(*archive.store));

  series.Forget(22);
  EXPECT_FALSE(series.Holds(22));
  EXPECT_TRUE(series.Values(22).empty());
  EXPECT_EQ(series.TimelineOf(FrameKind::Mems).Size(), 0u);
}

// A value at a time: NaN equals NaN, so that frames without the value compare as equal.
bool SameValues(std::span<const double> a, std::span<const double> b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](double x, double y) { return x == y || (std::isnan(x) && std::isnan(y)); });
}

// A file archive's kept copies of its series, dropped behind the store's back; a server's
// archive keeps none.
void ForgetKeptCopies(const std::string& archive) {
  if (!OnServer(archive)) ExecuteSql(archive, "DELETE FROM series_cache WHERE channel >= -1");
}

// How many of the copies of channel's kind (its timeline, and the channel's values) are
// kept and current.
std::int64_t CurrentCopies(const std::string& archive, int channel) {
  const std::string kind = std::to_string(KindOfChannel(channel) == FrameKind::Syst ? 0 : 1);
  return Scalar(
      archive, "SELECT COUNT(*) FROM series_cache WHERE kind = " + kind + " AND channel IN (-1, " +
                   std::to_string(ValueIndexOfChannel(channel)) +
                   ") AND generation = (SELECT generation FROM series_generation WHERE kind = " + kind + ")");
}

// A channel read through the mission's series keeps the copy of its series in an archive
// file, and the next reading reads that copy: a value changed behind the store's back, where
// no change is noted, still reads as it was kept.
TEST(MissionSeries, KeepsACopyOfTheSeriesThatTheNextReadingReads) {
  MissionArchive archive;
  if (OnServer(archive.Path())) GTEST_SKIP() << "a server's archive keeps no copy of a series";
  constexpr int Channel = 18;
  EXPECT_EQ(CurrentCopies(archive.Path(), Channel), 0);
  MissionSeries first;
  first.Read(*archive.store, Channel);
  EXPECT_EQ(CurrentCopies(archive.Path(), Channel), 2);

  ExecuteSql(archive.Path(),
             "UPDATE frames SET v" + std::to_string(ValueIndexOfChannel(Channel)) + " = 1234 WHERE kind = 0");
  MissionSeries second;
  second.Read(*archive.store, Channel);
  ASSERT_EQ(second.Values(Channel).size(), 30u);
  EXPECT_TRUE(SameValues(second.Values(Channel), first.Values(Channel)));
  EXPECT_EQ(second.TimelineOf(FrameKind::Syst), first.TimelineOf(FrameKind::Syst));
  EXPECT_EQ(std::count(second.Values(Channel).begin(), second.Values(Channel).end(), 1234.0), 0);
}

// Whatever changed the archive after its copies were kept, a reading over them gives what a
// reading of every frame gives: the frames, their boots and on-board times, their values.
TEST(MissionSeries, AReadingOverKeptCopiesFollowsTheArchive) {
  struct Case {
    const char* Name;
    std::function<void(MissionArchive&)> Apply;
  };
  const std::vector<Case> cases{
      {"a pass after every frame", [](MissionArchive& a) { a.Add("late.txt", PassLog(60, 64)); }},
      {"a frame between earlier frames",
       [](MissionArchive& a) { a.Add("between.txt", StampOf(1030) + SystLineAt(1030) + "\r\n"); }},
      {"a boot split between two passes",
       [](MissionArchive& a) {
         BootId made = 0;
         ASSERT_EQ(SplitBoot(*a.store, *ReadUtcArgument("2026-12-13T09:15:00Z"), made), "");
         ASSERT_NE(made, 0);
       }},
      {"a later station's earlier receptions",
       [](MissionArchive& a) { a.Add("beta.txt", PassLog(20, 29, -30), "beta"); }},
  };
  const std::vector<int> channels{18, 20, 22};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    MissionArchive archive;
    MissionSeries kept;
    for (const int channel : channels) kept.Read(*archive.store, channel);
    if (!OnServer(archive.Path())) {
      for (const int channel : channels) EXPECT_EQ(CurrentCopies(archive.Path(), channel), 2) << channel;
    }
    const Timeline before = kept.TimelineOf(FrameKind::Syst);

    c.Apply(archive);
    MissionSeries again;
    for (const int channel : channels) again.Read(*archive.store, channel);
    kept.ReadAgain(*archive.store);
    ForgetKeptCopies(archive.Path());
    MissionSeries whole;
    for (const int channel : channels) whole.Read(*archive.store, channel);

    EXPECT_NE(whole.TimelineOf(FrameKind::Syst), before);
    for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
      EXPECT_EQ(again.TimelineOf(kind), whole.TimelineOf(kind));
      EXPECT_EQ(kept.TimelineOf(kind), whole.TimelineOf(kind));
    }
    for (const int channel : channels) {
      EXPECT_TRUE(SameValues(again.Values(channel), whole.Values(channel))) << channel;
      EXPECT_TRUE(SameValues(kept.Values(channel), whole.Values(channel))) << channel;
    }
  }
}

std::vector<std::vector<std::string>> Rows(const std::string& csv) {
  std::vector<std::vector<std::string>> rows;
  std::istringstream lines(csv);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_EQ(line.back(), '\r');
    line.pop_back();
    std::vector<std::string> fields;
    std::istringstream parts(line);
    for (std::string field; std::getline(parts, field, ';');) fields.push_back(field);
    rows.push_back(fields);
  }
  return rows;
}

// The shown range's export is the archive's own export of that range, cut to the chosen
// columns, with each frame's earliest reception, on-board time and boot in front.
TEST(ChannelExport, IsTheArchivesExportOfTheRangeCutToTheChosenChannels) {
  MissionArchive archive;
  archive.Add("damaged.txt", WithValue(SystLineAt(1200), 7, "ZZZZ") + "\r\n");
  for (const NumberStyle& style : {Point, NumberStyle{","}}) {
    for (const auto& [kind, channels] : {std::pair{FrameKind::Syst, std::vector<int>{18, 7, 0, 30}},
                                         std::pair{FrameKind::Mems, std::vector<int>{22, 39}}}) {
      FrameQuery query;
      query.Kind = kind;
      query.FromTime = 1100;
      query.ToTime = 1000 + 60 * 25;
      std::ostringstream shown;
      std::ostringstream full;
      const ExportCounts counts = WriteChannelExport(*archive.store, query, channels, style, shown);
      WriteExport(*archive.store, query, ExportFormat::Csv, style, full);
      std::vector<StoredFrame> frames;
      archive.store->ForEachFrame(query, [&](const StoredFrame& f) { frames.push_back(f); });

      const auto got = Rows(shown.str());
      const auto whole = Rows(full.str());
      ASSERT_EQ(got.size(), whole.size());
      EXPECT_EQ(counts.Frames, whole.size() - 1);
      const int first = FirstChannelOf(kind);
      std::vector<std::size_t> columns{0};
      for (const int channel : channels) {
        if (channel != first && KindOfChannel(channel) == kind)
          columns.push_back(static_cast<std::size_t>(channel - first));
      }
      for (std::size_t row = 0; row < got.size(); ++row) {
        ASSERT_EQ(got[row].size(), columns.size() + 3) << row;
        auto utc = [](const std::optional<UtcNanos>& t) { return t ? FormatUtc(*t) : std::string(); };
        if (row == 0) {
          EXPECT_EQ(got[row][0], "Earliest Reception UTC");
          EXPECT_EQ(got[row][1], "On-board UTC");
          EXPECT_EQ(got[row][2], "Boot");
        } else {
          const StoredFrame& frame = frames[row - 1];
          EXPECT_EQ(got[row][0], utc(frame.FirstReception));
          EXPECT_EQ(got[row][1], utc(frame.OnBoard));
          EXPECT_EQ(got[row][2], std::to_string(frame.Boot));
        }
        for (std::size_t c = 0; c < columns.size(); ++c)
          EXPECT_EQ(got[row][c + 3], whole[row].at(columns[c]));
      }
    }
  }
}

}  // namespace
}  // namespace teska::testing
