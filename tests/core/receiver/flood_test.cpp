// SPDX-License-Identifier: GPL-3.0-or-later
// A peer that sends without end: the receiver runs in a child process of its own, so
// that its peak memory is its own, while this process floods it from the other end.
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "core/receiver/receiver.h"
#include "core/receiver/station_log.h"
#include "support/receiver_test_support.h"
#include "support/test_support.h"

namespace teska::receiver {
namespace {

using ::teska::testing::FinishChild;
using ::teska::testing::StartChild;
using ::teska::testing::TempDir;
using namespace testing;

constexpr std::size_t FloodMiB = 64;
// Far below the flood, far above the receiver's own buffers (a read and a frame or line).
constexpr long BoundKiB = 16 * 1024;

// The peak resident memory of this process so far.
long PeakKiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
  }
  return -1;
}

struct FloodOutcome {
  bool SawTheLineAfter = false;
  std::uint64_t TooLong = 0;
  long GrowthKiB = -1;
};

struct FloodCase {
  const char* Name;
  const char* Kind;
  std::string Before;  // opens the frame or line that never ends
  std::string After;   // ends it, and sends one good line
};

void PrintTo(const FloodCase& row, std::ostream* out) {
  *out << row.Name;
}

class Flood : public ::testing::TestWithParam<FloodCase> {};

TEST_P(Flood, NeverGrowsTheReceiversMemoryBeyondABound) {
  TempDir dir;
  LoopbackServer server;
  int ready[2];
  ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
  const std::string address = std::string(GetParam().Kind) + "://127.0.0.1:" + std::to_string(server.Port());
  const std::string log = dir.File("station.txt");
  const auto child = StartChild<FloodOutcome>(
      [&] {
        ::close(ready[0]);
        FloodOutcome outcome;
        Receiver receiver({ReadReceiverAddress(address).Address.value(), log, "", ShortSchedule(), {}});
        if (receiver.Start()) return outcome;
        if (!WaitUntil([&] { return receiver.Status().State == ReceiverState::Connected; })) return outcome;
        const long before = PeakKiB();
        const char go = 'g';
        if (::write(ready[1], &go, 1) != 1) return outcome;
        outcome.SawTheLineAfter = WaitUntil([&] { return receiver.Status().Counters.Lines >= 1; });
        outcome.TooLong = receiver.Status().Counters.TooLong;
        outcome.GrowthKiB = PeakKiB() - before;
        return outcome;
      },
      300);
  ::close(ready[1]);
  ASSERT_TRUE(server.Accept());
  pollfd go{ready[0], POLLIN, 0};
  ASSERT_EQ(::poll(&go, 1, static_cast<int>(std::chrono::milliseconds(Patience).count())), 1);
  ::close(ready[0]);
  ASSERT_TRUE(server.Send(GetParam().Before));
  const std::string mebibyte(1 << 20, 'x');
  for (std::size_t i = 0; i < FloodMiB; ++i) ASSERT_TRUE(server.Send(mebibyte));
  ASSERT_TRUE(server.Send(GetParam().After));
  const auto outcome = FinishChild<FloodOutcome>(child);
  ASSERT_TRUE(outcome);
  RecordProperty("peak_growth_kib", static_cast<int>(outcome->GrowthKiB));
  EXPECT_TRUE(outcome->SawTheLineAfter);
  EXPECT_EQ(outcome->TooLong, 1u);
  EXPECT_GE(outcome->GrowthKiB, 0);
  EXPECT_LT(outcome->GrowthKiB, BoundKiB);
  const std::string written = ::teska::testing::ReadBytes(log);
  EXPECT_EQ(written.size(), FormatReceptionTime(0).size() + std::string(" after\r\n").size());
  EXPECT_TRUE(written.ends_with(" after\r\n"));
}

INSTANTIATE_TEST_SUITE_P(Peers, Flood,
                         ::testing::Values(FloodCase{"KissFrameWithoutEnd", "kiss+tcp",
                                                     std::string(1, static_cast<char>(Fend)) + '\0',
                                                     std::string(1, static_cast<char>(Fend)) +
                                                         DataFrame("after")},
                                           FloodCase{"LineWithoutEnd", "tcp", "SYST ", "\r\nafter\r\n"}),
                         [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace teska::receiver
