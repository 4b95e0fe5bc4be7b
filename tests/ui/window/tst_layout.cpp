// SPDX-License-Identifier: GPL-3.0-or-later
// The window built from the layout table.
#include <QtTest>

#include "ui/form/layout_table.h"
#include "window_fixture.h"

using namespace teska::ui;

// Checks the window against MainWindowLayout(): each row's control, its place in pixels converted
// from twips by Pixels, and its container; then the window's fixed size and title-bar buttons.
class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  // Every row makes one control, found by its form name, at its place in its container.
  void theWindowIsBuiltFromTheTable() {
    test::WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    for (const LayoutRow& row : MainWindowLayout()) {
      const QString form = QString::fromLatin1(row.Name.data(), static_cast<qsizetype>(row.Name.size()));
      // A row with a negative Index names one control; an indexed row is looked up as form_index,
      // so index 17 of Option1 becomes "Option1_17".
      const QString name = row.Index < 0 ? form : QStringLiteral("%1_%2").arg(form).arg(row.Index);
      const QList<QWidget*> found = w.findChildren<QWidget*>(name);
      // Exactly one match: none means the row made no control, two mean a duplicated name.
      QCOMPARE(found.size(), 1);
      QWidget* widget = found.front();
      const TwipRect& r = row.Place;
      QCOMPARE(widget->pos(), QPoint(w.Pixels(r.Left), w.Pixels(r.Top)));
      // Size is checked only when the row gives a positive height.
      if (r.Height > 0) QCOMPARE(widget->size(), QSize(w.Pixels(r.Width), w.Pixels(r.Height)));
      // Any container other than the three frames means the client area.
      QWidget* expectedParent = row.Parent == Container::Frame1   ? static_cast<QWidget*>(ui.Frame1)
                                : row.Parent == Container::Frame2 ? static_cast<QWidget*>(ui.Frame2)
                                : row.Parent == Container::Frame3 ? static_cast<QWidget*>(ui.Frame3)
                                                                  : ui.ClientArea;
      QCOMPARE(widget->parentWidget(), expectedParent);
    }
    // Index 17 lies in the client area but at or past its right edge.
    QCOMPARE(ui.Option1[17]->parentWidget(), ui.ClientArea);
    QVERIFY(ui.Option1[17]->x() >= ui.ClientArea->width());
  }

  void theWindowHasAFixedClientAreaWithoutMinimiseOrMaximise() {
    test::WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    QCOMPARE(ui.ClientArea->size(), QSize(w.Pixels(ClientWidthTwips), w.Pixels(ClientHeightTwips)));
    // Equal minimum and maximum sizes keep the window from being resized.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(w.windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(w.windowFlags() & Qt::WindowCloseButtonHint);
  }
};

QTEST_MAIN(LayoutTest)
#include "tst_layout.moc"
