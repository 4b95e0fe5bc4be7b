// SPDX-License-Identifier: GPL-3.0-or-later
// What a value box shows of its value's state against the limits, drawn over the box: the
// tag that tells the state without colour, at the box's right end inside its text margin,
// and the selection's frame where the limit colour took the place of the highlight. A
// child of the box, so that no control of the window moves or changes its size.
#pragma once

#include <QLineEdit>
#include <QWidget>

#include "core/limits/limits.h"

namespace teska::ui {

class ValueMark : public QWidget {
  Q_OBJECT

 public:
  // Marks box, which owns the mark.
  explicit ValueMark(QLineEdit& box);

  // The value's state; selected: the box's channel is the one chosen. The box's colour is
  // its owner's to set.
  void Show(limits::ValueState state, bool selected);
  // The tag shown, empty for none.
  QString Tag() const { return tag_; }
  // Whether the selection's frame is drawn.
  bool Framed() const { return framed_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit& box_;
  QString tag_;
  bool framed_ = false;
};

}  // namespace teska::ui
