// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/status_line.h"

#include <QStyle>
#include <QStyleOptionFrame>

namespace teska::ui {

void ShowElidedInMiddle(QLineEdit& line, const QString& text) {
  QStyleOptionFrame option;
  option.initFrom(&line);
  option.lineWidth =
      line.hasFrame() ? line.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &line) : 0;
  const QRect area = line.style()->subElementRect(QStyle::SE_LineEditContents, &option, &line);
  // The line edit keeps a margin of two pixels on each side of its text.
  const QString shown = line.fontMetrics().elidedText(text, Qt::ElideMiddle, area.width() - 4);
  line.setText(shown);
  line.setCursorPosition(0);
  line.setToolTip(shown == text ? QString() : text);
}

}  // namespace teska::ui
