// SPDX-License-Identifier: GPL-3.0-or-later
// The mission window's model without a window, on a real archive read through a connection
// of its own as the window reads it: ticked channels and their units, the logs chosen, what
// is kept and when it is read again, a scatter, the UTC scale and the shown range's export.
#include "mission/mission_model.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "mission/column_readout.h"
#include "mission/mission_export.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

using namespace teska::mission;

const NumberStyle Point{"."};

// The model over an archive of three passes, reading through a connection of its own.
struct ModelFixture {
  LogId LogOf(const std::string& name) {
    return archive.store->FindLogsByPath(archive.dir.File(name)).at(0).Id;
  }

  MissionArchive archive;
  std::unique_ptr<ArchiveStore> reader = OpenStore(archive.Path(), OpenMode::Read);
  MissionModel model{[this] { return reader.get(); }};
};

// Reads what the model holds again, as the window does once the archive changed: off its
// thread, through a connection of the reading's own. Whether the model took it in.
bool Follow(ModelFixture& f) {
  Rereading reading = f.model.StartRereading();
  reading.Read(*OpenStore(f.archive.Path(), OpenMode::Read));
  EXPECT_FALSE(reading.Failure());
  return f.model.Adopt(std::move(reading));
}

PlotContent Shown(MissionModel& model) {
  auto content = model.Content();
  if (const ReadFailure* failure = std::get_if<ReadFailure>(&content)) {
    ADD_FAILURE() << "not read: " << failure->Message;
    return {};
  }
  return std::get<PlotContent>(content);
}

// The mission times a channel of the plot stands at.
std::vector<double> TimesOf(const PlacedChannel& channel) {
  return {channel.Frames->X.begin(), channel.Frames->X.end()};
}

TEST(MissionModel, TickingAChannelPlacesItOverTheWholeMission) {
  ModelFixture f;
  EXPECT_FALSE(f.model.Tick(18));
  const PlotContent content = Shown(f.model);
  ASSERT_EQ(content.Channels.size(), 1u);
  EXPECT_EQ(content.Channels[0].Channel, 18);
  EXPECT_EQ(content.Channels[0].Values.size(), 30u);
  EXPECT_EQ(TimesOf(content.Channels[0]).front(), 1000);
  EXPECT_EQ(TimesOf(content.Channels[0]).back(), 1000 + 60 * 49);
  EXPECT_EQ(f.model.PlacedFrameCount(FrameKind::Syst, trend::TimeScale::Mission), 30u);
  EXPECT_FALSE(f.model.PlacedFrameCount(FrameKind::Mems, trend::TimeScale::Mission));
  f.model.Untick(18);
  EXPECT_TRUE(Shown(f.model).Channels.empty());
  EXPECT_TRUE(f.model.HeldChannels().empty());
}

TEST(MissionModel, ChoosingLogsChangesTheFramesPlaced) {
  ModelFixture f;
  ASSERT_FALSE(f.model.Tick(18));
  const LogId pass1 = f.LogOf("pass1.txt");
  EXPECT_TRUE(f.model.ChooseLogs({pass1}, 3));
  EXPECT_EQ(f.model.ChosenLogs(), std::vector<LogId>{pass1});
  std::vector<double> times = TimesOf(Shown(f.model).Channels.at(0));
  ASSERT_EQ(times.size(), 10u);
  EXPECT_EQ(times.front(), 1000 + 60 * 20);
  EXPECT_FALSE(f.model.ChooseLogs({pass1}, 3));

  const LogId pass2 = f.LogOf("pass2.txt");
  EXPECT_TRUE(f.model.ChooseLogs({pass2, pass1}, 3));
  EXPECT_EQ(f.model.ChosenLogs(), (std::vector<LogId>{std::min(pass1, pass2), std::max(pass1, pass2)}));
  EXPECT_EQ(TimesOf(Shown(f.model).Channels.at(0)).size(), 20u);
  // Every log chosen is the whole mission, as none chosen is.
  EXPECT_TRUE(f.model.ChooseLogs({f.LogOf("pass0.txt"), pass1, pass2}, 3));
  EXPECT_TRUE(f.model.ChosenLogs().empty());
  EXPECT_EQ(TimesOf(Shown(f.model).Channels.at(0)).size(), 30u);
}

