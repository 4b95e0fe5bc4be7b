#include "ui/frame_scroll_bar.h"

#include <algorithm>

namespace teska::ui {

FrameScrollBar::FrameScrollBar(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {
  setRange(1, 1);
  setValue(1);
  setSingleStep(1);
  setPageStep(1);
  // A dragged thumb changes the position once, where it is released.
  setTracking(false);
  connect(this, &QScrollBar::valueChanged, this, &FrameScrollBar::PositionChanged);
}

void FrameScrollBar::SetMaximum(int maximum) {
  maximum_ = maximum;
  // Qt keeps minimum <= maximum; a maximum of 0 becomes the range 0..1, which holds
  // both positions the window logic expects. setRange clamps the value and emits
  // valueChanged synchronously, which is the nested change the caller relies on.
  setRange(std::min(1, maximum), std::max(1, maximum));
}

}  // namespace teska::ui
