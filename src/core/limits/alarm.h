// SPDX-License-Identifier: GPL-3.0-or-later
// A channel's alarm: what the alarm list, the archive and the exit status report. A
// value's state is immediate; the alarm follows it only once it persisted, so that one
// stray frame does not raise it and one good frame does not clear it.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/limits/limits.h"

namespace teska::limits {

enum class AlarmLevel : std::uint8_t { None, Warning, Critical };

inline constexpr AlarmLevel AlarmOf(LimitLevel level) {
  return level == LimitLevel::Critical ? AlarmLevel::Critical : AlarmLevel::Warning;
}
// "none", "warning", "critical".
std::string_view AlarmName(AlarmLevel level);

// One channel's alarm over its frames in order, fed the state of each frame's value:
// - it is raised by MinViolations frames in a row out of limits, at any level;
// - it clears after MinConformance frames in a row in limits;
// - while raised it is CRITICAL from the first critical frame on, and falls back to
//   WARNING only after MinConformance frames in a row that are not critical. A run that
//   raises it counts too: it is raised CRITICAL when a critical frame of that run lies
//   fewer than MinConformance non-critical frames back;
// - a frame without the value (NoValue), or a channel without limits (NoLimit), leaves
//   every count as it was.
class Alarm {
 public:
  explicit Alarm(Persistence frames) : frames_(frames) {}

  // The next frame's state; the alarm after it. Inline: it runs for every value out of
  // limits, and every value of a raised alarm.
  AlarmLevel Take(ValueState state);
  AlarmLevel Level() const { return level_; }

  // No alarm and no frame out of limits counting towards one: a value in limits then
  // changes nothing that could ever matter, so a caller may skip it.
  bool Quiet() const { return level_ == AlarmLevel::None && outRun_ == 0; }

 private:
  Persistence frames_;
  AlarmLevel level_ = AlarmLevel::None;
  std::int64_t outRun_ = 0;     // frames in a row out of limits
  std::int64_t inRun_ = 0;      // frames in a row in limits
  std::int64_t calmRun_ = 0;    // frames in a row that are not critical
  bool criticalInRun_ = false;  // a critical frame among the outRun_ frames
};

inline AlarmLevel Alarm::Take(ValueState state) {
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
