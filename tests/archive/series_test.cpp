// SPDX-License-Identifier: GPL-3.0-or-later
// Channels over the whole mission: the series cache brought up to date after every kind
// of change, frames limited to chosen logs, a trend's channels read together, the shown
// range's export, and an import's progress.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>
#include <tuple>

#include "archive/archive_export.h"
#include "archive/mission_series.h"
#include "archive/open_archive.h"
#include "archive_fixture.h"

namespace teska::testing {
namespace {

const NumberStyle Point{"."};

using Points = std::vector<std::tuple<FrameId, double, std::optional<double>, std::optional<UtcNanos>>>;

Points SeriesOf(ArchiveStore& store, FrameKind kind, int value) {
  Points points;
  store.ForEachPoint(kind, value, [&](const SeriesPoint& p) {
    points.emplace_back(p.Frame, p.MissionTime, p.Value, p.FirstReception);
  });
  return points;
}

// An archive of three passes an hour apart, each of ten SYST and ten MEMS frames.
struct MissionArchive {
  MissionArchive() {
    for (int pass = 0; pass < 3; ++pass)
      Add("pass" + std::to_string(pass) + ".txt", PassLog(20 * pass, 20 * pass + 9, 3600 * pass));
  }

  std::string Add(const std::string& name, const std::string& bytes, const std::string& station = "alpha") {
    WriteBytes(dir.File(name), bytes);
    Import(*store, dir.File(name), station);
    return dir.File(name);
  }

  const std::string& Path() const { return path; }

