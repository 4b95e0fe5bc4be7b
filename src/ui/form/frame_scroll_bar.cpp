// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/form/frame_scroll_bar.h"

#include <QSignalBlocker>

namespace teska::ui {

FrameScrollBar::FrameScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
  setRange(1, 1);
  setValue(1);
  setSingleStep(1);
  setPageStep(1);
  // A dragged thumb changes the position once, where it is released.
  setTracking(false);
  connect(this, &QScrollBar::valueChanged, this, [this] { emit PositionChanged(Position()); });
}

int FrameScrollBar::Position() const {
  return Downwards() ? -value() : value();
}

void FrameScrollBar::ShowRange(int maximum, int position) {
  const QSignalBlocker quiet(this);
  maximum_ = maximum;
  if (Downwards()) {
    // Positions 1 (left) and 0 (right).
    setRange(-1, 0);
  } else {
    setRange(1, maximum);
  }
  SetPosition(position);
}

void FrameScrollBar::SetPosition(int position) {
  setValue(Downwards() ? -position : position);
}

}  // namespace teska::ui
