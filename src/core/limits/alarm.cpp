// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/limits/alarm.h"

namespace teska::limits {

std::string_view AlarmName(AlarmLevel level) {
  switch (level) {
    case AlarmLevel::None:
      return "none";
    case AlarmLevel::Warning:
      return "warning";
    case AlarmLevel::Critical:
      return "critical";
  }
  return "";
}

AlarmLevel Alarm::Take(ValueState state) {
  if (state == ValueState::NoValue || state == ValueState::NoLimit) return level_;
  if (IsOutOfLimits(state)) {
    ++outRun_;
    inRun_ = 0;
    criticalInRun_ = criticalInRun_ || IsCritical(state);
    calmRun_ = IsCritical(state) ? 0 : calmRun_ + 1;
  } else {
    ++inRun_;
    ++calmRun_;
    outRun_ = 0;
    criticalInRun_ = false;
  }
  if (level_ == AlarmLevel::None) {
    if (outRun_ >= frames_.MinViolations) {
      const bool critical = criticalInRun_ && calmRun_ < frames_.MinConformance;
      level_ = critical ? AlarmLevel::Critical : AlarmLevel::Warning;
    }
  } else if (inRun_ >= frames_.MinConformance) {
    level_ = AlarmLevel::None;
  } else if (calmRun_ == 0) {
    level_ = AlarmLevel::Critical;
  } else if (level_ == AlarmLevel::Critical && calmRun_ >= frames_.MinConformance) {
    level_ = AlarmLevel::Warning;
  }
  return level_;
}

}  // namespace teska::limits
