// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/frame_session.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "present_fixture.h"

namespace teska {
namespace {

using testing::AppendRecord;
using testing::LeadingValues;
using testing::Plain;
using testing::RecordingDisplay;
using testing::TempDir;

// A load of a log in dir with syst SYST and mems MEMS frames, numbered by their time.
void Load(LoadState& state, const TempDir& dir, int syst, int mems) {
  state.SystRecords.Clear();
  state.MemsRecords.Clear();
  for (int n = 1; n <= syst; ++n) AppendRecord(state.SystRecords, LeadingValues({700.0 + n}), "SYST");
  for (int n = 1; n <= mems; ++n) AppendRecord(state.MemsRecords, LeadingValues({3600.0 + n}), "MEMS");
  state.LogPath = dir.File("beacon.txt");
  state.ReportPath = dir.File("beacon.info");
  ++state.LoadSerial;
}

class Session : public ::testing::Test {
 protected:
  TempDir dir;
  LoadState state;
  FrameSession session{state, Plain};
  RecordingDisplay display;
};

// One row: the position before, the new count, and where the position goes.
struct CountCase {
  const char* Name;
  int Before;
  int Count;
  int After;
};
void PrintTo(const CountCase& row, std::ostream* out) {
  *out << row.Name;
}

class NewCount : public Session, public ::testing::WithParamInterface<CountCase> {};

// The position keeps where it is while the count holds it, and comes down to the count
// where it does not; a count of 0 leaves the positions 1 and 0.
TEST_P(NewCount, KeepsThePositionWithinTheRange) {
  Load(state, dir, 10, 0);
  ASSERT_FALSE(session.Turn(FrameKind::Syst));
  (void)session.MoveTo(GetParam().Before);
  ASSERT_EQ(session.Position(), GetParam().Before);
  Load(state, dir, GetParam().Count, 0);
  EXPECT_EQ(session.Recount(), GetParam().After != GetParam().Before);
  EXPECT_EQ(session.Position(), GetParam().After);
  EXPECT_EQ(session.Count(), GetParam().Count);
}

INSTANTIATE_TEST_SUITE_P(Rows, NewCount,
                         ::testing::Values(CountCase{"StaysWithinALargerCount", 3, 5, 3},
                                           CountCase{"StaysAtTheNewLastFrame", 3, 3, 3},
                                           CountCase{"ComesDownToASmallerCount", 7, 2, 2},
                                           CountCase{"ComesBackToOneForACountOfZero", 7, 0, 1},
                                           CountCase{"StaysAtOneForACountOfZero", 1, 0, 1}),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST_F(Session, ACountOfZeroHoldsThePositionsOneAndZeroOnly) {
  Load(state, dir, 0, 0);
  (void)session.Recount();
  EXPECT_TRUE(session.MoveTo(0));
  EXPECT_EQ(session.Position(), 0);
  EXPECT_FALSE(session.OnFrame());
  EXPECT_TRUE(session.AtLastFrame());
  EXPECT_TRUE(session.MoveTo(9));
  EXPECT_EQ(session.Position(), 1);
  EXPECT_FALSE(session.OnFrame());
  // Position 0 is left for a count that holds frames: it goes to the first.
  (void)session.MoveTo(0);
  Load(state, dir, 4, 0);
  EXPECT_TRUE(session.Recount());
  EXPECT_EQ(session.Position(), 1);
  EXPECT_FALSE(session.MoveTo(-3));
  EXPECT_TRUE(session.MoveTo(99));
  EXPECT_EQ(session.Position(), 4);
}

// One position for both kinds: turning to the other kind keeps it where its count allows.
TEST_F(Session, TurningToTheOtherKindKeepsThePositionWithinItsCount) {
  Load(state, dir, 10, 4);
  (void)session.Recount();
  (void)session.MoveTo(7);
  EXPECT_TRUE(session.Turn(FrameKind::Mems));
  EXPECT_EQ(session.Kind(), FrameKind::Mems);
  EXPECT_EQ(session.Position(), 4);
  EXPECT_EQ(session.Count(), 4);
  EXPECT_FALSE(session.Turn(FrameKind::Syst));
  EXPECT_EQ(session.Position(), 4);
  EXPECT_TRUE(session.HoldsFrame(10));
  EXPECT_FALSE(session.HoldsFrame(11));
}

TEST_F(Session, ShowsTheFrameAtThePositionAndNamesTheFilesItWroteInOrder) {
  Load(state, dir, 3, 2);
  (void)session.Recount();
  (void)session.MoveTo(2);
  const ShowOutcome syst = session.Show(display);
  EXPECT_TRUE(syst.Shown);
  EXPECT_EQ(syst.FilesWritten,
            (std::vector<std::string>{dir.File("beacon.info"), dir.File("beacon_syst.csv")}));
  ASSERT_EQ(display.SystViews.size(), 1u);
  EXPECT_EQ(display.SystViews[0].ChannelTexts[0], "702");

  (void)session.Turn(FrameKind::Mems);
  const ShowOutcome mems = session.Show(display);
  EXPECT_EQ(mems.FilesWritten, std::vector<std::string>{dir.File("beacon_mems.csv")});
  ASSERT_EQ(display.MemsViews.size(), 1u);
  EXPECT_EQ(display.MemsViews[0].ChannelTexts[FirstMemsChannel], "3602");
}

TEST_F(Session, PositionZeroShowsNothingAndWritesNothing) {
  Load(state, dir, 0, 0);
  (void)session.Recount();
  (void)session.MoveTo(0);
  const ShowOutcome outcome = session.Show(display);
  EXPECT_FALSE(outcome.Shown);
  EXPECT_TRUE(outcome.FilesWritten.empty());
  EXPECT_TRUE(display.SystViews.empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}

// The panel of the other kind shows its newest frame while the position stays.
TEST_F(Session, ShowsTheNewestFrameOfAKindWithoutMovingThePosition) {
  Load(state, dir, 5, 3);
  (void)session.Recount();
  (void)session.MoveTo(2);
  const ShowOutcome outcome = session.ShowNewest(FrameKind::Mems, display);
  EXPECT_EQ(outcome.FilesWritten, std::vector<std::string>{dir.File("beacon_mems.csv")});
  ASSERT_EQ(display.MemsViews.size(), 1u);
  EXPECT_EQ(display.MemsViews[0].ChannelTexts[FirstMemsChannel], "3603");
  EXPECT_EQ(session.Position(), 2);
  EXPECT_EQ(session.Kind(), FrameKind::Syst);
}

// A file that cannot be written is a failure with its path and code; the frame is still shown.
TEST_F(Session, NamesEveryFileItCouldNotWriteWithItsCode) {
  Load(state, dir, 2, 0);
  std::filesystem::create_directory(dir.File("beacon_syst.csv"));
  (void)session.Recount();
  const ShowOutcome outcome = session.Show(display);
  EXPECT_TRUE(outcome.Shown);
  EXPECT_EQ(outcome.FilesWritten, std::vector<std::string>{dir.File("beacon.info")});
  ASSERT_EQ(outcome.Failures.size(), 1u);
  EXPECT_EQ(outcome.Failures[0].Path, dir.File("beacon_syst.csv"));
  EXPECT_EQ(outcome.Failures[0].Code, make_error_code(IoError::NotARegularFile));
  EXPECT_FALSE(session.WriteExport(FrameKind::Mems).has_value());
  EXPECT_TRUE(std::filesystem::exists(dir.File("beacon_mems.csv")));
}

}  // namespace
}  // namespace teska
