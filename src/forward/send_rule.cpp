// SPDX-License-Identifier: GPL-3.0-or-later
#include "forward/send_rule.h"

#include <algorithm>

namespace teska::forward {

PostAnswer::Kind KindOfStatus(long status) {
  using Kind = PostAnswer::Kind;
  if (status >= 200 && status <= 299) return Kind::Sent;
  // This is checked before the 4xx range, so 401, 403, 404 and 405 stop the queue instead of
  // rejecting the frame.
  if (StopQueueReason(status)) return Kind::StopQueue;
  // A timeout or "too many requests" says nothing against the frame: it may go later.
  if (status == 408 || status == 429) return Kind::Retry;
  if (status >= 400 && status <= 499) return Kind::Rejected;
  // Every other status, such as 5xx, 1xx, 3xx or 0, is retried.
  return Kind::Retry;
}

std::optional<std::string> StopQueueReason(long status) {
  const std::string code = " (status " + std::to_string(status) + ")";
  switch (status) {
    case 401:
    case 403:
      return "The server refused the token" + code + ": check the token file.";
    case 404:
    case 405:
      return "The server takes no frames at this address" + code + ": check the server address.";
    default:
      return std::nullopt;
  }
}

std::chrono::seconds RetryDelay(int failuresInARow) {
  constexpr std::chrono::seconds first{30};
  constexpr std::chrono::seconds longest{30 * 60};
  std::chrono::seconds delay = first;
  // The doubling stops once longest is reached. Three failures give 30, 60, 120 s; seven give 1920
  // s, which the min cuts to 1800 s. A count of 1 or less gives 30 s.
  for (int failure = 1; failure < failuresInARow && delay < longest; ++failure) delay *= 2;
  return std::min(delay, longest);
}

// The rate is clamped to at least 1 so that zero or a negative rate never divides by zero; the
// default of 2 gives a 500 ms gap.
RequestPacer::RequestPacer(int requestsPerSecond)
    : gap_(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) /
           std::max(requestsPerSecond, 1)) {}

RequestPacer::Clock::duration RequestPacer::WaitBefore(Clock::time_point now) const {
  // Before the first Started, a request may start at once.
  if (!last_) return Clock::duration::zero();
  const Clock::time_point next = *last_ + gap_;
  return now >= next ? Clock::duration::zero() : next - now;
}

void RequestPacer::Started(Clock::time_point now) {
  last_ = now;
}

}  // namespace teska::forward
