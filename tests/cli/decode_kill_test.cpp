// SPDX-License-Identifier: GPL-3.0-or-later
// teska-decode ended by SIGKILL, SIGTERM and SIGINT at random moments of real runs over
// logs of a few MiB: every output stays the old whole file or becomes the new whole file,
// and no temporary file outlives a run that could clean up.
#include <gtest/gtest.h>

#include <iostream>

#include "../../bench/receiver_log.h"
#include "cli_fixture.h"
#include "interrupted_decode.h"

namespace teska::testing {
namespace {

void Print(const char* signalName, const InterruptionTally& tally) {
  std::cout << signalName << ": " << tally.Runs << " runs, " << tally.FinishedFirst << " finished first, "
            << tally.EndedCleanly << " ended by the handler, " << tally.EndedBeforeMain
            << " ended before it was in place, " << tally.Killed << " killed; files " << tally.OutputsOld
            << " old, " << tally.OutputsNew << " new, " << tally.OutputsTorn << " torn, "
            << tally.EndedBetweenFiles << " runs ended between files; " << tally.RunsLeavingTemporaries
            << " runs left a temporary file" << std::endl;
}

TEST(DecodeProgram, SignalsAtRandomMomentsLeaveEveryFileOldOrNewAndNoTemporaryFile) {
  TempDir dir(MemoryBackedBase());  // runs that wait on no busy disk: their length varies less
  for (const char* folder : {"a", "b", "out"}) std::filesystem::create_directory(dir.File(folder));
  bench::WriteReceiverLog(dir.File("a/pass.txt"), 768 * 1024);
  bench::WriteReceiverLog(dir.File("b/pass.txt"), 1536 * 1024, 7);
  InterruptedDecode decode(TESKA_DECODE_PROGRAM, {dir.File("a/pass.txt"), dir.File("b/pass.txt")},
                           dir.File("out"));
  const std::chrono::microseconds longest = decode.LearnOutputs();
  std::random_device seed;
  std::mt19937 random(seed());
  // As long as the longest run: a few runs finish, the rest end anywhere.
  const auto window = longest;
  for (const auto& [signal, name] :
       {std::pair{SIGKILL, "SIGKILL"}, std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGINT, "SIGINT"}}) {
    InterruptionTally tally;
    decode.Interrupt(signal, 80, window, random, tally);
    Print(name, tally);
    EXPECT_EQ(tally.OutputsTorn, 0) << name;
    EXPECT_EQ(tally.WrongEnd, 0) << name;
    EXPECT_EQ(tally.TemporariesLeftByCleanEnds, 0) << name;
    EXPECT_EQ(tally.TemporariesAfterCompletedRuns, 0) << name;
    EXPECT_GT(tally.Runs - tally.FinishedFirst, tally.Runs / 4) << name << ": too few runs were interrupted";
  }
  EXPECT_TRUE(decode.CompletesAndLeavesNoTemporaryFile());
}

}  // namespace
}  // namespace teska::testing
