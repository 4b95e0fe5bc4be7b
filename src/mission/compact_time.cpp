// SPDX-License-Identifier: GPL-3.0-or-later
#include "mission/compact_time.h"

#include <cmath>
#include <cstdio>

namespace teska::mission {

std::string CompactElapsed(double seconds) {
  if (!std::isfinite(seconds)) return {};
  char text[64];
  // Beyond this many seconds (some 30 million years) days are no help: the seconds as such.
  constexpr double Largest = 1e15;
  const double whole = std::round(std::fabs(seconds));
  if (whole > Largest) {
    std::snprintf(text, sizeof text, "%.6g s", seconds);
    return text;
  }
  const auto total = static_cast<long long>(whole);
  std::snprintf(text, sizeof text, "%s%lld d %02lld:%02lld:%02lld", seconds < 0 && total > 0 ? "-" : "",
                total / 86400, total / 3600 % 24, total / 60 % 60, total % 60);
  return text;
}

}  // namespace teska::mission
