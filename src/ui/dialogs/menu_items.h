// SPDX-License-Identifier: GPL-3.0-or-later
// A feature's items put into a window's menu: each named for tests and scripts, with one
// text as its tooltip and as its status-line text.
#pragma once

#include <QAction>
#include <QMenu>
#include <initializer_list>

namespace teska::ui {

struct MenuItem {
  QAction* Action;
  const char* Name;  // its objectName
  const char* Tip;
};

// Inserts items into menu before before (at its end where before is null), in their order.
void InsertMenuItems(QMenu& menu, QAction* before, std::initializer_list<MenuItem> items);

}  // namespace teska::ui
