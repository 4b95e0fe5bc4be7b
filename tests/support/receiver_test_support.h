// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of a receiver share (the core's, teska-decode --connect's and the window's):
// KISS frames built by hand, a TCP server on the loopback address, and waiting for what
// another thread does.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/descriptor.h"
#include "core/receiver/kiss.h"
#include "core/receiver/receiver.h"

namespace teska::receiver::testing {

// How long a test waits for something another thread or process does before it fails:
// long enough for a loaded machine under the sanitizers, never a measure of speed.
inline constexpr std::chrono::seconds Patience{60};

// 2026-12-13 09:41:06.118 UTC.
inline constexpr UtcMillis PassTime = 1'797'154'866'118;

// Waits until done() holds, looking every few milliseconds; false when Patience ran out.
inline bool WaitUntil(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + Patience;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// data escaped as KISS does: FEND and FESC inside a frame become FESC TFEND and FESC TFESC.
inline std::string KissEscaped(std::string_view data) {
  std::string escaped;
  for (const char c : data) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte == Fend) {
      escaped += {static_cast<char>(Fesc), static_cast<char>(Tfend)};
    } else if (byte == Fesc) {
      escaped += {static_cast<char>(Fesc), static_cast<char>(Tfesc)};
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// One KISS frame as a TNC sends it: FEND, the command byte, the escaped data, FEND.
inline std::string KissFrame(std::uint8_t command, std::string_view data) {
  return std::string(1, static_cast<char>(Fend)) + static_cast<char>(command) + KissEscaped(data) +
         static_cast<char>(Fend);
}

inline std::string DataFrame(std::string_view payload, std::uint8_t port = 0) {
  return KissFrame(static_cast<std::uint8_t>(port << 4 | KissData), payload);
}

// A timestamp frame: milliseconds since 1970, big-endian.
inline std::string StampFrame(UtcMillis time, std::uint8_t port = 0) {
  std::string bytes;
  for (int shift = 56; shift >= 0; shift -= 8)
    bytes += static_cast<char>(static_cast<std::uint64_t>(time) >> shift);
  return KissFrame(static_cast<std::uint8_t>(port << 4 | KissTimestamp), bytes);
}

// An AX.25 address field: six letters shifted left by one, then the SSID byte, whose
// bit 0 marks the last address.
inline std::string Ax25Address(std::string_view call, bool last) {
  std::string field;
  for (std::size_t i = 0; i < 6; ++i) {
    const char c = i < call.size() ? call[i] : ' ';
    field += static_cast<char>(static_cast<std::uint8_t>(c) << 1);
  }
  field += static_cast<char>(0x60 | (last ? 1 : 0));
  return field;
}

// A UI frame from the satellite to a beacon address, through the given digipeaters.
inline std::string Ax25Ui(std::string_view info, int digipeaters = 0) {
  std::string frame = Ax25Address("BEACON", false) + Ax25Address("TESKA5", digipeaters == 0);
  for (int i = 0; i < digipeaters; ++i) frame += Ax25Address("WIDE1", i == digipeaters - 1);
  return frame + "\x03\xF0" + std::string(info);
}

// Every status a receiver reports, in order.
class StatusRecorder {
 public:
  std::function<void(const ReceiverStatus&)> Callback() {
    return [this](const ReceiverStatus& status) {
      const std::lock_guard hold(lock_);
      statuses_.push_back(status);
    };
  }

  std::vector<ReceiverStatus> Statuses() const {
    const std::lock_guard hold(lock_);
    return statuses_;
  }

  // Waits until the statuses reported so far satisfy done.
  bool WaitFor(const std::function<bool(const std::vector<ReceiverStatus>&)>& done) const {
    return WaitUntil([&] { return done(Statuses()); });
  }

  // Waits until at least count statuses of state were reported.
  bool WaitForState(ReceiverState state, std::size_t count = 1) const {
    return WaitFor(
        [&](const std::vector<ReceiverStatus>& statuses) { return CountOf(statuses, state) >= count; });
  }

  static std::size_t CountOf(const std::vector<ReceiverStatus>& statuses, ReceiverState state) {
    std::size_t count = 0;
    for (const auto& status : statuses) count += status.State == state ? 1 : 0;
    return count;
  }

 private:
  mutable std::mutex lock_;
  std::vector<ReceiverStatus> statuses_;
};

// A TCP server on 127.0.0.1, on a port of the system's choosing or on a given one (to
// come back where it was after a restart).
class LoopbackServer {
 public:
  explicit LoopbackServer(std::uint16_t port = 0) { Listen(port); }

  std::uint16_t Port() const { return port_; }
  bool Listening() const { return listener_.Valid(); }

  // Waits for the receiver to connect; false when it did not within Patience.
  bool Accept() {
    pollfd ready{listener_.Get(), POLLIN, 0};
    const auto wait = static_cast<int>(std::chrono::milliseconds(Patience).count());
    if (::poll(&ready, 1, wait) != 1) return false;
    connection_ = Descriptor(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    const int on = 1;
    ::setsockopt(connection_.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return connection_.Valid();
  }

  bool Send(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t sent = ::send(connection_.Get(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }

  // Each byte in a segment of its own, so the receiver gets the stream cut everywhere.
  bool SendByteByByte(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (!Send(bytes.substr(i, 1))) return false;
    }
    return true;
  }

  // Waits until the receiver closed its end of the connection, dropping whatever it sent;
  // false when it did not within Patience.
  bool WaitForClose() {
    const auto deadline = std::chrono::steady_clock::now() + Patience;
    char bytes[256];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{connection_.Get(), POLLIN, 0};
      if (::poll(&ready, 1, 100) != 1) continue;
      const ssize_t got = ::recv(connection_.Get(), bytes, sizeof bytes, 0);
      if (got == 0 || (got < 0 && errno == ECONNRESET)) return true;
    }
    return false;
  }

  // Ends the connection as a killed server does, and stops listening.
  void Kill() {
    connection_ = Descriptor();
    listener_ = Descriptor();
  }

  // Listens again on the same port.
  void Restart() { Listen(port_); }

 private:
  void Listen(std::uint16_t port) {
    listener_ = Descriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int on = 1;
    ::setsockopt(listener_.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(listener_.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_.Get(), 4) != 0) {
      listener_ = Descriptor();
      return;
    }
    socklen_t length = sizeof address;
    ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }

  Descriptor listener_;
  Descriptor connection_;
  std::uint16_t port_ = 0;
};

// A port of 127.0.0.1 nothing listens on: one the system just gave out and took back.
inline std::uint16_t ClosedPort(int type) {
  const Descriptor fd(::socket(AF_INET, type | SOCK_CLOEXEC, 0));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length);
  return ntohs(address.sin_port);
}

// A serial TNC stood in for by a pseudo-terminal: the receiver opens the terminal's device
// as it would a USB adapter's, and the test writes what a TNC sends to the controlling end.
class PseudoTerminal {
 public:
  PseudoTerminal() : master_(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC)) {
    char name[128];
    if (master_.Valid() && ::grantpt(master_.Get()) == 0 && ::unlockpt(master_.Get()) == 0 &&
        ::ptsname_r(master_.Get(), name, sizeof name) == 0) {
      device_ = name;
    }
  }

  // The device's path (/dev/pts/N); empty when none could be made.
  const std::string& Device() const { return device_; }

  bool Write(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(master_.Get(), bytes.data(), bytes.size());
      if (written <= 0) return false;
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
  }

  bool WriteByteByByte(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (!Write(bytes.substr(i, 1))) return false;
    }
    return true;
  }

  // As a TNC that is unplugged.
  void Close() { master_ = Descriptor(); }

 private:
  Descriptor master_;
  std::string device_;
};

// Waits that keep the reconnecting tests short; the schedule is the receiver's.
inline std::vector<std::chrono::milliseconds> ShortSchedule() {
  using std::chrono::milliseconds;
  return {milliseconds(5), milliseconds(10), milliseconds(20)};
}

}  // namespace teska::receiver::testing
