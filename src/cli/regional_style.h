// The decimal separator of the user's regional settings, without Qt.
#pragma once

#include <string>

namespace teska::cli {

// The radix character of the locale the environment names for numbers (LC_ALL,
// LC_NUMERIC, LANG), as the C library reads it; "." when that locale is missing.
// The program's own locale is left at "C", so nothing else changes with it.
std::string RegionalDecimalSeparator();

}  // namespace teska::cli
