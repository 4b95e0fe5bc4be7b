// SPDX-License-Identifier: GPL-3.0-or-later
// The main window on screens of every size: whole and centred where it fits, and
// otherwise on the screen's free area from its top-left, its client area scrolling.
// The offscreen platform gives this test three screens side by side (screens.json).
#include <QMenuBar>
#include <QScrollBar>
#include <QtTest>

#include "ui/form/layout_table.h"
#include "ui/window/screen_fit.h"
#include "window_fixture.h"

using namespace teska::ui;
using teska::ui::test::WindowFixture;

namespace {

QScreen* ScreenNamed(const QString& name) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name() == name) return screen;
  }
  return nullptr;
}

}  // namespace

class ScreensTest : public QObject {
  Q_OBJECT

 private slots:
  void theWindowFitsTheScreensFreeArea_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("scrolls");
    QTest::newRow("1920x1080 desktop: unchanged and centred") << "desktop" << false;
    QTest::newRow("1366x768 laptop: fits and scrolls") << "laptop" << true;
    QTest::newRow("1024x600 netbook: fits and scrolls") << "netbook" << true;
  }

  void theWindowFitsTheScreensFreeArea() {
    QFETCH(QString, screen);
    QFETCH(bool, scrolls);
    QScreen* target = ScreenNamed(screen);
    QVERIFY2(target, "the offscreen platform was started without screens.json");
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const QSize unscrolled = w.size();
    w.setScreen(target);
    w.move(target->availableGeometry().topLeft());
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QRect area = target->availableGeometry();
    const QRect frame = w.frameGeometry();
    QVERIFY2(area.contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                  .arg(frame.x())
                                                  .arg(frame.y())
                                                  .arg(frame.width())
                                                  .arg(frame.height())));
    // The layout inside never changes; only the scroll area around it does.
    QCOMPARE(ui.ClientArea->size(), QSize(w.Pixels(ClientWidthTwips), w.Pixels(ClientHeightTwips)));
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QScrollBar* vertical = ui.ClientScroller->verticalScrollBar();
    if (scrolls) {
      QCOMPARE(frame.topLeft(), area.topLeft());
      QVERIFY(vertical->isVisible());
      QVERIFY(vertical->maximum() > 0);
      // Scrolled to its end, the bottom row is on the screen.
      vertical->setValue(vertical->maximum());
      ui.ClientScroller->horizontalScrollBar()->setValue(ui.ClientScroller->horizontalScrollBar()->maximum());
      const QRect bar(ui.HScroll1->mapToGlobal(QPoint()), ui.HScroll1->size());
      QVERIFY(area.contains(bar));
      QVERIFY(ui.ClientScroller->viewport()->rect().contains(
          QRect(ui.HScroll1->mapTo(ui.ClientScroller->viewport(), QPoint()), ui.HScroll1->size())));
    } else {
      QCOMPARE(w.size(), unscrolled);
      QVERIFY(!vertical->isVisible());
      QVERIFY(!ui.ClientScroller->horizontalScrollBar()->isVisible());
      QVERIFY(qAbs(frame.center().x() - area.center().x()) <= 1);
      QVERIFY(qAbs(frame.center().y() - area.center().y()) <= 1);
    }
    // File/Open and Clear stay reachable: the menu bar and the top of the client area are on the screen.
    QVERIFY(area.contains(QRect(w.menuBar()->mapToGlobal(QPoint()), w.menuBar()->size())));
    ui.ClientScroller->verticalScrollBar()->setValue(0);
    ui.ClientScroller->horizontalScrollBar()->setValue(0);
    QVERIFY(area.contains(QRect(ui.Command1->mapToGlobal(QPoint()), ui.Command1->size())));
  }

  // On a small screen the keyboard reaches every control: the client area scrolls to the focus.
  void tabbingToAControlOutOfViewScrollsItIntoView() {
    QScreen* netbook = ScreenNamed(QStringLiteral("netbook"));
    QVERIFY(netbook);
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    f.Paste(teska::ui::test::FrameText(20, 0));
    w.setScreen(netbook);
    w.move(netbook->availableGeometry().topLeft());
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const QRect visibleBefore = ui.ClientScroller->viewport()->rect();
    QVERIFY(!visibleBefore.contains(
        QRect(ui.GoToFrame->mapTo(ui.ClientScroller->viewport(), QPoint()), ui.GoToFrame->size())));
    ui.Command1->setFocus();
    for (int i = 0; i < 200 && !ui.GoToFrame->hasFocus(); ++i)
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(ui.GoToFrame->hasFocus());
    QVERIFY(ui.ClientScroller->viewport()->rect().contains(
        QRect(ui.GoToFrame->mapTo(ui.ClientScroller->viewport(), QPoint()), ui.GoToFrame->size())));
  }

  // The arithmetic alone, on the sizes the window has at 96 dots per inch.
  void theFitScrollsOnlyInTheDirectionsThatNeedIt_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("scrolls");
    const QSize window(764, 866);
    QTest::newRow("large screen: unchanged") << QRect(0, 0, 1920, 1050) << window << false;
    QTest::newRow("too low: the vertical bar widens the window")
        << QRect(0, 0, 1366, 740) << QSize(764 + 14, 740 - 22) << true;
    QTest::newRow("too low and too narrow: both bars")
        << QRect(0, 0, 700, 560) << QSize(700 - 2, 560 - 22) << true;
    QTest::newRow("too narrow only: the horizontal bar makes it too low as well")
        << QRect(0, 0, 700, 866 + 22) << QSize(700 - 2, 866) << true;
  }

  void theFitScrollsOnlyInTheDirectionsThatNeedIt() {
    QFETCH(QRect, available);
    QFETCH(QSize, size);
    QFETCH(bool, scrolls);
    const ScreenFit fit = FitWindowToArea(QSize(764, 866), QMargins(1, 21, 1, 1), available, 14);
    QCOMPARE(fit.Size, size);
    QCOMPARE(fit.Scrolls, scrolls);
    if (scrolls) QCOMPARE(fit.FrameTopLeft, available.topLeft());
  }
};

QTEST_MAIN(ScreensTest)
#include "tst_screens.moc"
