// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/receiver/host_lookup.h"

#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

#include "core/descriptor.h"
#include "core/receiver/source_failure.h"

namespace teska::receiver {
namespace {

// What the lookup thread and the one waiting for it share; whichever lets go last frees it.
struct PendingLookup {
  std::mutex Lock;
  LookupResult Result;
  Descriptor Done;  // an eventfd, readable once Result is whole
};

LookupResult Resolve(const std::string& host, std::uint16_t port, int type, int flags) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = type;
  hints.ai_flags = flags | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  LookupResult result;
  const int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (code == EAI_SYSTEM) {
    result.Code = std::error_code(errno, std::generic_category());
    return result;
  }
  if (code != 0) {
    result.Code = std::error_code(code, LookupErrorCategory());
    return result;
  }
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_addrlen > sizeof(sockaddr_storage)) continue;
    SocketAddress address;
    std::memcpy(&address.Storage, entry->ai_addr, entry->ai_addrlen);
    address.Length = entry->ai_addrlen;
    address.Family = entry->ai_family;
    result.Addresses.push_back(address);
  }
  ::freeaddrinfo(found);
  if (result.Addresses.empty()) result.Code = ReceiverError::NoAddress;
  return result;
}

// Waits until answer or stop becomes readable: 0 for the answer, 1 for stop (which
// wins when both are), -1 with errno when the wait itself failed.
int WaitForAnswer(int answer, int stop) {
  pollfd fds[2] = {{answer, POLLIN, 0}, {stop, POLLIN, 0}};
  while (true) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (fds[1].revents != 0) return 1;
    if (fds[0].revents != 0) return 0;
  }
}

}  // namespace

LookupResult LookUpHost(const std::string& host, std::uint16_t port, int type, int stopFd) {
  LookupResult numeric = Resolve(host, port, type, AI_NUMERICHOST);
  // Only a name goes to the resolver: an address in numbers, or a failure, is the answer.
  if (numeric.Code != std::error_code(EAI_NONAME, LookupErrorCategory())) return numeric;

  auto pending = std::make_shared<PendingLookup>();
  pending->Done = Descriptor(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!pending->Done.Valid()) return {{}, std::error_code(errno, std::generic_category()), false};
  try {
    std::thread([pending, host, port, type] {
      LookupResult result = Resolve(host, port, type, 0);
      const std::lock_guard hold(pending->Lock);
      pending->Result = std::move(result);
      const std::uint64_t one = 1;
      (void)!::write(pending->Done.Get(), &one, sizeof one);
    }).detach();
  } catch (const std::system_error& failure) {
    return {{}, failure.code(), false};
  }
  const int woken = WaitForAnswer(pending->Done.Get(), stopFd);
  if (woken < 0) return {{}, std::error_code(errno, std::generic_category()), false};
  if (woken == 1) return {{}, {}, true};
  const std::lock_guard hold(pending->Lock);
  return std::move(pending->Result);
}

std::string DescribeAddress(const SocketAddress& address) {
  char host[NI_MAXHOST];
  char service[NI_MAXSERV];
  if (::getnameinfo(address.Get(), address.Length, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return "an address of an unknown kind";
  }
  std::string shown = address.Family == AF_INET6 ? std::string(1, '[').append(host).append(1, ']') : host;
  return shown.append(" port ").append(service);
}

}  // namespace teska::receiver