// What was read is kept: drawn again it is the same values, not a new reading, even when the
// archive changed meanwhile; following the archive reads it again.
TEST(MissionModel, AChannelReadOnceIsKeptUntilTheArchiveIsFollowed) {
  ModelFixture f;
  ASSERT_FALSE(f.model.Tick(18));
  const PlacedChannel first = Shown(f.model).Channels.at(0);
  f.archive.Add("late.txt", PassLog(60, 69, 7200));
  const PlacedChannel again = Shown(f.model).Channels.at(0);
  EXPECT_EQ(again.ValuesOwner, first.ValuesOwner);
  EXPECT_EQ(again.Frames, first.Frames);
  EXPECT_EQ(again.Values.size(), 30u);

  EXPECT_TRUE(Follow(f));
  const PlacedChannel followed = Shown(f.model).Channels.at(0);
  EXPECT_NE(followed.ValuesOwner, first.ValuesOwner);
  EXPECT_EQ(followed.Values.size(), 40u);
  // The late pass's clock starts a boot of its own, laid after the first.
  EXPECT_EQ(TimesOfPlacedFrame(*followed.Frames, 39).MissionTime, 1000 + 60 * 69);
  EXPECT_EQ(TimesOfPlacedFrame(*followed.Frames, 39).Boot, 2);
}

// The chosen logs may have grown: following the archive places their new frames too.
TEST(MissionModel, FollowingTheArchiveTakesInFramesAChosenLogGained) {
  ModelFixture f;
  ASSERT_FALSE(f.model.Tick(18));
  ASSERT_TRUE(f.model.ChooseLogs({f.LogOf("pass1.txt")}, 3));
  ASSERT_EQ(TimesOf(Shown(f.model).Channels.at(0)).size(), 10u);
  const std::string grown = ReadBytes(f.archive.dir.File("pass1.txt")) + PassLog(30, 31, 3700);
  f.archive.Add("pass1.txt", grown);
  EXPECT_EQ(TimesOf(Shown(f.model).Channels.at(0)).size(), 10u);
  EXPECT_TRUE(Follow(f));
  EXPECT_EQ(TimesOf(Shown(f.model).Channels.at(0)).size(), 12u);
}

// The reading runs beside the model: until it is taken in, the model shows what it had, its
// placed frames included, which the reading has made for the plot ready to draw.
TEST(MissionModel, ShowsWhatItHadUntilTheRereadingIsTakenIn) {
  ModelFixture f;
  ASSERT_FALSE(f.model.Tick(18));
  ASSERT_FALSE(f.model.Tick(23));
  const PlotContent before = Shown(f.model);
  f.archive.Add("late.txt", PassLog(60, 69, 7200));
  Rereading reading = f.model.StartRereading();
  reading.Read(*OpenStore(f.archive.Path(), OpenMode::Read));
  const PlotContent meanwhile = Shown(f.model);
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(meanwhile.Channels[i].Frames, before.Channels[i].Frames);
  ASSERT_TRUE(f.model.Adopt(std::move(reading)));
  EXPECT_EQ(f.model.PlacedFrameCount(FrameKind::Syst, trend::TimeScale::Mission), 40u);
  EXPECT_EQ(f.model.PlacedFrameCount(FrameKind::Mems, trend::TimeScale::Mission), 40u);
  const PlotContent after = Shown(f.model);
  EXPECT_EQ(after.Channels[0].Values.size(), 40u);
  EXPECT_EQ(after.Channels[1].Values.size(), 40u);
}

// A channel ticked or logs chosen while a reading ran: what it read was taken for what the
// model held before, and is left; a reading taken anew is taken in.
TEST(MissionModel, LeavesARereadingTakenBeforeWhatItHoldsChanged) {
  ModelFixture f;
  ASSERT_FALSE(f.model.Tick(18));
  f.archive.Add("late.txt", PassLog(60, 69, 7200));
  for (const auto& change : std::vector<std::function<void()>>{
           [&] { ASSERT_FALSE(f.model.Tick(20)); }, [&] { f.model.Untick(20); },
           [&] { ASSERT_TRUE(f.model.ChooseLogs({f.LogOf("pass0.txt")}, 4)); }}) {
    Rereading reading = f.model.StartRereading();
    change();
    reading.Read(*OpenStore(f.archive.Path(), OpenMode::Read));
    EXPECT_FALSE(f.model.Adopt(std::move(reading)));
  }
  EXPECT_EQ(TimesOf(Shown(f.model).Channels.at(0)).size(), 10u);  // pass0's frames
  EXPECT_TRUE(Follow(f));
  EXPECT_EQ(f.model.HeldChannels(), std::vector<int>{18});
  EXPECT_EQ(TimesOf(Shown(f.model).Channels.at(0)).size(), 10u);
  f.model.ChooseLogs({}, 4);
  EXPECT_EQ(TimesOf(Shown(f.model).Channels.at(0)).size(), 40u);
}

