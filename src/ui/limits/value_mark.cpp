// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/limits/value_mark.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

#include "ui/limits/limit_style.h"

namespace teska::ui {
namespace {

constexpr int FrameWidth = 2;

}  // namespace

ValueMark::ValueMark(QLineEdit& box) : QWidget(&box), box_(box) {
  setObjectName(box.objectName() + QStringLiteral("_Limit"));
  // Only drawn over the box: clicks, the tooltip and the keyboard reach the box itself.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  QFont font = box.font();
  font.setPointSizeF(font.pointSizeF() * 0.8);
  setFont(font);
  setGeometry(box.rect());
  box.installEventFilter(this);
  hide();
}

void ValueMark::Show(limits::ValueState state, bool selected) {
  const QString tag = LimitTag(state);
  const bool framed = selected && !tag.isEmpty();
  if (tag == tag_ && framed == framed_) return;
  tag_ = tag;
  framed_ = framed;
  // The tag takes its room from the box's text, never from a neighbour.
  const int room = tag_.isEmpty() ? 0 : QFontMetrics(font()).horizontalAdvance(tag_) + 2;
  box_.setTextMargins(0, 0, room, 0);
  const std::string_view name = limits::StateName(state);
  setAccessibleName(tag_.isEmpty() ? QString()
                                   : QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
  setVisible(!tag_.isEmpty());
  update();
}

void ValueMark::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  if (framed_) {
    painter.setPen(QPen(SelectionFrame, FrameWidth));
    painter.drawRect(
        QRectF(rect()).adjusted(FrameWidth / 2.0, FrameWidth / 2.0, -FrameWidth / 2.0, -FrameWidth / 2.0));
  }
  painter.setPen(Qt::black);
  painter.drawText(rect().adjusted(0, 0, -FrameWidth - 1, 0), Qt::AlignRight | Qt::AlignVCenter, tag_);
}

// The mark covers its box whatever size the box is given.
bool ValueMark::eventFilter(QObject* watched, QEvent* event) {
  if (watched == &box_ && event->type() == QEvent::Resize) setGeometry(box_.rect());
  return QWidget::eventFilter(watched, event);
}

}  // namespace teska::ui
