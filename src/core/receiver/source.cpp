// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/receiver/source.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>

#include "core/receiver/host_lookup.h"
#include "core/receiver/serial_port.h"

namespace teska::receiver {
namespace {

// ECANCELED in the generic category compares equal to std::errc::operation_canceled, the code
// source.h promises for a stop.
SourceFailure Cancelled(std::string what) {
  return SourceFailureFromErrno(std::move(what), ECANCELED);
}

// Returns 0, or the errno of the first setsockopt that failed; because of ||, no option after a
// failing one is tried.
int KeepAlive(int fd) {
  const int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on) != 0 ||
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &KeepaliveIdleSeconds, sizeof(int)) != 0 ||
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &KeepaliveIntervalSeconds, sizeof(int)) != 0 ||
      ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &KeepaliveProbes, sizeof(int)) != 0) {
    return errno;
  }
  return 0;
}

// Waits for a non-blocking connect to end: 0 when connected, ECANCELED when stopped,
// ETIMEDOUT after ConnectTimeout, else the connection's errno.
int AwaitConnect(int fd, int stopFd) {
  // One poll watches the socket for writability, which means the connect ended either way, and the
  // stop descriptor for readability.
  pollfd fds[2] = {{fd, POLLOUT, 0}, {stopFd, POLLIN, 0}};
  // ConnectTimeout of 10 s becomes 10000 ms for poll.
  const auto timeout = static_cast<int>(std::chrono::milliseconds(ConnectTimeout).count());
  int ready = 0;
  // A poll interrupted by a signal starts again with the full timeout.
  do {
    ready = ::poll(fds, 2, timeout);
  } while (ready < 0 && errno == EINTR);
  if (ready < 0) return errno;
  if (ready == 0) return ETIMEDOUT;
  // The stop descriptor is checked before the socket's result, so a stop that arrives with the
  // connect's end still cancels.
  if (fds[1].revents != 0) return ECANCELED;
  int error = 0;
  socklen_t length = sizeof error;
  // Writability only says the attempt ended; SO_ERROR holds 0 for success or its errno, such as
  // ECONNREFUSED.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return errno;
  return error;
}

// One address of the host: a connected socket, or the errno of the failure.
Descriptor ConnectTo(const SocketAddress& address, int stopFd, int& error) {
  // Non-blocking, so connect returns EINPROGRESS and the wait can be cut short through stopFd.
  Descriptor fd(::socket(address.Family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd.Valid()) {
    error = errno;
    return {};
  }
  // Keepalive is set before connecting; failing to set it gives up this address.
  error = KeepAlive(fd.Get());
  if (error != 0) return {};
  if (::connect(fd.Get(), address.Get(), address.Length) != 0) {
    // An immediate success skips the wait; any other errno from connect is reported as it is.
    error = errno == EINPROGRESS ? AwaitConnect(fd.Get(), stopFd) : errno;
    if (error != 0) return {};
  }
  return fd;
}

// A host holding ':' is an IPv6 literal and gets brackets, "::1" becoming "[::1]", so it can be
// compared with the start of DescribeAddress's text.
std::string HostShown(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

OpenedSource OpenTcp(const ReceiverAddress& address, int stopFd) {
  OpenedSource opened;
  const std::string lookingUp = "looking up " + address.Host;
  LookupResult found = LookUpHost(address.Host, address.Port, SOCK_STREAM, stopFd);
  // A stop during the lookup is reported as cancelled ahead of any lookup code.
  if (found.Stopped) {
    opened.Failure = Cancelled(lookingUp);
    return opened;
  }
  if (found.Code) {
    opened.Failure = SourceFailure{lookingUp, found.Code};
    return opened;
  }
  // Each address is tried in turn; Failure holds only the latest attempt's reason, and a success
  // clears it.
  for (const SocketAddress& candidate : found.Addresses) {
    std::string peer = DescribeAddress(candidate);
    if (peer.rfind(HostShown(address.Host) + " ", 0) != 0) peer = address.Host + " (" + peer + ")";
    int error = 0;
    Descriptor fd = ConnectTo(candidate, stopFd, error);
    if (fd.Valid()) {
      opened.File = std::move(fd);
      opened.Peer = std::move(peer);
      opened.Failure.reset();
      return opened;
    }
    opened.Failure = SourceFailureFromErrno("connecting to " + peer, error);
    // A cancel ends the loop instead of trying the remaining addresses.
    if (error == ECANCELED) break;
  }
  return opened;
}

OpenedSource OpenUdp(const ReceiverAddress& address, int stopFd) {
  OpenedSource opened;
  LookupResult found = LookUpHost(address.Host, address.Port, SOCK_DGRAM, stopFd);
  if (found.Stopped || found.Code) {
    opened.Failure = found.Stopped ? Cancelled("binding " + address.Host)
                                   : SourceFailure{"binding " + address.Host, found.Code};
    return opened;
  }
  // Only the first address the lookup returns is bound.
  const SocketAddress& local = found.Addresses.front();
  opened.Peer = DescribeAddress(local);
  Descriptor fd(::socket(local.Family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  // Either a failed socket or a failed bind lands here; errno is read at once so it belongs to the
  // call that failed.
  if (!fd.Valid() || ::bind(fd.Get(), local.Get(), local.Length) != 0) {
    const int error = errno;
    opened.Failure = SourceFailureFromErrno("listening on " + opened.Peer, error);
    return opened;
  }
  opened.File = std::move(fd);
  return opened;
}

}  // namespace

// Both TCP kinds open the same way here; the serial port is opened without stopFd.
OpenedSource OpenSource(const ReceiverAddress& address, int stopFd) {
  switch (address.Kind) {
    case SourceKind::KissTcp:
    case SourceKind::TextTcp:
      return OpenTcp(address, stopFd);
    case SourceKind::TextUdp:
      return OpenUdp(address, stopFd);
    case SourceKind::KissSerial:
      return OpenSerialPort(address.Device, address.Baud);
  }
  // Reached only for a Kind value outside the enumerators.
  return {{}, SourceFailureFromErrno("opening the source", EINVAL), {}};
}

}  // namespace teska::receiver
