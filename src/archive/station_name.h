// SPDX-License-Identifier: GPL-3.0-or-later
// The name of a receiving station, under which an archive files the receptions of its logs.
// It is shown in listings and status lines and written into exports: it must be there to
// see, and stay on one line without changing how a terminal shows what follows it.
#pragma once

#include <string>
#include <string_view>

namespace teska::archive {

// Why name (UTF-8) cannot name a station: "the station name cannot be empty or blank" (no
// character but spaces, Unicode's included), "the station name cannot hold a control
// character" (C0, DEL or C1); empty when it can. Every front end asks this one rule.
std::string StationNameProblem(std::string_view name);

}  // namespace teska::archive
