// SPDX-License-Identifier: GPL-3.0-or-later
// Looking a host name up without ever holding up the one who may want to stop waiting.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

namespace teska::receiver {

// One address a host name stands for, ready for connect or bind.
struct SocketAddress {
  sockaddr_storage Storage{};
  socklen_t Length = 0;
  int Family = AF_UNSPEC;

  const sockaddr* Get() const { return reinterpret_cast<const sockaddr*>(&Storage); }
};

struct [[nodiscard]] LookupResult {
  std::vector<SocketAddress> Addresses;  // in the order the resolver prefers
  std::error_code Code;                  // a LookupErrorCategory code, or an errno; empty when found
  bool Stopped = false;                  // stopFd became readable first: nothing else holds
};

// The addresses host (a name, or an address in numbers) stands for with port, for
// sockets of type (SOCK_STREAM, SOCK_DGRAM). An address in numbers is read at once; a
// name is looked up on a thread of its own, since a resolver may take many seconds,
// while this waits for the answer or for stopFd to become readable, whichever comes
// first. A lookup given up on finishes on its own thread, and is then forgotten.
LookupResult LookUpHost(const std::string& host, std::uint16_t port, int type, int stopFd);

// "192.0.2.1 port 8001", "[2001:db8::1] port 8001": an address for the operator.
std::string DescribeAddress(const SocketAddress& address);

}  // namespace teska::receiver
