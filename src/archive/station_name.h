// SPDX-License-Identifier: GPL-3.0-or-later
// What may name a receiving station: the one rule every place that takes a station's
// name (the command lines, the window's setting) asks.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace teska::archive {

// Why name cannot name a station, or nullopt when it can. A station is named by visible
// text: not empty, not blanks alone, and without a control character (a line end would
// break every listing of the archive's logs; an empty name would stand for every station
// where a station is asked for).
[[nodiscard]] std::optional<std::string> StationNameProblem(std::string_view name);

}  // namespace teska::archive
