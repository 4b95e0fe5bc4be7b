// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/status_line.h"

#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QToolTip>

namespace teska::ui {
namespace {

const QString PartSeparator = QStringLiteral("  |  ");

// Shows the tooltip of the line it watches when the line is clicked: a list of damaged
// values or a deep path is read whole without waiting for the mouse to rest on it.
class WholeTextOnClick : public QObject {
 public:
  explicit WholeTextOnClick(QLineEdit& line) : QObject(&line), line_(line) { line.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &line_ || event->type() != QEvent::MouseButtonRelease) return false;
    if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton || line_.toolTip().isEmpty())
      return false;
    // Shown until the mouse leaves the line, or for half a minute: a long list takes a while to read.
    QToolTip::showText(line_.mapToGlobal(QPoint(0, 0)), line_.toolTip(), &line_, line_.rect(), 30000);
    return false;
  }

 private:
  QLineEdit& line_;
};

}  // namespace

void ShowElidedInMiddle(QLineEdit& line, const QString& text) {
  ShowElidedInMiddle(line, text.isEmpty() ? QStringList() : QStringList{text});
}

void ShowElidedInMiddle(QLineEdit& line, const QStringList& parts) {
  const QString text = parts.join(PartSeparator);
  QStyleOptionFrame option;
  option.initFrom(&line);
  option.lineWidth =
      line.hasFrame() ? line.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, &line) : 0;
  const QRect area = line.style()->subElementRect(QStyle::SE_LineEditContents, &option, &line);
  // The line edit keeps a margin of two pixels on each side of its text.
  const QString shown = line.fontMetrics().elidedText(text, Qt::ElideMiddle, area.width() - 4);
  line.setText(shown);
  line.setCursorPosition(0);
  line.setToolTip(shown == text ? QString() : parts.join(QLatin1Char('\n')));
}

void ShowWholeTextOnClick(QLineEdit& line) {
  new WholeTextOnClick(line);
}

}  // namespace teska::ui
