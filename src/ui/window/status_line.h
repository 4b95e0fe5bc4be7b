// SPDX-License-Identifier: GPL-3.0-or-later
// The status line's text: one too long for the line is elided in the middle, so both
// the start of a path and the file name stay readable; the whole text is the tooltip.
#pragma once

#include <QLineEdit>

namespace teska::ui {

void ShowElidedInMiddle(QLineEdit& line, const QString& text);

}  // namespace teska::ui
