// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mission/window_placement.h"

#include <algorithm>

namespace teska::ui::mission {

QRect PlaceWindow(QRect available, QMargins frame, QSize wanted, QSize least, std::optional<QRect> beside) {
  // The largest client size that, with its frame, fits inside available.
  const QSize most = available.size().shrunkBy(frame);
  // least gives way to most, so on a small screen the window fits rather than keeping its least
  // size.
  QSize size = wanted.boundedTo(most).expandedTo(least.boundedTo(most));
  QRect outer(QPoint(), size.grownBy(frame));
  outer.moveCenter(available.center());
  if (beside) {
    const int roomRight = available.right() - beside->right();
    const int roomLeft = beside->left() - available.left();
    // Takes the side of beside with more room, the right on a tie: available 0–1919 with beside
    // 0–999 gives 920 right, 0 left.
    const bool right = roomRight >= roomLeft;
    const int room = std::max(roomRight, roomLeft) - frame.left() - frame.right();
    // Narrows to that side's room but never below least (capped by most), a bound the size already
    // meets.
    size.setWidth(std::clamp(room, std::min(least.width(), most.width()), size.width()));
    outer.setSize(size.grownBy(frame));
    // On the right it starts just past beside's edge, pulled left to stay within available even if
    // that overlaps beside.
    outer.moveLeft(right ? std::min(beside->right() + 1, available.right() + 1 - outer.width())
                         : std::max(beside->left() - outer.width(), available.left()));
    // Tops line up with beside, kept within available.
    outer.moveTop(std::clamp(beside->top(), available.top(), available.bottom() + 1 - outer.height()));
  }
  // The frame is taken off again, so the result is the client rectangle.
  return outer.marginsRemoved(frame);
}

}  // namespace teska::ui::mission
