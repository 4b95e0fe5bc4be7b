// SPDX-License-Identifier: GPL-3.0-or-later
// Boots split or joined by hand with teska-archive boots: the hand-made boundary stays
// through later imports of that boot (after it, and before its latest reception, which
// takes the boots' receptions again) and of a later boot.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive_program.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

// SYST frames at mission times first, first + 60, ..., received at seconds + 60 i after
// 2026-12-13 09:00:00.250 UTC.
std::string RunLog(long long first, int frames, long long seconds) {
  std::string log;
  for (int i = 0; i < frames; ++i)
    log += Stamp(seconds + 60LL * i) + "DATA " + SystLineAt(first + 60LL * i) + "\r\n";
  return log;
}

// 2026-12-13 09:00:00.250 UTC and seconds.
UtcNanos At(long long seconds) {
  return (1'797'152'400LL + seconds) * 1'000'000'000LL + 250'000'000LL;
}

struct Step {
  std::string Station;                      // a log of this station is added,
  std::string Log;                          // holding these lines;
  std::optional<long long> SplitAt;         // or the boot is split here (seconds as At),
  std::optional<std::pair<int, int>> Join;  // or the second boot listed is joined into the first
  std::vector<std::uint64_t> Frames;        // then: each boot's SYST frames, in the listing's order
};

struct HandMade {
  const char* Name;
  std::vector<Step> Steps;
};

std::ostream& operator<<(std::ostream& out, const HandMade& c) {
  return out << c.Name;
}

std::vector<BootSummary> Listing(const std::string& archive) {
  const auto store = OpenStore(archive, OpenMode::Read);
  const Transaction reading = store->BeginRead();
  return store->BootSummaries();
}

class HandMadeBoots : public ::testing::TestWithParam<HandMade> {};

TEST_P(HandMadeBoots, StayThroughLaterImports) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  { OpenStore(archive); }
  std::optional<UtcNanos> splitAt;
  std::vector<BootId> joined;
  int logs = 0;
  for (std::size_t i = 0; i < GetParam().Steps.size(); ++i) {
    const Step& step = GetParam().Steps[i];
    if (step.SplitAt) {
      splitAt = At(*step.SplitAt);
      const ProgramRun run = RunArchive({"boots", archive, "--split", FormatUtc(*splitAt)});
      ASSERT_EQ(run.ExitCode, 0) << run.Err;
    } else if (step.Join) {
      const std::vector<BootSummary> boots = Listing(archive);
      ASSERT_GT(boots.size(), static_cast<std::size_t>(step.Join->second));
      const BootId keep = boots[static_cast<std::size_t>(step.Join->first)].Boot.Id;
      joined.push_back(boots[static_cast<std::size_t>(step.Join->second)].Boot.Id);
      const ProgramRun run =
          RunArchive({"boots", archive, "--join", std::to_string(keep), std::to_string(joined.back())});
      ASSERT_EQ(run.ExitCode, 0) << run.Err;
    } else {
      const std::string log = dir.File("log" + std::to_string(++logs) + ".txt");
      WriteBytes(log, step.Log);
      Import(*OpenStore(archive), log, step.Station);
    }
    std::vector<std::uint64_t> frames;
    bool splitListed = !splitAt;
    std::vector<BootId> joinedListed;
    for (const BootSummary& boot : Listing(archive)) {
      frames.push_back(boot.SystFrames);
      splitListed = splitListed || boot.Boot.SplitAt == splitAt;
      joinedListed.insert(joinedListed.end(), boot.Joined.begin(), boot.Joined.end());
    }
    EXPECT_EQ(frames, step.Frames) << "after step " << i + 1;
    EXPECT_TRUE(splitListed) << "after step " << i + 1;
    EXPECT_EQ(joinedListed, joined) << "after step " << i + 1;
  }
  EXPECT_EQ(IntegrityCheck(archive), "ok");
}

// A reboot 10 minutes into the mission, which the ground cannot tell from a late frame:
// mission times 500, 560, ... heard from 600 s on, within the tolerance of the first run's
// boot (1000, 1060, ... heard from 0 s on). Split by hand at 570 s.
const HandMade ShortFirstRun{
    "ASplitAtAnEarlyReboot",
    {
        {"alpha", RunLog(1000, 10, 0) + RunLog(500, 10, 600), {}, {}, {20}},
        {{}, {}, 570, {}, {10, 10}},
        // The same frames from beta, a second later than alpha: before alpha's latest reception.
        {"beta", RunLog(1000, 10, 1) + RunLog(500, 10, 601), {}, {}, {10, 10}},
        // The second run goes on.
        {"alpha", RunLog(1100, 5, 1200), {}, {}, {10, 15}},
        // Frames of the first run that alpha missed, from gamma: before the split.
        {"gamma", RunLog(1030, 1, 30) + RunLog(1090, 1, 90), {}, {}, {12, 15}},
        // Two days on, after a reboot.
        {"alpha", RunLog(1000, 5, 2 * 86400), {}, {}, {12, 15, 5}},
    }};

// A station whose clock is an hour ahead: its frames stand as a boot of their own until
// joined by hand into the boot that holds the same frames.
const HandMade ClockAnHourAhead{
    "AJoinOfAStationsOwnBoot",
    {
        {"alpha", RunLog(1000, 10, 0), {}, {}, {10}},
        {"gamma", RunLog(1000, 10, 3600), {}, {}, {10, 10}},
        {{}, {}, {}, std::pair(0, 1), {10}},
        // alpha goes on, then gamma's next pass, on its clock still an hour ahead.
        {"alpha", RunLog(1600, 5, 600), {}, {}, {15}},
        {"gamma", RunLog(1600, 10, 3600 + 600), {}, {}, {20}},
        // alpha's frames that came before gamma's latest: the receptions are taken again.
        {"alpha", RunLog(1900, 5, 900), {}, {}, {20}},
        // Two days on, after a reboot.
        {"alpha", RunLog(1000, 5, 2 * 86400), {}, {}, {20, 5}},
        {"gamma", RunLog(1300, 5, 2 * 86400 + 300 + 3600), {}, {}, {20, 5, 5}},
    }};

INSTANTIATE_TEST_SUITE_P(Boots, HandMadeBoots, ::testing::Values(ShortFirstRun, ClockAnHourAhead),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace teska::testing
