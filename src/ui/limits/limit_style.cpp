// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/limits/limit_style.h"

namespace teska::ui {

// Null for a state within limits. A critical state, high or low, gets the red background; any
// other out-of-limits state gets amber.
std::optional<QColor> LimitColour(limits::ValueState state) {
  if (!limits::IsOutOfLimits(state)) return std::nullopt;
  return limits::IsCritical(state) ? CriticalRed : WarningAmber;
}

QColor LimitLineColour(limits::LimitLevel level) {
  return level == limits::LimitLevel::Critical ? CriticalLine : WarningLine;
}

// Every state not listed, including one within limits, gets an empty tag. ValueMark then hides
// itself.
QString LimitTag(limits::ValueState state) {
  switch (state) {
    case limits::ValueState::CriticalHigh:
      return QStringLiteral("\u25B2");
    case limits::ValueState::CriticalLow:
      return QStringLiteral("\u25BC");
    case limits::ValueState::WarningHigh:
      return QStringLiteral("\u25B3");
    case limits::ValueState::WarningLow:
      return QStringLiteral("\u25BD");
    default:
      return {};
  }
}

// Every level other than Critical reads WARNING.
QString LevelText(limits::LimitLevel level) {
  return level == limits::LimitLevel::Critical ? QStringLiteral("CRITICAL") : QStringLiteral("WARNING");
}

}  // namespace teska::ui
