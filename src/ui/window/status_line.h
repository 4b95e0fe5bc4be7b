// SPDX-License-Identifier: GPL-3.0-or-later
// The status line's text: one too long for the line is elided in the middle, so both
// the start of a path and the file name stay readable; the whole text is the tooltip,
// and a click on the line shows it too.
#pragma once

#include <QLineEdit>
#include <QStringList>

namespace teska::ui {

void ShowElidedInMiddle(QLineEdit& line, const QString& text);

// Several pieces of news side by side ("SYST frame 7: ... not in the frame  |  /logs/pass.txt"),
// each on a line of its own in the tooltip.
void ShowElidedInMiddle(QLineEdit& line, const QStringList& parts);

// A click on the line shows its whole text while the line shows it elided.
void ShowWholeTextOnClick(QLineEdit& line);

}  // namespace teska::ui
