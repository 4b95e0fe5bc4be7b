// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>

namespace teska::forward {

// How one request ended: the server's status (0 when none came) and its answer body, cut, or
// the failure named.
struct PostAnswer {
  enum class Kind { Sent, Rejected, StopQueue, Retry } Outcome = Kind::Retry;
  long Status = 0;
  std::string Detail;
};

// What one request may take: its whole time, and how much of the answer is read.
struct PostLimits {
  std::chrono::milliseconds Timeout{30000};
  std::size_t MaxBody = 64 * 1024;
};

// The User-Agent every request carries: the program's name and version.
std::string UserAgent();

// The program's version, as the form's version field sends it.
std::string ProgramVersion();

// Sends form requests, one at a time: no redirect followed, certificates always checked.
class HttpPoster {
 public:
  explicit HttpPoster(PostLimits limits = {});

  PostAnswer Post(const std::string& url, const std::string& body,
                  const std::optional<std::string>& bearerToken);

 private:
  PostLimits limits_;
};

}  // namespace teska::forward
