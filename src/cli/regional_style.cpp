/*
 * Reads the numeric locale's radix character from the environment, or "." when it cannot be read.
 */
#include "cli/regional_style.h"

#include <langinfo.h>

#include <clocale>

namespace teska::cli {

std::string RegionalDecimalSeparator() {
  std::string separator = ".";
  if (std::setlocale(LC_NUMERIC, "") != nullptr) {
    const char* radix = ::nl_langinfo(RADIXCHAR);
    if (radix != nullptr && *radix != '\0') separator = radix;
  }
  // This runs even when setlocale failed, so LC_NUMERIC always ends as "C".
  std::setlocale(LC_NUMERIC, "C");
  return separator;
}

}  // namespace teska::cli
