// SPDX-License-Identifier: GPL-3.0-or-later
// The mission-time axis through reboots: each boot a stretch of its own, in the boots'
// order, never near enough to the next one for a line to join them; places read back as a
// boot and a mission time; each stretch ticked by its own mission time. And the frames
// that conflict: found at their columns, and told.
#include "mission/boot_segments.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "mission/conflict_marks.h"
#include "present/trend/decimation.h"

namespace teska::mission {
namespace {

constexpr UtcNanos Second = 1'000'000'000;

// Frames of boot whose T0 is t0 (none: a boot without time), one at each mission time.
void AddBoot(Timeline& timeline, archive::BootId boot, std::optional<UtcNanos> t0, std::vector<double> times,
             std::uint8_t marks = 0) {
  for (const double time : times) {
    timeline.Frame.push_back(static_cast<FrameId>(timeline.Size() + 1));
    timeline.Boot.push_back(boot);
    timeline.MissionTime.push_back(time);
    timeline.Reception.push_back(t0 ? *t0 + static_cast<UtcNanos>(time) * Second : NoReceptionTime);
    timeline.Marks.push_back(marks);
  }
  if (t0) {
    timeline.T0.emplace_back(boot, *t0);
    std::sort(timeline.T0.begin(), timeline.T0.end());
  }
}

std::vector<double> Every(double from, double step, int count) {
  std::vector<double> times;
  for (int i = 0; i < count; ++i) times.push_back(from + step * i);
  return times;
}

TEST(BootSegments, OneBootStandsAtItsMissionTime) {
  Timeline timeline;
  AddBoot(timeline, 1, 1000 * Second, Every(1000, 60, 10));
  const ShownTimeline shown[] = {{&timeline, {}}};
  const BootLayout layout = LayOutBoots(shown, 600);
  ASSERT_EQ(layout.Segments.size(), 1u);
  EXPECT_FALSE(layout.Split());
  EXPECT_EQ(PlacesOn(layout, timeline), timeline.MissionTime);
}

// Boot 2 restarts at mission time 0: its frames come after boot 1's, a gap further on, and
// no line joins the two however the plot is zoomed.
TEST(BootSegments, EachBootIsAStretchOfItsOwnNeverJoinedToTheNext) {
  Timeline timeline;
  AddBoot(timeline, 1, 1000 * Second, Every(1000, 60, 10));
  AddBoot(timeline, 2, 90000 * Second, Every(0, 60, 10));
  const ShownTimeline shown[] = {{&timeline, {}}};
  const double joinGap = trend::GapSpacing(trend::TypicalSpacing(timeline.MissionTime));
  const BootLayout layout = LayOutBoots(shown, joinGap);
  ASSERT_TRUE(layout.Split());
  ASSERT_EQ(layout.Segments.size(), 2u);
  EXPECT_EQ(layout.Segments[0].Boot, 1);
  EXPECT_EQ(layout.Segments[0].Offset, 0.0);
  EXPECT_EQ(layout.Segments[0].Last, 1540.0);
  EXPECT_EQ(layout.Segments[1].Boot, 2);
  EXPECT_GE(layout.Segments[1].First - layout.Segments[0].Last, 2 * joinGap);

  const std::vector<double> places = PlacesOn(layout, timeline);
  EXPECT_TRUE(std::is_sorted(places.begin(), places.end()));
  for (std::size_t i = 0; i < places.size(); ++i) {
    EXPECT_EQ(MissionPlaceAt(layout, places[i]), (MissionPlace{timeline.Boot[i], timeline.MissionTime[i]}));
  }
  // The whole, and a view about the gap: one line per boot.
  const std::vector<double> values(places.size(), 1.0);
  for (const auto& [left, right] :
       {std::pair{places.front(), places.back()}, std::pair{1400.0, places[12]}}) {
    int starts = 0;
    for (const trend::Column& c : trend::Decimate(places, values, left, right, 800, joinGap))
      starts += c.JoinsPrevious ? 0 : 1;
    EXPECT_EQ(starts, 2) << left << " to " << right;
  }
}

// The boots' order is their T0's, boots without one last, whichever kind holds them; every
// kind's frames of a boot stand on the same stretch.
TEST(BootSegments, BothKindsShareOneLayoutInTheBootsOrder) {
  Timeline syst;
  AddBoot(syst, 4, 1000 * Second, Every(1000, 60, 5));
  AddBoot(syst, 7, std::nullopt, Every(100, 60, 5));
  Timeline mems;
  AddBoot(mems, 3, 500 * Second, Every(20, 60, 5));
  AddBoot(mems, 4, 1000 * Second, Every(1020, 60, 5));
  const ShownTimeline shown[] = {{&syst, {}}, {&mems, {}}};
  const BootLayout layout = LayOutBoots(shown, 600);
  std::vector<archive::BootId> order;
  for (const BootSegment& segment : layout.Segments) order.push_back(segment.Boot);
  EXPECT_EQ(order, (std::vector<archive::BootId>{3, 4, 7}));
  const std::vector<double> systPlaces = PlacesOn(layout, syst);
  const std::vector<double> memsPlaces = PlacesOn(layout, mems);
  EXPECT_EQ(memsPlaces[5] - systPlaces[0], 20.0);  // boot 4's first frames of both kinds
  EXPECT_TRUE(std::is_sorted(memsPlaces.begin(), memsPlaces.end()));
  EXPECT_GT(systPlaces[5], systPlaces[4] + 1200);  // boot 7 after boot 4, a gap apart
}

// Frames not shown make no stretch: a boot none of whose frames are shown has none.
TEST(BootSegments, OnlyTheFramesShownAreLaidOut) {
  Timeline timeline;
  AddBoot(timeline, 1, 1000 * Second, Every(1000, 60, 4));
  AddBoot(timeline, 2, 90000 * Second, Every(0, 60, 4));
  AddBoot(timeline, 3, 190000 * Second, Every(0, 60, 4));
  const std::vector<std::uint8_t> keep{0, 1, 1, 0, 0, 0, 0, 0, 1, 1, 1, 1};
  const ShownTimeline shown[] = {{&timeline, keep}};
  const BootLayout layout = LayOutBoots(shown, 600);
  ASSERT_EQ(layout.Segments.size(), 2u);
  EXPECT_EQ(layout.Segments[0].First, 1060.0);
  EXPECT_EQ(layout.Segments[0].Last, 1120.0);
  EXPECT_EQ(layout.Segments[1].Boot, 3);
  EXPECT_EQ(layout.SegmentOf(2), nullptr);
}

// Each stretch is ticked by its own mission time: a later boot starts again at 0 d.
TEST(BootSegments, EachStretchIsTickedByItsOwnMissionTime) {
  Timeline timeline;
  AddBoot(timeline, 1, 1000 * Second, Every(0, 3600, 73));
  AddBoot(timeline, 2, 900000 * Second, Every(0, 3600, 73));
  const ShownTimeline shown[] = {{&timeline, {}}};
  const BootLayout layout = LayOutBoots(shown, 36000);
  const double left = -1000;
  const double right = layout.Segments[1].Last + 1000;
  std::vector<std::string> labels;
  for (const trend::TimeTick& tick : SegmentTicks(layout, left, right, 10)) {
    labels.push_back(tick.Label);
    const std::optional<MissionPlace> place = MissionPlaceAt(layout, tick.At);
    ASSERT_TRUE(place);
    EXPECT_EQ(std::fmod(place->MissionTime, 86400), 0.0) << tick.Label;
  }
  EXPECT_EQ(labels, (std::vector<std::string>{"0 d", "1 d", "2 d", "3 d", "0 d", "1 d", "2 d", "3 d"}));
  EXPECT_TRUE(SegmentTicks(layout, 5, 5, 8).empty());
}

TEST(ConflictMarks, TheConflictingFramesAreFoundAtTheirColumns) {
  Timeline timeline;
  AddBoot(timeline, 1, 1000 * Second, {10, 20, 20, 30, 40, 40});
  timeline.Marks[1] = timeline.Marks[2] = ConflictMark;
  timeline.Marks[4] = timeline.Marks[5] = ConflictMark | archive::MarkAhead;
  // Placed without the frame at 30, as a choice of logs leaves it out.
  trend::Placement place;
  place.X = {10, 20, 20, 40, 40};
  place.Frame = {0, 1, 2, 4, 5};
  const ConflictPlaces conflicts = ConflictsAmong(place.X, place, timeline);
  EXPECT_EQ(conflicts.X, (std::vector<double>{20, 20, 40, 40}));
  EXPECT_EQ(conflicts.Placed, (std::vector<std::size_t>{1, 2, 3, 4}));
  // Ten columns over 0 to 50 s: 20 s falls in column 4, 40 s in column 8.
  EXPECT_EQ(ConflictInColumn(conflicts, 0, 50, 10, 4, 21), 1u);
  EXPECT_EQ(ConflictInColumn(conflicts, 0, 50, 10, 8, 40), 3u);
  EXPECT_FALSE(ConflictInColumn(conflicts, 0, 50, 10, 2, 10));
  EXPECT_FALSE(ConflictInColumn(conflicts, 0, 50, 10, 6, 30));
  // Zoomed out, a column holding both tells the one nearest the mouse.
  EXPECT_EQ(ConflictInColumn(conflicts, 0, 50, 1, 0, 39), 3u);
}

TEST(ConflictMarks, AConflictIsToldWithItsChannelsAndStations) {
  ConflictSummary conflict;
  conflict.Copies = 2;
  conflict.Channels = {18, 20};
  conflict.Stations = {{"alpha"}, {"beta", "gamma"}};
  EXPECT_EQ(
      ConflictText(conflict),
      "conflict: 2 copies disagree on Battery Voltage, Battery Current; copy 1 from alpha, copy 2 from beta "
      "and gamma");
  conflict.Channels.clear();
  conflict.Stations = {{}, {}};
  EXPECT_EQ(ConflictText(conflict), "conflict: 2 copies disagree");
}

}  // namespace
}  // namespace teska::mission
