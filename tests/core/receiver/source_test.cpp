// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/receiver/source.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <sys/eventfd.h>

#include <string>

#include "support/receiver_test_support.h"

namespace teska::receiver {
namespace {

using namespace testing;

// Starts at -1, so a failed read, also flagged by the EXPECT, cannot pass for a set option.
int OptionOf(int fd, int level, int name) {
  int value = -1;
  socklen_t length = sizeof value;
  EXPECT_EQ(::getsockopt(fd, level, name, &value, &length), 0);
  return value;
}

class OpeningASource : public ::testing::Test {
 protected:
  OpenedSource Open(const std::string& text) {
    return OpenSource(ReadReceiverAddress(text).Address.value(), stop_.Get());
  }

  // The eventfd passed to OpenSource as its stop signal. Writing to it makes an open in progress
  // give up.
  Descriptor stop_{::eventfd(0, EFD_CLOEXEC)};
};

TEST_F(OpeningASource, ConnectsWithKeepaliveSoThatAPeerGoneSilentIsNoticedWithinAMinute) {
  LoopbackServer server;
  const OpenedSource opened = Open("kiss+tcp://localhost:" + std::to_string(server.Port()));
  ASSERT_FALSE(opened.Failure) << opened.Failure->Message();
  const int fd = opened.File.Get();
  EXPECT_EQ(OptionOf(fd, SOL_SOCKET, SO_KEEPALIVE), 1);
  const int idle = OptionOf(fd, IPPROTO_TCP, TCP_KEEPIDLE);
  const int interval = OptionOf(fd, IPPROTO_TCP, TCP_KEEPINTVL);
  const int probes = OptionOf(fd, IPPROTO_TCP, TCP_KEEPCNT);
  EXPECT_GT(idle, 0);
  EXPECT_GT(interval, 0);
  // The worst case before a silent peer is given up is the idle time plus one interval per probe.
  // For example 30 + 10 × 3 = 60 seconds, which must stay within a minute.
  EXPECT_LE(idle + interval * probes, 60);
  // The peer text starts with the name asked for, followed by the address in brackets.
  EXPECT_EQ(opened.Peer.find("localhost ("), 0u) << opened.Peer;
}

TEST_F(OpeningASource, BindsUdpToTheLoopbackAddressUnlessAnotherIsGiven) {
  const std::uint16_t port = ClosedPort(SOCK_DGRAM);
  const OpenedSource opened = Open("udp://" + std::to_string(port));
  ASSERT_FALSE(opened.Failure) << opened.Failure->Message();
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  ASSERT_EQ(::getsockname(opened.File.Get(), reinterpret_cast<sockaddr*>(&bound), &length), 0);
  EXPECT_EQ(ntohl(bound.sin_addr.s_addr), INADDR_LOOPBACK);
  EXPECT_EQ(ntohs(bound.sin_port), port);
  // Without a name, the peer text is just the address and port.
  EXPECT_EQ(opened.Peer, "127.0.0.1 port " + std::to_string(port));
}

TEST_F(OpeningASource, NamesAPortThatIsTakenAlready) {
  const std::uint16_t port = ClosedPort(SOCK_DGRAM);
  const OpenedSource first = Open("udp://" + std::to_string(port));
  ASSERT_FALSE(first.Failure);
  // Opening the same port while the first is still open fails with EADDRINUSE and says where it
  // was listening.
  const OpenedSource second = Open("udp://" + std::to_string(port));
  ASSERT_TRUE(second.Failure);
  EXPECT_EQ(second.Failure->What, "listening on 127.0.0.1 port " + std::to_string(port));
  EXPECT_EQ(second.Failure->Code, std::errc::address_in_use);
}

TEST_F(OpeningASource, GivesUpAtOnceWhenStopped) {
  const std::uint64_t one = 1;
  // The eventfd's counter is already non-zero, so the stop is pending before the open begins.
  ASSERT_EQ(::write(stop_.Get(), &one, sizeof one), static_cast<ssize_t>(sizeof one));
  // A name, so that the lookup runs on a thread of its own while this one waits.
  const OpenedSource opened = Open("kiss+tcp://localhost:8001");
  ASSERT_TRUE(opened.Failure);
  EXPECT_EQ(opened.Failure->Code, std::errc::operation_canceled);
  // A cancelled open returns no descriptor.
  EXPECT_FALSE(opened.File.Valid());
}

}  // namespace
}  // namespace teska::receiver
