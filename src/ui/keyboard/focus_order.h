// SPDX-License-Identifier: GPL-3.0-or-later
// The keyboard focus in reading order, with a visible mark on every control that holds it.
#pragma once

#include <vector>

class QWidget;

namespace teska::ui {

struct WindowControls;

// The channels in reading order: the System Status columns A, B and C, then the
// MEMS columns, each top to bottom. Channel 17, outside the client area, is not among them.
std::vector<int> ChannelsInReadingOrder();

// Tab runs: paste box, Clear, the option buttons in reading order, the go-to entry, the frame scroll bar.
// Every other control takes the focus by a click at most, and only where it can show it.
void SetFocusOrder(QWidget& window, const WindowControls& controls);

}  // namespace teska::ui