  TempDir dir;
  std::string path = NewArchive(dir);
  std::unique_ptr<ArchiveStore> store = OpenStore(Path());
};

// A file archive's kept copies of its series are dropped, so that the next reading reads
// every frame; a server's archive keeps none.
void ForgetKeptCopies(const std::string& archive) {
  if (!OnServer(archive)) ExecuteSql(archive, "DELETE FROM series_cache");
}

struct Change {
  const char* Name;
  std::function<void(MissionArchive&)> Apply;
};

const std::vector<Change>& Changes() {
  static const std::vector<Change> changes{
      {"a pass after every frame", [](MissionArchive& a) { a.Add("late.txt", PassLog(60, 69, 7200)); }},
      {"a pass between earlier passes",
       [](MissionArchive& a) { a.Add("between.txt", PassLog(12, 15, 1800)); }},
      {"a pass before every frame",
       [](MissionArchive& a) {
         a.Add("early.txt",
               "SYST 100 2 14 60 1 1A40 01F4 1980 0200 1900 0000 1880 0000 1800 0000 FF00 "
               "0000 0 0C00 0800 0100\r\n");
       }},
      {"another station's earlier receptions of a middle pass",
       [](MissionArchive& a) { a.Add("beta.txt", PassLog(20, 29, 3000), "beta"); }},
      {"a log taken out",
       [](MissionArchive& a) { ASSERT_TRUE(RemoveLog(*a.store, a.dir.File("pass1.txt"), {})); }},
      {"a cut copy completed by a whole one",
       [](MissionArchive& a) {
         a.Add("cut.txt", "SYST 5000 2 14 60 1 1A40 01F4 1980 0200\r\n");
         a.Add("whole.txt",
               "SYST 5000 2 14 60 1 1A40 01F4 1980 0200 1900 0000 1880 0000 1800 0000 FF00 0000 0 0C00 "
               "0800 0100\r\n");
       }},
      {"a stored frame given a later mission time",
       [](MissionArchive& a) {
         Transaction write = a.store->BeginWrite();
         std::optional<StoredFrame> frame = a.store->Frame(a.store->FramesAt(FrameKind::Syst, 1060).at(0).Id);
         frame->Record.Value[0] = 9999;
         a.store->UpdateFrame(*frame);
         write.Commit();
       }},
      {"frames without a mission time", [](MissionArchive& a) { a.Add("untimed.txt", "SYST\r\nMEMS\r\n"); }},
      {"values decoded again",
       [](MissionArchive& a) {
         // Values a decoder got wrong are in the kept copy when the decoder is mended.
         ExecuteSql(a.Path(), "UPDATE frames SET v18 = 99, v5 = 99 WHERE time_key > 2000");
         ForgetKeptCopies(a.Path());
         SeriesOf(*a.store, FrameKind::Syst, 18);
         SeriesOf(*a.store, FrameKind::Mems, 5);
         RedecodeFrames(*a.store, nullptr);
       }},
  };
  return changes;
}

// A reading of a kept copy brought up to date gives exactly what a reading of every frame
// gives, whatever the change, for either kind, in the writing store and in a reader.
TEST(SeriesCache, AReadingAfterAChangeEqualsAReadingOfEveryFrame) {
  for (const Change& change : Changes()) {
    SCOPED_TRACE(change.Name);
    MissionArchive archive;
    const auto reader = OpenStore(archive.Path(), OpenMode::Read);
    for (const auto& [kind, value] : {std::pair{FrameKind::Syst, 18}, std::pair{FrameKind::Mems, 5}}) {
      EXPECT_FALSE(SeriesOf(*archive.store, kind, value).empty());
    }
    change.Apply(archive);
    for (const auto& [kind, value] : {std::pair{FrameKind::Syst, 18}, std::pair{FrameKind::Mems, 5}}) {
      const Points brought = SeriesOf(*archive.store, kind, value);
      const Points again = SeriesOf(*archive.store, kind, value);
      const Points read = SeriesOf(*reader, kind, value);
      ForgetKeptCopies(archive.Path());
      const Points whole = SeriesOf(*archive.store, kind, value);
      EXPECT_EQ(brought, whole);
      EXPECT_EQ(again, whole);
      EXPECT_EQ(read, whole);
    }
  }
}

// The kept copy is trusted before the lowest change: a value altered behind the store's
// back there still reads as kept until a change at or before it is read again.
TEST(SeriesCache, ReadsOnlyTheFramesFromTheLowestChangeOn) {
  MissionArchive archive;
  if (OnServer(archive.Path())) GTEST_SKIP() << "a server's archive keeps no copy of a series";
  const Points kept = SeriesOf(*archive.store, FrameKind::Syst, 18);
  ASSERT_EQ(kept.size(), 30u);
  ExecuteSql(archive.Path(), "UPDATE frames SET v18 = 1234 WHERE kind = 0 AND time_key = 1000");
  archive.Add("late.txt", PassLog(60, 61, 7200));
  const Points after = SeriesOf(*archive.store, FrameKind::Syst, 18);
  ASSERT_EQ(after.size(), 32u);
  EXPECT_EQ(std::get<2>(after.front()), std::get<2>(kept.front()));
  EXPECT_EQ(std::get<1>(after.back()), 1000 + 60 * 61);

  archive.Add("first.txt",
              "SYST 999 2 14 60 1 1A40 01F4 1980 0200 1900 0000 1880 0000 1800 0000 FF00 0000 0 "
              "0C00 0800 0100\r\n");
  const Points reread = SeriesOf(*archive.store, FrameKind::Syst, 18);
  ASSERT_EQ(reread.size(), 33u);
  EXPECT_EQ(std::get<2>(reread[1]), 1234);
}

// A program that changes frames without noting what it changed (an older version) leaves
// the next reading to read every frame again.
TEST(SeriesCache, AChangeWithoutANoteMakesTheNextReadingReadEveryFrame) {
  MissionArchive archive;
  if (OnServer(archive.Path())) GTEST_SKIP() << "a server's archive keeps no copy of a series";
  SeriesOf(*archive.store, FrameKind::Syst, 18);
  ExecuteSql(archive.Path(),
             "UPDATE frames SET v18 = 1234 WHERE kind = 0 AND time_key = 1000; "
             "UPDATE series_generation SET generation = generation + 1 WHERE kind = 0");
  EXPECT_EQ(std::get<2>(SeriesOf(*archive.store, FrameKind::Syst, 18).front()), 1234);
}

// Readings after a small pass read its frames alone and keep no new copy; a reading
// without any copy keeps one.
TEST(SeriesCache, ASmallTailIsReadWithoutRewritingTheCopy) {
  MissionArchive archive;
  if (OnServer(archive.Path())) GTEST_SKIP() << "a server's archive keeps no copy of a series";
  SeriesOf(*archive.store, FrameKind::Mems, 5);
  const std::string keptAt = "SELECT generation FROM series_cache WHERE kind = 1 AND channel = -1";
  const std::int64_t before = Scalar(archive.Path(), keptAt);
  archive.Add("late.txt", PassLog(60, 69, 7200));
  EXPECT_EQ(SeriesOf(*archive.store, FrameKind::Mems, 5).size(), 40u);
  EXPECT_EQ(Scalar(archive.Path(), keptAt), before);
  ExecuteSql(archive.Path(), "DELETE FROM series_cache WHERE channel = -1");
  EXPECT_EQ(SeriesOf(*archive.store, FrameKind::Mems, 5).size(), 40u);
  EXPECT_GT(Scalar(archive.Path(), keptAt), before);
}

// An archive file of the first schema, whose cache rows had no row ids: a reader reads its
// channels from the frames, leaving its old copies aside (here copies that claim the series
// is empty); a writer brings it up to date, and the copies are kept anew.
TEST(SeriesCache, AnArchiveOfTheFirstSchemaIsReadAndBroughtUpToDate) {
  MissionArchive archive;
  if (OnServer(archive.Path())) GTEST_SKIP() << "a server's archive keeps no copy of a series";
  const Points expected = SeriesOf(*archive.store, FrameKind::Mems, 5);
  ASSERT_EQ(expected.size(), 30u);
  archive.store.reset();
  ExecuteSql(
      archive.Path(),
      "DROP TABLE series_cache; "
      "CREATE TABLE series_cache(kind INTEGER NOT NULL, channel INTEGER NOT NULL, "
      "generation INTEGER NOT NULL, points BLOB NOT NULL, PRIMARY KEY(kind, channel)) WITHOUT ROWID; "
      "INSERT INTO series_cache SELECT 1, -1, generation, X'46' FROM series_generation WHERE kind = 1; "
      "INSERT INTO series_cache SELECT 1, 5, generation, X'56' FROM series_generation WHERE kind = 1; "
      "PRAGMA user_version = 1");

  EXPECT_EQ(SeriesOf(*OpenStore(archive.Path(), OpenMode::Read), FrameKind::Mems, 5), expected);
  EXPECT_EQ(Scalar(archive.Path(), "PRAGMA user_version"), 1);

  archive.store = OpenStore(archive.Path(), OpenMode::Write);
  EXPECT_EQ(Scalar(archive.Path(), "PRAGMA user_version"), FileSchemaVersion);
  EXPECT_EQ(SeriesOf(*archive.store, FrameKind::Mems, 5), expected);
  EXPECT_EQ(Scalar(archive.Path(), "SELECT COUNT(*) FROM series_cache WHERE kind = 1 AND channel IN (-1, 5)"),
            2);
  EXPECT_EQ(SeriesOf(*archive.store, FrameKind::Mems, 5), expected);
  EXPECT_EQ(SeriesOf(*OpenStore(archive.Path(), OpenMode::Read), FrameKind::Mems, 5), expected);
}

std::vector<FrameId> Ids(ArchiveStore& store, FrameQuery query) {
  std::vector<FrameId> ids;
  store.ForEachFrame(query, [&](const StoredFrame& frame) { ids.push_back(frame.Id); });
  return ids;
}

LogId LogOf(ArchiveStore& store, const std::string& path) {
  return store.FindLogsByPathAnyStation(path).at(0).Id;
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
    return archive.store->Frame(a)->MissionTime() < archive.store->Frame(b)->MissionTime();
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
// columns, with each frame's earliest reception in front.
TEST(ChannelExport, IsTheArchivesExportOfTheRangeCutToTheChosenChannels) {
  MissionArchive archive;
  archive.Add("damaged.txt",
              "SYST 1200 2 14 60 1 1A40 01F4 ZZZZ 0200 1900 0000 1880 0000 1800 0000 FF00 0000 0 "
              "0C00 0800 0100\r\n");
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
      std::vector<std::optional<UtcNanos>> receptions;
      archive.store->ForEachFrame(query,
                                  [&](const StoredFrame& f) { receptions.push_back(f.FirstReception); });

      const auto got = Rows(shown.str());
      const auto whole = Rows(full.str());
      ASSERT_EQ(got.size(), whole.size());
      EXPECT_EQ(counts.Frames, whole.size() - 1);
      const int first = kind == FrameKind::Syst ? 0 : FirstMemsChannel;
      std::vector<std::size_t> columns{0};
      for (const int channel : channels) {
        if (channel != first && KindOfChannel(channel) == kind)
          columns.push_back(static_cast<std::size_t>(channel - first));
      }
      for (std::size_t row = 0; row < got.size(); ++row) {
        ASSERT_EQ(got[row].size(), columns.size() + 1) << row;
        EXPECT_EQ(got[row][0], row == 0 ? "Earliest Reception UTC"
                                        : (receptions[row - 1] ? FormatUtc(*receptions[row - 1]) : ""));
        for (std::size_t c = 0; c < columns.size(); ++c)
          EXPECT_EQ(got[row][c + 1], whole[row].at(columns[c]));
      }
    }
  }
}

TEST(ImportProgress, CountsBothReadingsOfTheLog) {
  TempDir dir;
  const auto store = OpenStore(NewArchive(dir));
  const std::string log = dir.File("pass.txt");
  const std::string first = PassLog(0, 40);
  WriteBytes(log, first);
  ImportProgress progress;
  ImportOptions options;
  options.Station = "alpha";
  options.Progress = &progress;
  ASSERT_TRUE(ImportLog(*store, log, options).Result);
  EXPECT_EQ(progress.Total.load(), 2 * first.size());
  EXPECT_EQ(progress.Done.load(), progress.Total.load());

  // A grown log is hashed whole, then read from where its last import ended.
  const std::string grown = first + PassLog(41, 45, 100);
  WriteBytes(log, grown);
  ImportProgress again;
  options.Progress = &again;
  ASSERT_TRUE(ImportLog(*store, log, options).Result->Resumed);
  EXPECT_EQ(again.Total.load(), grown.size() + (grown.size() - first.size()));
  EXPECT_EQ(again.Done.load(), again.Total.load());
}

TEST(OpenArchiveStore, OpensAFileAndNamesItByItsFileName) {
  TempDir dir;
  EXPECT_TRUE(OpenArchiveStore(dir.File("m.teska"), OpenMode::Create, {}));
  EXPECT_EQ(FailureCode([&] { OpenArchiveStore(dir.File("none.teska"), OpenMode::Write, {}); }),
            ArchiveError::CannotOpen);
  EXPECT_EQ(ArchiveShortName("/data/mission.teska"), "mission.teska");
  EXPECT_EQ(ArchiveShortName("mission.teska"), "mission.teska");
}

}  // namespace
}  // namespace teska::testing
