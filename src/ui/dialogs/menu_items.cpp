// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/dialogs/menu_items.h"

namespace teska::ui {

void InsertMenuItems(QMenu& menu, QAction* before, std::initializer_list<MenuItem> items) {
  for (const MenuItem& item : items) {
    // Name and Tip are read as Latin-1; a null before appends, so several items keep their order
    // at the menu's end.
    item.Action->setObjectName(QString::fromLatin1(item.Name));
    item.Action->setToolTip(QString::fromLatin1(item.Tip));
    item.Action->setStatusTip(QString::fromLatin1(item.Tip));
    menu.insertAction(before, item.Action);
  }
}

}  // namespace teska::ui
