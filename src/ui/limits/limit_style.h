// SPDX-License-Identifier: GPL-3.0-or-later
// How a value out of limits looks in every window: its colour, and a tag that tells the
// same without colour, for an operator who cannot tell amber from red or grey.
#pragma once

#include <QColor>
#include <QString>
#include <optional>

#include "core/limits/limits.h"

namespace teska::ui {

// Backgrounds: amber, far from the selection's pale yellow, and a red that black text reads on.
inline const QColor WarningAmber{255, 176, 0};
inline const QColor CriticalRed{240, 64, 64};
// Lines on a white plot, darker for the same reason.
inline const QColor WarningLine{215, 135, 0};
inline const QColor CriticalLine{205, 20, 20};
// The selection's frame around a box that shows a limit colour in place of the highlight.
inline const QColor SelectionFrame{0, 0, 160};

// The background of a value in state; nullopt for one in limits, without limits or without a value.
std::optional<QColor> LimitColour(limits::ValueState state);
QColor LimitLineColour(limits::LimitLevel level);

// "▲" critical high, "▼" critical low, "△" warning high, "▽" warning low: the direction
// says the side, a filled mark the critical level. Empty for any other state.
QString LimitTag(limits::ValueState state);

// "CRITICAL", "WARNING".
QString LevelText(limits::LimitLevel level);

}  // namespace teska::ui
