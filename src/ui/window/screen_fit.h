// SPDX-License-Identifier: GPL-3.0-or-later
// Where the main window goes on a screen: whole and centred when it fits, otherwise
// as large as the screen's free area at its top-left, its client area scrolling.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace teska::ui {

struct ScreenFit {
  QSize Size;           // the window without its frame
  QPoint FrameTopLeft;  // where the frame's top-left corner goes
  bool Scrolls = false;
};

// window: the unscrolled window without frame; frame: the window manager's borders;
// available: the screen's free area; scrollBarExtent: the thickness of a scroll bar.
ScreenFit FitWindowToArea(QSize window, QMargins frame, QRect available, int scrollBarExtent);

}  // namespace teska::ui