TEST(MissionModel, AThirdUnitIsRefusedNamingTheTwoShown) {
  ModelFixture f;
  EXPECT_FALSE(f.model.Tick(18));                              // V
  EXPECT_FALSE(f.model.Tick(20));                              // mA
  EXPECT_FALSE(f.model.Tick(29));                              // V, of the other kind
  const std::optional<TickRefusal> refused = f.model.Tick(7);  // C
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->UnitsShown, (std::vector<std::string>{"V", "mA"}));
  EXPECT_EQ(f.model.Ticked(), (std::vector<int>{18, 20, 29}));
  EXPECT_EQ(f.model.HeldChannels(), (std::vector<int>{18, 20, 29}));
  f.model.Untick(20);
  EXPECT_FALSE(f.model.Tick(7));
  EXPECT_EQ(f.model.Ticked(), (std::vector<int>{18, 29, 7}));
}

TEST(MissionModel, WithoutAnArchiveNothingIsReadAndItSaysSo) {
  MissionModel model{[] { return static_cast<ArchiveStore*>(nullptr); }};
  const std::optional<TickRefusal> refused = model.Tick(18);
  ASSERT_TRUE(refused);
  EXPECT_TRUE(refused->UnitsShown.empty());
  EXPECT_TRUE(refused->Failure.NoArchive);
  EXPECT_TRUE(model.Ticked().empty());
  model.SetKind(PlotKind::Scatter);
  EXPECT_TRUE(std::holds_alternative<ReadFailure>(model.Content()));
  const auto exported = model.ExportShownRange("/nowhere/shown.csv", std::nullopt, Point);
  EXPECT_EQ(std::get<std::string>(exported), "No archive is open.");
}

// Channels that are neither ticked nor drawn against each other are let go.
TEST(MissionModel, AScatterReadsItsChannelsAndLetsGoOfWhatIsNoLongerShown) {
  ModelFixture f;
  ASSERT_FALSE(f.model.Tick(22));
  f.model.SetScatterChannels(18, 20);
  EXPECT_EQ(f.model.HeldChannels(), std::vector<int>{22});
  f.model.SetKind(PlotKind::Scatter);
  const PlotContent scatter = Shown(f.model);
  EXPECT_EQ(scatter.Kind, PlotKind::Scatter);
  ASSERT_EQ(scatter.Channels.size(), 2u);
  EXPECT_EQ(scatter.Channels[0].Channel, 18);
  EXPECT_EQ(scatter.Channels[1].Channel, 20);
  EXPECT_EQ(scatter.Channels[0].Frames, scatter.Channels[1].Frames);
  EXPECT_EQ(scatter.Channels[1].Values.size(), 30u);
  EXPECT_EQ(f.model.HeldChannels(), (std::vector<int>{18, 20, 22}));
  f.model.SetScatterChannels(18, 19);
  EXPECT_EQ(f.model.HeldChannels(), (std::vector<int>{18, 22}));
  f.model.SetKind(PlotKind::Trend);
  EXPECT_EQ(f.model.HeldChannels(), std::vector<int>{22});
  EXPECT_EQ(f.model.ShownChannels(), std::vector<int>{22});
}

