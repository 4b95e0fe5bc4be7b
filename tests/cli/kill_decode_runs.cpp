// SPDX-License-Identifier: GPL-3.0-or-later
// On demand, never by the test suite: teska-decode over two logs of about 100 MiB, ended
// by SIGKILL, SIGTERM and SIGINT at random moments, with a tally of what each signal left.
//
//   kill_decode_runs [FOLDER [MIB [KILLS TERMS INTS]]]
//
// FOLDER (default: the temp directory) is where the logs and files go: a disk, /dev/shm,
// or a file system without unnamed files. Exit status 1 when a file was torn or a
// temporary file outlived a run that could clean up.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "../../bench/receiver_log.h"
#include "interrupted_decode.h"

namespace {

void Print(const char* name, const teska::testing::InterruptionTally& t) {
  std::printf(
      "%-8s %4d runs: %4d finished first, %4d ended by the handler, %3d before it was in place, %4d killed | "
      "files %5d old, %5d new, %d torn, %d runs ended between files | %d runs left a temporary file (%d "
      "after a clean end, %d after a "
      "completed run) | %d wrong ends\n",
      name, t.Runs, t.FinishedFirst, t.EndedCleanly, t.EndedBeforeMain, t.Killed, t.OutputsOld, t.OutputsNew,
      t.OutputsTorn, t.EndedBetweenFiles, t.RunsLeavingTemporaries, t.TemporariesLeftByCleanEnds,
      t.TemporariesAfterCompletedRuns, t.WrongEnd);
  std::fflush(stdout);
}

int Argument(int argc, char** argv, int index, int fallback) {
  return argc > index ? std::atoi(argv[index]) : fallback;
}

}  // namespace

int main(int argc, char** argv) {
  namespace fs = std::filesystem;
  const fs::path base = argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path();
  const int mebibytes = Argument(argc, argv, 2, 100);
  const fs::path dir = base / ("teska-kill-runs-" + std::to_string(::getpid()));
  for (const char* folder : {"a", "b", "out"}) fs::create_directories(dir / folder);
  teska::bench::WriteReceiverLog((dir / "a/pass.txt").string(), std::size_t(mebibytes) << 20);
  teska::bench::WriteReceiverLog((dir / "b/pass.txt").string(), (std::size_t(mebibytes) << 20) * 9 / 10, 7);
  teska::testing::InterruptedDecode decode(
      TESKA_DECODE_PROGRAM, {(dir / "a/pass.txt").string(), (dir / "b/pass.txt").string()}, dir / "out");
  const auto longest = decode.LearnOutputs();
  std::printf("%s: logs of %d and %d MiB, longest undisturbed run %.3f s\n", dir.c_str(), mebibytes,
              mebibytes * 9 / 10, static_cast<double>(longest.count()) / 1e6);
  std::random_device seed;
  std::mt19937 random(seed());
  bool sound = true;
  for (const auto& [signal, name, runs] : {std::tuple{SIGKILL, "SIGKILL", Argument(argc, argv, 3, 500)},
                                           std::tuple{SIGTERM, "SIGTERM", Argument(argc, argv, 4, 300)},
                                           std::tuple{SIGINT, "SIGINT", Argument(argc, argv, 5, 300)}}) {
    teska::testing::InterruptionTally tally;
    decode.Interrupt(signal, runs, longest, random, tally);
    Print(name, tally);
    sound = sound && tally.OutputsTorn == 0 && tally.WrongEnd == 0 && tally.TemporariesLeftByCleanEnds == 0 &&
            tally.TemporariesAfterCompletedRuns == 0;
  }
  const bool clean = decode.CompletesAndLeavesNoTemporaryFile();
  std::printf("a last undisturbed run %s\n", clean ? "leaves no temporary file" : "LEAVES A TEMPORARY FILE");
  std::error_code ignored;
  fs::remove_all(dir, ignored);
  return sound && clean ? 0 : 1;
}
