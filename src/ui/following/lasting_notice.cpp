// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/following/lasting_notice.h"

#include <QCoreApplication>
#include <QEvent>

namespace teska::ui {

LastingNotice::LastingNotice(QWidget& window, QObject* parent) : QObject(parent), window_(window) {
  minimum_.setSingleShot(true);
  minimum_.setInterval(MinimumHoldMilliseconds);
  connect(&minimum_, &QTimer::timeout, this, &LastingNotice::EndIfDue);
}

LastingNotice::~LastingNotice() {
  Drop();
}

// Keys and clicks reach the widget under the focus or the mouse, not the window: the
// application's events are watched, only while a notice holds.
void LastingNotice::Hold() {
  if (!holding_) QCoreApplication::instance()->installEventFilter(this);
  holding_ = true;
  acted_ = false;
  minimum_.start();
}

void LastingNotice::Drop() {
  if (!holding_) return;
  holding_ = false;
  minimum_.stop();
  if (QCoreApplication* application = QCoreApplication::instance()) application->removeEventFilter(this);
}

bool LastingNotice::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  if (type != QEvent::KeyPress && type != QEvent::MouseButtonPress) return false;
  const auto* widget = qobject_cast<const QWidget*>(watched);
  if (widget == nullptr || widget->window() != &window_) return false;
  acted_ = true;
  EndIfDue();
  return false;
}

void LastingNotice::EndIfDue() {
  if (!holding_ || !acted_ || minimum_.isActive()) return;
  Drop();
  emit Ended();
}

}  // namespace teska::ui
