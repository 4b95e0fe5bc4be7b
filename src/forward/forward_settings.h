// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace teska::forward {

// What a station shares its receptions with, and as whom. The token itself is never kept:
// only the path of the file that holds it.
struct ForwardSettings {
  std::string Server;
  std::int64_t Norad = 0;
  std::string Callsign;
  double Latitude = 0;
  double Longitude = 0;
  std::string TokenFile;
};

// The operator's message saying why nothing can be sent with these settings, or nothing when
// they are complete.
std::optional<std::string> WhyNothingIsSent(const ForwardSettings& settings);

// Why a server address is refused, or nothing when it may be used: https to any host, plain
// http only to this machine's loopback address (for local relays and tests).
std::optional<std::string> CheckServerAddress(std::string_view url);

// Whether an address names this machine's loopback (127.0.0.0/8, [::1] or localhost), as the
// address check reads it.
bool IsLoopbackServer(std::string_view url);

// The preset address of the common open server; the operator may change it.
std::string DefaultServer();

}  // namespace teska::forward
