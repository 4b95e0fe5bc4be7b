// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/window/screen_fit.h"

#include <algorithm>

namespace teska::ui {

ScreenFit FitWindowToArea(QSize window, QMargins frame, QRect available, int scrollBarExtent) {
  const QSize inner = available.size().shrunkBy(frame);
  if (window.width() <= inner.width() && window.height() <= inner.height()) {
    QRect outer(QPoint(), window.grownBy(frame));
    outer.moveCenter(available.center());
    return {window, outer.topLeft(), false};
  }
  // A scroll bar for one direction takes room from the other, which may need one in turn.
  bool vertical = window.height() > inner.height();
  bool horizontal = window.width() + (vertical ? scrollBarExtent : 0) > inner.width();
  if (horizontal && !vertical) vertical = window.height() + scrollBarExtent > inner.height();
  const QSize wanted(window.width() + (vertical ? scrollBarExtent : 0),
                     window.height() + (horizontal ? scrollBarExtent : 0));
  return {wanted.boundedTo(inner), available.topLeft(), true};
}

}  // namespace teska::ui
