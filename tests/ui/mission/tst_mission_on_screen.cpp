// SPDX-License-Identifier: GPL-3.0-or-later
// The mission window opened from the main window on screens of three sizes: within the
// screen's free area, beside the main window where there is room for it, and its status
// line on the screen, where the refusal of a third unit is read.
// The offscreen platform gives this test three screens side by side (screens.json).
#include <QScreen>
#include <QTest>

#include "../window_fixture.h"
#include "mission_fixture.h"
#include "ui/mission/window_placement.h"

namespace teska::ui::mission::test {
namespace {

using teska::ui::test::WindowFixture;

QScreen* ScreenNamed(const QString& name) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (screen->name() == name) return screen;
  }
  return nullptr;
}

QString Text(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

}  // namespace

class MissionOnScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void theMissionWindowOpensOnTheScreenBesideTheMainWindow_data() {
    QTest::addColumn<QString>("screen");
    QTest::addColumn<bool>("beside");
    QTest::newRow("1920x1080: beside the centred main window") << "desktop" << true;
    QTest::newRow("1366x768: beside the main window") << "laptop" << true;
    QTest::newRow("1024x600: against the screen's edge, over the least") << "netbook" << false;
  }

  void theMissionWindowOpensOnTheScreenBesideTheMainWindow() {
    QFETCH(QString, screen);
    QFETCH(bool, beside);
    QScreen* target = ScreenNamed(screen);
    QVERIFY2(target, "the offscreen platform was started without screens.json");
    MissionFixture archive;
    WindowFixture main;
    main.window->setScreen(target);
    main.window->move(target->availableGeometry().topLeft());
    main.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(main.window.get()));
    main.OpenArchive(archive.archiveName);
    main.Archive().MissionAction()->trigger();
    MissionWindow* mission = main.Archive().Mission();
    QVERIFY(mission != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(mission));
    QTRY_VERIFY(mission->LogsRead());

    const QRect area = target->availableGeometry();
    const QRect shown = mission->frameGeometry();
    const QRect mainFrame = main.window->frameGeometry();
    QVERIFY2(area.contains(shown), qPrintable(Text(shown) + " on " + Text(area)));
    if (beside) {
      QVERIFY2(!shown.intersects(mainFrame), qPrintable(Text(shown) + " over " + Text(mainFrame)));
    } else {
      // Too little room on either side: it covers no more of the main window than it must.
      QCOMPARE(mission->width(), mission->minimumSizeHint().width());
      QVERIFY(shown.right() == area.right() || shown.left() == area.left());
    }

    // A third unit is refused in the status line, which stands whole on the screen.
    const MissionControls ui(*mission);
    ui.Channels->SetTicked(18, true);
    ui.Channels->SetTicked(20, true);
    ui.Channels->SetTicked(7, true);
    QCOMPARE(ui.Plot->Series().size(), 2u);
    QVERIFY2(ui.Note->text().contains(QStringLiteral("at most two units")), qPrintable(ui.Note->text()));
    QVERIFY(ui.Note->isVisible());
    const QRect note(ui.Note->mapToGlobal(QPoint()), ui.Note->size());
    QVERIFY2(area.contains(note), qPrintable(Text(note) + " on " + Text(area)));
    QVERIFY(ui.Note->height() >= ui.Note->heightForWidth(ui.Note->width()));
  }

  // Where a second window goes, for the cases the screens above do not reach.
  void aWindowIsPlacedWithinTheFreeArea_data() {
    QTest::addColumn<QRect>("beside");
    QTest::addColumn<QRect>("expected");
    const QMargins frame(2, 30, 2, 2);
    const QRect area(0, 40, 1366, 728);  // a panel across the top
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QRect>("area");
    // The window beside fills the left: the new one takes the room on the right.
    QTest::newRow("room on the right") << QRect(0, 40, 700, 600) << QRect(702, 70, 662, 696) << frame << area;
    // Beside a window on the right, it goes left.
    QTest::newRow("room on the left") << QRect(666, 100, 700, 600) << QRect(2, 70, 662, 696) << frame << area;
    // No window beside: the size it wants, centred.
    QTest::newRow("nothing beside") << QRect() << QRect(93, 70, 1180, 696) << frame << area;
    // Too little room either side: the least width, against the roomier side's edge.
    QTest::newRow("no room") << QRect(300, 40, 800, 600) << QRect(2, 70, 500, 696) << frame << area;
  }

  void aWindowIsPlacedWithinTheFreeArea() {
    QFETCH(QRect, beside);
    QFETCH(QRect, expected);
    QFETCH(QMargins, frame);
    QFETCH(QRect, area);
    const std::optional<QRect> next = beside.isNull() ? std::nullopt : std::optional(beside);
    const QRect placed = PlaceWindow(area, frame, QSize(1180, 780), QSize(500, 400), next);
    QCOMPARE(placed, expected);
    QVERIFY(area.contains(placed.marginsAdded(frame)));
  }
};

}  // namespace teska::ui::mission::test

QTEST_MAIN(teska::ui::mission::test::MissionOnScreenTest)
#include "tst_mission_on_screen.moc"
