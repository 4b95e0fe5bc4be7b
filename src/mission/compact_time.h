// SPDX-License-Identifier: GPL-3.0-or-later
// Mission time in one short form of one shape for every length, so that times in a column
// line up and read alike: "0 d 00:17:12", "1 d 00:00:00", "-2 d 03:04:05".
#pragma once

#include <string>

namespace teska::mission {

// seconds, rounded to the nearest whole second, as days and hours:minutes:seconds; a time
// before zero with a "-" in front; "" for a time that is not finite.
std::string CompactElapsed(double seconds);

}  // namespace teska::mission
