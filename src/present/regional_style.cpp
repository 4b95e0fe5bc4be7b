// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/regional_style.h"

#include <clocale>
#include <cstdlib>

namespace teska {
namespace {

constexpr const char* FallbackSeparator = ".";

// The locale the environment names for numbers, by the C library's precedence.
std::string NamedNumericLocale() {
  for (const char* variable : {"LC_ALL", "LC_NUMERIC", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
  }
  return "C";
}

// Puts the whole locale, or failing that its numeric part, as the environment
// selects it; false when not even the numeric part can be loaded.
bool SelectEnvironmentLocale() {
  if (std::setlocale(LC_ALL, "") != nullptr) return true;
  return std::setlocale(LC_NUMERIC, "") != nullptr;
}

}  // namespace

RegionalStyle ReadRegionalStyle() {
  const char* current = std::setlocale(LC_ALL, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  RegionalStyle regional{NumberStyle{FallbackSeparator}, {}};
  if (SelectEnvironmentLocale()) {
    const std::lconv* conventions = std::localeconv();
    if (conventions != nullptr && conventions->decimal_point != nullptr &&
        *conventions->decimal_point != '\0')
      regional.Style.DecimalSeparator = conventions->decimal_point;
  } else {
    regional.Problem = "the regional settings name the locale \"" + NamedNumericLocale() +
                       "\", which this system cannot load; numbers are written with \"" + FallbackSeparator +
                       "\"";
  }
  std::setlocale(LC_ALL, saved.c_str());
  return regional;
}

}  // namespace teska
