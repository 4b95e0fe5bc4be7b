// SPDX-License-Identifier: GPL-3.0-or-later
// Imports killed at random moments, two importers at once, readers during imports: real
// processes on a real archive file.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <random>
#include <set>
#include <thread>

#include "archive_program.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Log number k: its own frames, frames a SYST and a MEMS frame each, so that every log
// adds exactly 2 * frames frames and receptions.
std::string OwnLog(int k, int frames) {
  return PassLog(k * 1000, k * 1000 + frames - 1);
}

struct Killed {
  pid_t Child = 0;
};

// After each import, killed or not: the database is whole, and the log is in it wholly or not at all.
void ExpectWholeOrNothing(const std::string& archive, const std::string& log, std::int64_t receptions,
                          const std::string& context) {
  ASSERT_EQ(IntegrityCheck(archive), "ok") << context;
  const std::int64_t logs =
      Scalar(archive, "SELECT COUNT(*) FROM logs WHERE path = " + BytesLiteral(archive, log));
  const std::int64_t held = Scalar(archive,
                                   "SELECT COUNT(*) FROM lines l JOIN logs g ON g.id = l.log "
                                   "WHERE g.path = " +
                                       BytesLiteral(archive, log));
  ASSERT_TRUE((logs == 0 && held == 0) || (logs == 1 && held == receptions))
      << context << ": " << logs << " log rows, " << held << " receptions";
}

// A few hundred imports of small logs into one growing archive, each killed with SIGKILL at a
// random moment of its run (from start-up to the commit's sync).
TEST(KilledImport, LeavesEachLogWhollyInTheArchiveOrNotAtAll) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  constexpr int Logs = 240;
  constexpr int FramesPerLog = 60;  // about 14 KiB a log, 3.3 MiB in all
  for (int k = 1; k <= Logs; ++k)
    WriteBytes(dir.File("pass" + std::to_string(k) + ".txt"), OwnLog(k, FramesPerLog));

  const auto started = Clock::now();
  ASSERT_EQ(Wait(StartImport(archive, dir.File("pass1.txt"))), 0);
  const auto fullRun = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started);

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(0, fullRun.count() * 5 / 4);
  int whole = 1;
  for (int k = 2; k <= Logs; ++k) {
    const std::string log = dir.File("pass" + std::to_string(k) + ".txt");
    const pid_t child = StartImport(archive, log);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(child, SIGKILL);
    if (Wait(child) == 0) ++whole;
    ExpectWholeOrNothing(archive, log, 2 * FramesPerLog,
                         "seed " + std::to_string(seed) + ", log " + std::to_string(k));
  }
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM frames WHERE id NOT IN (SELECT frame FROM copies)"), 0);
  // A later import of a log whose import was killed takes it whole.
  ASSERT_EQ(RunArchive({"add", archive, dir.File("pass2.txt"), "--station", "alpha"}).ExitCode, 0);
  ExpectWholeOrNothing(archive, dir.File("pass2.txt"), 2 * FramesPerLog, "seed " + std::to_string(seed));
  EXPECT_EQ(Scalar(archive,
                   "SELECT COUNT(*) FROM logs WHERE path = " + BytesLiteral(archive, dir.File("pass2.txt"))),
            1);
  std::cout << "[ info ] " << whole << " of " << Logs << " imports ran to their end; seed " << seed << "\n";
}

// On demand (TESKA_BIG_KILL_TEST=1): a 100 MiB log killed at random moments of its import.
TEST(KilledImport, LeavesA100MiBLogWhollyInTheArchiveOrNotAtAll) {
  if (std::getenv("TESKA_BIG_KILL_TEST") == nullptr) GTEST_SKIP() << "set TESKA_BIG_KILL_TEST=1 to run it";
  TempDir dir;
  const std::string archive = NewArchive(dir);
  const std::string log = dir.File("big.txt");
  std::int64_t receptions = 0;
  {
    std::ofstream out(log, std::ios::binary);
    for (int pass = 0; out.tellp() < 100 << 20; ++pass) {
      out << PassLog(pass * 100, pass * 100 + 99);
      receptions += 200;
    }
  }
  const auto started = Clock::now();
  ASSERT_EQ(Wait(StartImport(archive, log, "full")), 0);
  const auto fullRun = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(0, fullRun.count());
  for (int run = 0; run < 5; ++run) {
    const std::string station = "run" + std::to_string(run);
    const pid_t child = StartImport(archive, log, station);
    std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
    ::kill(child, SIGKILL);
    Wait(child);
    ASSERT_EQ(IntegrityCheck(archive), "ok");
    const std::int64_t held = Scalar(archive,
                                     "SELECT COUNT(*) FROM lines l JOIN logs g ON g.id = l.log "
                                     "WHERE g.station = '" +
                                         station + "'");
    EXPECT_TRUE(held == 0 || held == receptions) << "seed " << seed << ": " << held;
  }
}

// Two imports at once: the second waits for the first instead of failing.
TEST(ConcurrentImports, BothSucceedAndEveryReceptionIsKept) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  std::string a, b;
  for (int pass = 0; pass < 30; ++pass) {
    a += PassLog(pass * 100, pass * 100 + 49);
    b += PassLog(pass * 100 + 25, pass * 100 + 74, 7);  // overlapping frames, another clock
  }
  WriteBytes(dir.File("a.txt"), a);
  WriteBytes(dir.File("b.txt"), b);
  for (int round = 0; round < 3; ++round) {
    const std::string station = "round" + std::to_string(round);
    const pid_t first = StartImport(archive, dir.File("a.txt"), station);
    const pid_t second = StartImport(archive, dir.File("b.txt"), station);
    EXPECT_EQ(Wait(first), 0);
    EXPECT_EQ(Wait(second), 0);
  }
  EXPECT_EQ(IntegrityCheck(archive), "ok");
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM receptions"), 3 * 2 * 30 * 100);
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM frames"), 2 * 30 * 75);
}

// Readers never wait for an import and never see part of one: every export a reader makes
// during imports holds whole logs only.
TEST(ConcurrentImports, AReaderNeverSeesHalfAnImport) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  constexpr int FramesPerLog = 300;
  WriteBytes(dir.File("log0.txt"), OwnLog(0, FramesPerLog));
  ASSERT_EQ(RunArchive({"add", archive, dir.File("log0.txt")}).ExitCode, 0);
  std::atomic<bool> importing{true};
  std::thread importer([&] {
    for (int k = 1; k <= 8; ++k) {
      WriteBytes(dir.File("log" + std::to_string(k) + ".txt"), OwnLog(k, FramesPerLog));
      Wait(StartImport(archive, dir.File("log" + std::to_string(k) + ".txt")));
    }
    importing = false;
  });
  std::set<std::int64_t> seen;
  int exports = 0;
  while (importing || exports == 0) {
    const auto store = OpenStore(archive, OpenMode::Read);
    const Transaction reading = store->BeginRead();
    FrameQuery query;
    query.Kind = FrameKind::Mems;
    std::int64_t rows = 0;
    store->ForEachFrame(query, [&](const StoredFrame&) { ++rows; });
    EXPECT_EQ(rows % FramesPerLog, 0) << rows;
    seen.insert(rows);
    ++exports;
  }
  importer.join();
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM frames WHERE kind = 1"), 9 * FramesPerLog);
  std::cout << "[ info ] " << exports << " exports saw " << seen.size() << " different archive states\n";
}

}  // namespace
}  // namespace teska::testing