TEST(MissionModel, OnTheUtcScaleFramesWithoutAReceptionTimeHaveNoPlace) {
  ModelFixture f;
  f.archive.Add("unstamped.txt", SystLineAt(9000) + "\r\n" + SystLineAt(9060) + "\r\n");
  ASSERT_FALSE(f.model.Tick(18));
  EXPECT_EQ(Shown(f.model).Channels.at(0).Values.size(), 32u);
  f.model.SetScale(trend::TimeScale::Utc);
  const PlotContent utc = Shown(f.model);
  EXPECT_EQ(utc.Scale, trend::TimeScale::Utc);
  EXPECT_EQ(utc.Channels.at(0).Values.size(), 30u);
  EXPECT_NEAR(TimesOf(utc.Channels.at(0)).front(), 1'797'152'400.25, 1e-3);  // 2026-12-13 09:00:00.25 UTC
  EXPECT_EQ(f.model.PlacedFrameCount(FrameKind::Syst, trend::TimeScale::Utc), 30u);
  EXPECT_EQ(f.model.PlacedFrameCount(FrameKind::Syst, trend::TimeScale::Mission), 32u);
}

// The channel export of one kind over a range, as the archive's own writer makes it.
std::string ChannelExport(ArchiveStore& store, FrameKind kind, std::vector<int> channels,
                          std::optional<double> from, std::optional<double> to) {
  FrameQuery query;
  query.Kind = kind;
  query.FromTime = from;
  query.ToTime = to;
  std::ostringstream text;
  WriteChannelExport(store, query, channels, Point, text);
  return text.str();
}

TEST(MissionModel, TheShownRangeIsExportedOneFilePerKind) {
  ModelFixture f;
  ASSERT_FALSE(f.model.Tick(18));
  ASSERT_FALSE(f.model.Tick(28));
  const trend::Span view{1000 + 60 * 5, 1000 + 60 * 25};
  const auto written = f.model.ExportShownRange(f.archive.dir.File("shown.csv"), view, Point);
  ASSERT_EQ(
      std::get<std::vector<std::string>>(written),
      (std::vector<std::string>{f.archive.dir.File("shown_syst.csv"), f.archive.dir.File("shown_mems.csv")}));
  EXPECT_EQ(ReadBytes(f.archive.dir.File("shown_syst.csv")),
            ChannelExport(*f.reader, FrameKind::Syst, {18}, view.Left, view.Right));
  EXPECT_EQ(ReadBytes(f.archive.dir.File("shown_mems.csv")),
            ChannelExport(*f.reader, FrameKind::Mems, {28}, view.Left, view.Right));

  // One kind shown: the file named; no view (a scatter's): every frame.
  f.model.Untick(28);
  const auto whole = f.model.ExportShownRange(f.archive.dir.File("whole.csv"), std::nullopt, Point);
  ASSERT_EQ(std::get<std::vector<std::string>>(whole),
            std::vector<std::string>{f.archive.dir.File("whole.csv")});
  EXPECT_EQ(ReadBytes(f.archive.dir.File("whole.csv")),
            ChannelExport(*f.reader, FrameKind::Syst, {18}, std::nullopt, std::nullopt));

  f.model.Untick(18);
  EXPECT_EQ(std::get<std::string>(f.model.ExportShownRange(f.archive.dir.File("none.csv"), view, Point)),
            "Tick a channel first: the export holds the ticked channels.");
  // A folder that cannot be written is told, with the file's name.
  ASSERT_FALSE(f.model.Tick(18));
  const auto refused = f.model.ExportShownRange(f.archive.dir.File("gone/shown.csv"), view, Point);
  EXPECT_NE(std::get<std::string>(refused).find(f.archive.dir.File("gone/shown.csv")), std::string::npos);
}

struct NamedPath {
  const char* Name;
  const char* Path;
  FrameKind Kind;
  const char* Expected;
};

class PathForKindCase : public ::testing::TestWithParam<NamedPath> {};

TEST_P(PathForKindCase, PutsTheKindBeforeTheExtension) {
  EXPECT_EQ(PathForKind(GetParam().Path, GetParam().Kind), GetParam().Expected);
}

INSTANTIATE_TEST_SUITE_P(
    MissionModel, PathForKindCase,
    ::testing::Values(
        NamedPath{"AFileInAFolder", "/data/mission.csv", FrameKind::Syst, "/data/mission_syst.csv"},
        NamedPath{"MemsFrames", "/data/mission.csv", FrameKind::Mems, "/data/mission_mems.csv"},
        NamedPath{"ANameWithoutExtension", "/data/mission", FrameKind::Syst, "/data/mission_syst"},
        NamedPath{"TheLastExtensionOnly", "/data/m.tar.gz", FrameKind::Syst, "/data/m.tar_syst.gz"},
        NamedPath{"ADottedFolder", "/data.d/mission", FrameKind::Mems, "/data.d/mission_mems"},
        NamedPath{"TheRootFolder", "/mission.csv", FrameKind::Syst, "/mission_syst.csv"},
        NamedPath{"ARelativeName", "mission.csv", FrameKind::Syst, "./mission_syst.csv"}),
    [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace teska::testing
