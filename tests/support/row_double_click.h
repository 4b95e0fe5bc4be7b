// SPDX-License-Identifier: GPL-3.0-or-later
// A double click on a row of an item view as a mouse sends it: press and release, then the
// double click and its release. QTest's own double click on a widget sends the double click
// alone, which an item view takes as a first press, never as a double click.
#pragma once

#include <QAbstractItemView>
#include <QModelIndex>
#include <QtTest>

namespace teska::testing {

inline void DoubleClickRow(QAbstractItemView& view, const QModelIndex& index) {
  const QPoint at = view.visualRect(index).center();
  QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
  QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at);
}

}  // namespace teska::testing
