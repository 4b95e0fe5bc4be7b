// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "forward/http_poster.h"

namespace teska::forward {

// What a server's answer status means for the reception and for the queue.
PostAnswer::Kind KindOfStatus(long status);

// The fault a status that stops the queue points at (a wrong token or a wrong address), or
// nothing for any other status.
std::optional<std::string> StopQueueReason(long status);

// How long to wait before the next attempt after this many failures in a row (1 or more):
// 30 s, doubling, at most 30 min.
std::chrono::seconds RetryDelay(int failuresInARow);

// Keeps requests at most two a second: told when each request starts, it says how long to wait
// before the next one. It reads no clock itself.
class RequestPacer {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RequestPacer(int requestsPerSecond = 2);

  // How long to wait at `now` before a request may start (zero when it may start at once).
  Clock::duration WaitBefore(Clock::time_point now) const;
  // Notes that a request started at `now`.
  void Started(Clock::time_point now);

 private:
  Clock::duration gap_;
  std::optional<Clock::time_point> last_;
};

}  // namespace teska::forward
