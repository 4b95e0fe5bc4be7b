// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/limits/alarm.h"

namespace teska::limits {

// Each of the three levels has a lowercase word, spelled as LevelName spells warning and critical.
std::string_view AlarmName(AlarmLevel level) {
  switch (level) {
    case AlarmLevel::None:
      return "none";
    case AlarmLevel::Warning:
      return "warning";
    case AlarmLevel::Critical:
      return "critical";
  }
  // Reached only for a value outside the three enumerators.
  return "";
}

}  // namespace teska::limits
