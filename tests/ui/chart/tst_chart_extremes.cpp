// SPDX-License-Identifier: GPL-3.0-or-later
// The channel chart with the most extreme values a frame can carry: every finite
// double, from the largest to the subnormals, gives a chart with a few ticks and short
// labels on File/Open, on a channel click, after a dragged zoom and while following.
#include <QLineSeries>
#include <QValueAxis>
#include <QtTest>
#include <cfloat>
#include <cmath>
#include <vector>

#include "present/chart_axis.h"
#include "window_fixture.h"

using namespace teska::ui;
using teska::ui::test::WindowFixture;

Q_DECLARE_METATYPE(std::vector<double>)

namespace {

constexpr int Patience = 20000;  // ms a followed change may take to show on a busy machine

// A log with one SYST frame per time value; the other fields are a plain frame's.
std::string LogOfTimes(const QStringList& times) {
  std::string log;
  for (const QString& time : times)
    log += teska::testing::WithValue(teska::testing::ExampleSystLine, 0, time.toStdString()) + "\r\n";
  return log;
}

void Show(WindowFixture& f) {
  f.window->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
}

// Lets the chart lay itself out, as it does on screen between two events.
void LayOut() {
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
}

// The chart holds exactly the values, draws every one inside the value range, and the
// value axis has a few ticks with short labels of the given form.
void CheckChart(const ChannelChart& chart, const std::vector<double>& values, const QString& labelFormat) {
  QCOMPARE(chart.Model().Values(), values);
  const QValueAxis* axis = chart.AxisY();
  teska::ValueAxis shown;
  shown.Bottom = axis->min();
  shown.Top = axis->max();
  shown.Step = axis->tickInterval();
  shown.Anchor = axis->tickAnchor();
  QVERIFY(std::isfinite(shown.Bottom) && std::isfinite(shown.Top) && shown.Bottom < shown.Top);
  QVERIFY2(std::isfinite(shown.Step) && shown.Step > 0, qPrintable(QString::number(shown.Step)));
  const int ticks = teska::CountTicks(shown, 1000);
  QVERIFY2(ticks >= 2 && ticks <= teska::MostValueTicks, qPrintable(QString::number(ticks)));
  QCOMPARE(axis->labelFormat(), labelFormat);
  const QString topLabel = QString::asprintf(qPrintable(axis->labelFormat()), shown.Top);
  QVERIFY2(topLabel.size() <= 16, qPrintable(topLabel));
  QCOMPARE(chart.Series()->count(), static_cast<int>(values.size()));
  for (const QPointF& point : chart.Series()->points()) {
    QVERIFY(std::isfinite(point.y()));
    QVERIFY2(point.y() >= shown.Bottom && point.y() <= shown.Top,
             qPrintable(QStringLiteral("%1 outside %2..%3").arg(point.y()).arg(shown.Bottom).arg(shown.Top)));
  }
}

}  // namespace

class ChartExtremesTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  void extremeValuesGiveAFewTicksAndKeepEveryPointInRange_data() {
    QTest::addColumn<QStringList>("times");           // as the frames carry them
    QTest::addColumn<std::vector<double>>("values");  // what the chart holds
    QTest::addColumn<QString>("labelFormat");
    // 1.79769313486232E+308, the largest double to 15 digits, lies beyond the double
    // range: the chart holds the largest double instead.
    QTest::newRow("largest beside zero")
        << QStringList{"0", "1E308"} << std::vector<double>{0, 1e308} << "%.1fE+308";
    QTest::newRow("largest") << QStringList{"1", "1.7976931348623157E308"} << std::vector<double>{1, DBL_MAX}
                             << "%.1fE+308";
    QTest::newRow("smallest") << QStringList{"-1.7976931348623157E308", "-1"}
                              << std::vector<double>{-DBL_MAX, -1} << "%.1fE+308";
    QTest::newRow("opposite signs") << QStringList{"-1.7976931348623157E308", "1.7976931348623157E308"}
                                    << std::vector<double>{-DBL_MAX, DBL_MAX} << "%.0fE+308";
    QTest::newRow("one point") << QStringList{"1.7976931348623157E308"} << std::vector<double>{DBL_MAX}
                               << "%.2fE+308";
    QTest::newRow("all equal") << QStringList{"1E300", "1E300", "1E300"}
                               << std::vector<double>{1e300, 1e300, 1e300} << "%.2fE+300";
    QTest::newRow("subnormal") << QStringList{"0", "4.9406564584124654E-324"}
                               << std::vector<double>{0, 4.9406564584124654E-324} << "%.0fE-324";
    QTest::newRow("smallest normal") << QStringList{"2.2250738585072014E-308", "0"}
                                     << std::vector<double>{2.2250738585072E-308, 0} << "%.1fE-308";
  }

  void extremeValuesGiveAFewTicksAndKeepEveryPointInRange() {
    QFETCH(QStringList, times);
    QFETCH(std::vector<double>, values);
    QFETCH(QString, labelFormat);
    WindowFixture f;
    Show(f);
    ChannelChart& chart = *f.ui.MSChart1;
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("extreme.txt"), LogOfTimes(times)));
    LayOut();
    CheckChart(chart, values, labelFormat);

    f.ui.Option1[1]->click();
    LayOut();
    f.ui.Option1[0]->click();
    LayOut();
    CheckChart(chart, values, labelFormat);

    // A dragged box deep into the values, twice, then back to the whole series.
    for (int zoom = 0; zoom < 2; ++zoom) {
      const QRectF area = chart.chart()->plotArea();
      chart.chart()->zoomIn(QRectF(area.center(), QSizeF(4, 4)));
      LayOut();
    }
    QVERIFY(chart.chart()->isZoomed());
    const QPoint middle = chart.mapFromScene(chart.chart()->mapToScene(chart.chart()->plotArea().center()));
    QTest::mouseDClick(chart.viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    LayOut();
    CheckChart(chart, values, labelFormat);
  }

  // Undoing deep dragged boxes brings back the range from before them for a moment: the
  // ticks of the deepest box must not be laid out over it.
  void undoingDeepZoomsKeepsTheTicksFew() {
    WindowFixture f;
    Show(f);
    ChannelChart& chart = *f.ui.MSChart1;
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("large.txt"), LogOfTimes({"0", "1E14", "2E14"})));
    LayOut();
    // Six boxes of two pixels: ticks spaced for the last would number about 10^13 over the first range.
    for (int zoom = 0; zoom < 6; ++zoom) {
      const QRectF area = chart.chart()->plotArea();
      chart.chart()->zoomIn(QRectF(area.center(), QSizeF(2, 2)));
      LayOut();
    }
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("small.txt"), LogOfTimes({"0", "0.001"})));
    LayOut();
    const QPoint middle = chart.mapFromScene(chart.chart()->mapToScene(chart.chart()->plotArea().center()));
    QTest::mouseDClick(chart.viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    LayOut();
    CheckChart(chart, {0, 0.001}, QStringLiteral("%.4f"));
  }

  void aFollowedLogThatGainsTheLargestValueChartsIt() {
    WindowFixture f;
    const QString log = f.WriteFile(QStringLiteral("live.txt"), LogOfTimes({"725", "726"}));
    f.OpenThroughMenu(log);
    Show(f);
    f.ui.MenuFileFollow->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(f.ui.Text7->text().startsWith(QStringLiteral("Following ")), Patience);
    QFile file(log);
    QVERIFY(file.open(QIODevice::Append));
    const std::string more = LogOfTimes({"1.7976931348623157E308", "-1.7976931348623157E308"});
    file.write(more.data(), static_cast<qint64>(more.size()));
    file.close();
    QTRY_COMPARE_WITH_TIMEOUT(f.ui.MSChart1->Model().RowCount(), 4, Patience);
    LayOut();
    CheckChart(*f.ui.MSChart1, {725, 726, DBL_MAX, -DBL_MAX}, QStringLiteral("%.0fE+308"));
  }
};

QTEST_MAIN(ChartExtremesTest)
#include "tst_chart_extremes.moc"
