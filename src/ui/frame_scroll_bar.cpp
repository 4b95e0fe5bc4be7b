// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/frame_scroll_bar.h"

#include <QSignalBlocker>
#include <algorithm>

namespace teska::ui {

FrameScrollBar::FrameScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
  setRange(1, 1);
  setValue(1);
  setSingleStep(1);
  setPageStep(1);
  // A dragged thumb changes the position once, where it is released.
  setTracking(false);
  connect(this, &QScrollBar::valueChanged, this, &FrameScrollBar::EmitPosition);
}

int FrameScrollBar::Position() const {
  return Downwards() ? -value() : value();
}

void FrameScrollBar::SetMaximum(int maximum) {
  const int position = Position();
  {
    // Switching between the upward and the downward range rewrites Qt's value;
    // only a change of the position itself is signalled, below.
    const QSignalBlocker quiet(this);
    maximum_ = maximum;
    if (Downwards()) {
      // Positions 1 (left) and 0 (right); a position above 1 comes back to 1.
      setRange(-1, 0);
      setValue(-std::clamp(position, 0, 1));
    } else {
      setRange(1, maximum);
      setValue(std::clamp(position, 1, maximum));
    }
  }
  // Synchronous, so StepFrame runs nested in the caller.
  EmitPosition();
}

void FrameScrollBar::SetPosition(int position) {
  setValue(Downwards() ? -position : position);
}

void FrameScrollBar::EmitPosition() {
  const int position = Position();
  if (position == lastPosition_) return;
  lastPosition_ = position;
  emit PositionChanged(position);
}

}  // namespace teska::ui
