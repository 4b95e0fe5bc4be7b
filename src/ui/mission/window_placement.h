// SPDX-License-Identifier: GPL-3.0-or-later
// Where a second window opens: on the screen's free area, frame and all, beside a window
// already there where the room beside it takes the new one, so that neither hides the other.
#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <optional>

namespace teska::ui::mission {

// The geometry (without its frame) of a window that would like to be wanted and can be no
// smaller than least, framed by frame, on available. Beside a window whose frame is
// beside: on the side with more room, as wide as that room allows up to wanted; where the
// room is narrower than least, at least wide against the screen's edge on that side, so
// that it covers as little as it can. Without one: centred. Never beyond available, where
// least itself fits.
QRect PlaceWindow(QRect available, QMargins frame, QSize wanted, QSize least, std::optional<QRect> beside);

}  // namespace teska::ui::mission
