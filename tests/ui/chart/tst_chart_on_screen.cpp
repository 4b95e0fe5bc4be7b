// SPDX-License-Identifier: GPL-3.0-or-later
// What the chart leaves on screen after it changed: exactly a fresh drawing of what it
// now holds, with no mark where there is no point. Read from the window's own pixels,
// as the screen shows them, on a screen that holds the whole window.
#include <QLineSeries>
#include <QScreen>
#include <QValueAxis>
#include <QtTest>

#include "window_fixture.h"

using namespace teska::ui;
using teska::ui::test::FrameText;
using teska::ui::test::SystLine;
using teska::ui::test::WindowFixture;

namespace {

// Twelve SYST frames whose battery voltage is missing (no number) from frames 4, 5 and 9.
std::string FramesWithGaps() {
  std::string text;
  for (int i = 1; i <= 12; ++i) {
    std::string line = SystLine(i);
    if (i == 4 || i == 5 || i == 9) line.replace(line.find(" 0C00 "), 6, " ZZZZ ");
    text += line + "\r\n";
  }
  return text;
}

// Pixels of the chart as the window shows them that differ from a drawing of the chart made now.
int StrayPixels(const WindowFixture& f) {
  QWidget* view = f.ui.MSChart1->viewport();
  const QImage shown = QGuiApplication::primaryScreen()
                           ->grabWindow(f.window->winId())
                           .toImage()
                           .copy(QRect(view->mapTo(f.window.get(), QPoint(0, 0)), view->size()))
                           .convertToFormat(QImage::Format_RGB32);
  const QImage fresh = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
  if (shown.size() != fresh.size()) return -1;
  int differing = 0;
  for (int y = 0; y < shown.height(); ++y) {
    for (int x = 0; x < shown.width(); ++x) differing += shown.pixel(x, y) != fresh.pixel(x, y) ? 1 : 0;
  }
  return differing;
}

}  // namespace

class ChartOnScreenTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  // Each road changes the drawn markers of a series of battery voltages, its points large enough to show.
  void aChangedChartLeavesNoMarkWhereThereIsNoPoint_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<bool>("zoomedBefore");
    const QString gaps = QString::fromStdString(FramesWithGaps());
    QTest::newRow("points beside gaps, then a whole series")
        << gaps << QString::fromStdString(FrameText(12, 0)) << false;
    QTest::newRow("a whole series, then points beside gaps")
        << QString::fromStdString(FrameText(12, 0)) << gaps << false;
    QTest::newRow("a longer series, then a shorter one")
        << gaps << QString::fromStdString(FrameText(7, 0)) << false;
    QTest::newRow("a series, then the log emptied") << gaps << QString() << false;
    QTest::newRow("a zoomed series, then another") << gaps << QString::fromStdString(FrameText(9, 0)) << true;
  }

  void aChangedChartLeavesNoMarkWhereThereIsNoPoint() {
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(bool, zoomedBefore);
    WindowFixture f;
    QVERIFY(f.window->screen()->availableGeometry().height() >= f.window->height() + 100);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    ChannelChart* chart = f.ui.MSChart1;
    f.Paste(before.toStdString());
    f.ui.Option1[18]->click();
    if (zoomedBefore) chart->AxisX()->setRange(2.5, 8.5);
    QTRY_COMPARE(StrayPixels(f), 0);
    QVERIFY(chart->Series()->pointsVisible());
    if (after.isEmpty()) {
      QTest::mouseClick(f.ui.Command1, Qt::LeftButton);
    } else {
      f.Paste(after.toStdString());
      f.ui.Option1[18]->click();
    }
    QTRY_COMPARE(StrayPixels(f), 0);
  }
};

QTEST_MAIN(ChartOnScreenTest)
#include "tst_chart_on_screen.moc"
