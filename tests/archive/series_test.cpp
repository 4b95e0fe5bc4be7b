// SPDX-License-Identifier: GPL-3.0-or-later
// Channels over the whole mission as the store reads them: the series cache brought up to
// date after every kind of change; and an import's progress.
#include <gtest/gtest.h>

#include <functional>
#include <tuple>

#include "archive/open_archive.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

using Points = std::vector<std::tuple<FrameId, double, std::optional<double>, std::optional<UtcNanos>>>;

Points SeriesOf(ArchiveStore& store, FrameKind kind, int value) {
  Points points;
  store.ForEachPoint(kind, value, [&](const SeriesPoint& p) {
    points.emplace_back(p.Frame, p.MissionTime, p.Value, p.FirstReception);
  });
  return points;
}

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
      {"a pass after every frame", [](MissionArchive& a) { a.Add("late.txt", PassLog(60, 69)); }},
      {"a pass between earlier passes", [](MissionArchive& a) { a.Add("between.txt", PassLog(12, 15)); }},
      {"a pass before every frame", [](MissionArchive& a) { a.Add("early.txt", SystLineAt(100) + "\r\n"); }},
      {"another station's earlier receptions of a middle pass",
       [](MissionArchive& a) { a.Add("beta.txt", PassLog(20, 29, -30), "beta"); }},
      {"a log taken out",
       [](MissionArchive& a) {
         ASSERT_EQ(RemoveLogs(*a.store, {a.dir.File("pass1.txt"), "alpha"}).Logs.size(), 1u);
       }},
      {"a cut copy completed by a whole one",
       [](MissionArchive& a) {
         a.Add("cut.txt", FirstValues(SystLineAt(5000), 9) + "\r\n");
         a.Add("whole.txt", SystLineAt(5000) + "\r\n");
       }},
      {"a stored frame given a later mission time",
       [](MissionArchive& a) {
         Transaction write = a.store->BeginWrite();
         FrameQuery at;
         at.FromTime = 1060;
         at.ToTime = 1060;
         std::optional<StoredFrame> frame;
         a.store->ForEachFrame(at, [&](const StoredFrame& f) { frame = f; });
         ASSERT_TRUE(frame);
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

// Frames that share a mission time come by earliest reception, those without one last,
// whatever order they were filed in, whether read from every frame or from the kept copy.
TEST(SeriesCache, FramesOfOneMissionTimeComeByTheirFirstReception) {
  MissionArchive archive;
  // Three differing copies of one frame, each filed before the one it must follow; the first
  // filed loses its reception time, as a copy from a log without time stamps has none.
  const std::string line = MemsLineAt(5000);
  archive.Add("first.txt", StampOf(5000, 10) + "DATA " + line + "3\r\n");
  archive.Add("late.txt", StampOf(5000) + "DATA " + line + "7\r\n");
  archive.Add("early.txt", StampOf(5000, -30) + "DATA " + line + "\r\n", "beta");
  ExecuteSql(archive.Path(),
             "UPDATE frames SET first_reception = NULL WHERE id = (SELECT MIN(id) FROM frames WHERE time_key "
             "= 5000)");
  ForgetKeptCopies(archive.Path());
  std::vector<SeriesPoint> fromFrames;
  for (const bool kept : {false, true}) {
    SCOPED_TRACE(kept ? "from the kept copy" : "from every frame");
    std::vector<SeriesPoint> slot;
    archive.store->ForEachPoint(FrameKind::Mems, 5, [&](const SeriesPoint& p) {
      if (p.MissionTime == 5000) slot.push_back(p);
    });
    ASSERT_EQ(slot.size(), 3u);
    ASSERT_TRUE(slot[0].FirstReception && slot[1].FirstReception);
    EXPECT_LT(*slot[0].FirstReception, *slot[1].FirstReception);
    EXPECT_FALSE(slot[2].FirstReception);
    EXPECT_GT(slot[0].Frame, slot[1].Frame);
    EXPECT_GT(slot[1].Frame, slot[2].Frame);
    for (const SeriesPoint& p : slot) EXPECT_TRUE(p.Conflict);
    if (!kept) fromFrames = slot;
    for (std::size_t i = 0; i < slot.size() && i < fromFrames.size(); ++i) {
      EXPECT_EQ(slot[i].Frame, fromFrames[i].Frame);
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
  archive.Add("late.txt", PassLog(60, 61));
  const Points after = SeriesOf(*archive.store, FrameKind::Syst, 18);
  ASSERT_EQ(after.size(), 32u);
  EXPECT_EQ(std::get<2>(after.front()), std::get<2>(kept.front()));
  EXPECT_EQ(std::get<1>(after.back()), 1000 + 60 * 61);

  archive.Add("first.txt", StampOf(999, 5) + SystLineAt(999) + "\r\n");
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
  archive.Add("late.txt", PassLog(60, 69));
  EXPECT_EQ(SeriesOf(*archive.store, FrameKind::Mems, 5).size(), 40u);
  EXPECT_EQ(Scalar(archive.Path(), keptAt), before);
  ExecuteSql(archive.Path(), "DELETE FROM series_cache WHERE channel = -1");
  EXPECT_EQ(SeriesOf(*archive.store, FrameKind::Mems, 5).size(), 40u);
  EXPECT_GT(Scalar(archive.Path(), keptAt), before);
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
  const std::string grown = first + PassLog(41, 45);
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
