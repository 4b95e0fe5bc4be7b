// SPDX-License-Identifier: GPL-3.0-or-later
// The channel chart: rows, values and labels, the category axis spacing and its
// persistence, and view-only zooming.
#include <QLineSeries>
#include <QValueAxis>
#include <QtTest>
#include <limits>

#include "present/format.h"
#include "window_fixture.h"

using namespace teska::ui;
using teska::ui::test::FrameText;
using teska::ui::test::SystLine;
using teska::ui::test::WindowFixture;

// Checks the channel chart through the main window. It covers which rows, values and labels the
// ChartModel holds after a load or a channel choice, and how tick and label spacing grows with the
// row count and is kept for a later shorter load. It also covers how missing values split the line
// into segments, and that zooming and point readouts change only the view. Most tests drive a
// WindowFixture by pasting or opening FrameText, click channel buttons, and then read the model,
// series and axes from MSChart1. The parsing tests build a ChartModel on its own with a given
// decimal separator.
class ChartTest : public QObject {
  Q_OBJECT

 private slots:
  // The C locale makes number texts compare with a full stop.
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  // Loads by opening a file through the menu rather than by pasting. Channel 6 holds 500 + i in
  // frame i, and row i is labelled i.
  void tenFramesFillTenLabelledRowsAndLeaveTheAxisAlone() {
    WindowFixture f;
    f.OpenThroughMenu(f.WriteFile("beacon.txt", FrameText(10, 4)));
    f.ui.Option1[6]->click();
    const ChartModel& model = f.ui.MSChart1->Model();
    QCOMPARE(f.ui.Frame1->title(), QStringLiteral("Light Sensor 1     "));
    QCOMPARE(model.RowCount(), 10);
    for (int i = 1; i <= 10; ++i) {
      QCOMPARE(model.Values()[static_cast<std::size_t>(i - 1)], 500.0 + i);
      QCOMPARE(model.Labels()[i - 1], QString::number(i));
    }
    // Ten rows are few enough that the model leaves the spacing automatic.
    QVERIFY(model.Auto());
    QCOMPARE(f.ui.MSChart1->Series()->count(), 10);
    QCOMPARE(f.ui.MSChart1->Series()->at(9), QPointF(10, 510));
  }

  // k is the row count over 20, rounded half to even and at least 1. For example, 30 gives 1.5 and
  // so 2, 51 gives 2.55 and so 3, and 2000 gives 100.
  void longSeriesSpaceTicksAndLabels_data() {
    QTest::addColumn<int>("frames");
    QTest::addColumn<int>("k");
    QTest::newRow("21 rows: every row") << 21 << 1;
    QTest::newRow("30 rows: 1.5 rounds to even 2") << 30 << 2;
    QTest::newRow("50 rows: 2.5 rounds to even 2") << 50 << 2;
    QTest::newRow("51 rows: 2.55 rounds to 3") << 51 << 3;
    QTest::newRow("70 rows: 3.5 rounds to even 4") << 70 << 4;
    QTest::newRow("100 rows") << 100 << 5;
    QTest::newRow("2000 rows") << 2000 << 100;
  }

  void longSeriesSpaceTicksAndLabels() {
    QFETCH(int, frames);
    QFETCH(int, k);
    WindowFixture f;
    f.Paste(FrameText(frames, 0));
    const ChartModel& model = f.ui.MSChart1->Model();
    QCOMPARE(model.RowCount(), frames);
    QVERIFY(!model.Auto());
    QCOMPARE(int(model.DivisionsPerTick()), k);
    QCOMPARE(int(model.DivisionsPerLabel()), k);
    QCOMPARE(model.Labels().last(), QString::number(frames));
    // The axis tick interval must follow the model's spacing.
    QCOMPARE(f.ui.MSChart1->AxisX()->tickInterval(), double(k));
  }

  void aShortSeriesAfterALongOneKeepsItsSpacing() {
    WindowFixture f;
    // 100 rows set the spacing to 5. The 12 rows that follow would alone be automatic, but the
    // spacing of 5 is kept.
    f.Paste(FrameText(100, 0));
    f.Paste(FrameText(12, 0));
    const ChartModel& model = f.ui.MSChart1->Model();
    QCOMPARE(model.RowCount(), 12);
    QVERIFY(!model.Auto());
    QCOMPARE(int(model.DivisionsPerTick()), 5);
    QCOMPARE(int(model.DivisionsPerLabel()), 5);
    QCOMPARE(f.ui.MSChart1->Series()->count(), 12);
  }

  // A kind without frames charts nothing: the older series would read as this load's.
  void anEmptyKindRenamesTheBoxAndChartsNothing() {
    WindowFixture f;
    f.Paste(FrameText(7, 0));
    QCOMPARE(f.ui.MSChart1->Series()->count(), 7);
    // Channel 22 is a MEMS channel, and this load had no MEMS frames.
    f.ui.Option1[22]->click();
    QCOMPARE(f.ui.Frame1->title(), QStringLiteral("Melexis Gyro X axis"));
    QCOMPARE(f.ui.MSChart1->Model().RowCount(), 0);
    QCOMPARE(f.ui.MSChart1->Series()->count(), 0);
    QVERIFY2(f.ui.MSChart1->Hint().startsWith(QStringLiteral("no MEMS frames")),
             qPrintable(f.ui.MSChart1->Hint()));
  }

  void clearRenamesTheBoxAfterChannel0AndChartsNothing() {
    WindowFixture f;
    f.Paste(FrameText(5, 3));
    f.ui.Option1[21]->click();
    QCOMPARE(f.ui.MSChart1->Model().RowCount(), 3);
    // After Clear, the box title is channel 0's padded caption.
    QTest::mouseClick(f.ui.Command1, Qt::LeftButton);
    QCOMPARE(f.ui.Frame1->title(), QStringLiteral("Time               "));
    QCOMPARE(f.ui.MSChart1->Model().RowCount(), 0);
    QCOMPARE(f.ui.MSChart1->Series()->count(), 0);
  }

  // Channels 20 and 21 sit on either side of the SYST/MEMS boundary, and each must chart values of
  // its own kind.
  void channels21And20ChartTheirOwnValues_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<double>("firstValue");
    QTest::newRow("21: MEMS mission time") << 21 << 3601.0;
    QTest::newRow("20: SYST battery current") << 20 << 31.27;
  }

  void channels21And20ChartTheirOwnValues() {
    QFETCH(int, channel);
    QFETCH(double, firstValue);
    WindowFixture f;
    f.Paste(FrameText(4, 4));
    f.ui.Option1[channel]->click();
    // Compared within 0.005, since 31.27 has no exact binary form.
    QVERIFY(std::abs(f.ui.MSChart1->Model().Values().front() - firstValue) < 0.005);
  }

  void steppingFramesLeavesTheChartAlone() {
    WindowFixture f;
    f.Paste(FrameText(30, 0));
    // A copy, so that it still holds the earlier state after the steps.
    const ChartModel before = f.ui.MSChart1->Model();
    const QString title = f.ui.Frame1->title();
    // Two single steps move the shown frame forward by two.
    f.ui.HScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    f.ui.HScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    const ChartModel& after = f.ui.MSChart1->Model();
    QCOMPARE(after.Values(), before.Values());
    QCOMPARE(after.Labels(), before.Labels());
    QCOMPARE(after.DivisionsPerLabel(), before.DivisionsPerLabel());
    QCOMPARE(f.ui.Frame1->title(), title);
  }

  // Data takes the text with the operator's decimal separator.
  void dataReadsTheOperatorsDecimalSeparator_data() {
    QTest::addColumn<QString>("separator");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::newRow("full stop") << "."
                               << "-1.25" << -1.25;
    QTest::newRow("comma") << ","
                           << "31,27" << 31.27;
    QTest::newRow("exponent form") << ","
                                   << "1,5E+15" << 1.5e15;
    QTest::newRow("no number reads as 0") << "."
                                          << "n/a" << 0.0;
    // At 15 digits the text rounds above the largest double, yet the value must read as the
    // largest double rather than overflow.
    QTest::newRow("the largest double to 15 digits stands at the largest double")
        << "."
        << "1.79769313486232E+308" << std::numeric_limits<double>::max();
    QTest::newRow("and the lowest at the lowest")
        << ","
        << "-1,79769313486232E+308" << -std::numeric_limits<double>::max();
    QTest::newRow("below the smallest subnormal reads as 0") << "."
                                                             << "1E-400" << 0.0;
    QTest::newRow("the smallest subnormal")
        << "."
        << "4.94065645841247E-324" << std::numeric_limits<double>::denorm_min();
    QTest::newRow("an infinity is no number") << "."
                                              << "inf" << 0.0;
  }

  void dataReadsTheOperatorsDecimalSeparator() {
    QFETCH(QString, separator);
    QFETCH(QString, text);
    QFETCH(double, value);
    // A model built with only the separator, without a window.
    ChartModel model(separator);
    // Two rows. Writing row 2, column 1 leaves row 1 at its starting 0, as the last check shows.
    model.SetRowCount(2);
    model.SetRow(2);
    model.SetColumn(1);
    model.SetData(text);
    QCOMPARE(model.Data(), value);
    // The std::string_view overload must read the same text alike.
    model.SetData(std::string_view(text.toStdString()));
    QCOMPARE(model.Data(), value);
    QCOMPARE(model.Values().front(), 0.0);
  }

  // Mended: a frame that did not carry the channel's value leaves a gap: the line breaks
  // there instead of joining its neighbours, and no point stands at 0.
  void aMissingValueSplitsTheSeries() {
    WindowFixture f;
    std::string text;
    for (int i = 1; i <= 10; ++i) {
      std::string line = SystLine(i);
      // One field of frames 4 and 7 is replaced by a text that is no number, and channel 18 is
      // expected to lose its value in those frames.
      if (i == 4 || i == 7) line.replace(line.find(" 0C00 "), 6, " ZZZZ ");
      text += line + "\r\n";
    }
    f.Paste(text);
    f.ui.Option1[18]->click();
    ChannelChart* chart = f.ui.MSChart1;
    const ChartModel& model = chart->Model();
    QCOMPARE(model.RowCount(), 10);
    QCOMPARE(model.MissingCount(), 2);
    QVERIFY(!ChartModel::HasValue(model.Values()[3]));
    QVERIFY(!ChartModel::HasValue(model.Values()[6]));
    const QList<QLineSeries*> segments = chart->Segments();
    // Two gaps split ten rows into three segments: 1 to 3, 5 to 6 and 8 to 10.
    QCOMPARE(segments.size(), 3);
    const QList<QList<double>> rows = {{1, 2, 3}, {5, 6}, {8, 9, 10}};
    for (qsizetype k = 0; k < segments.size(); ++k) {
      QList<double> xs;
      for (const QPointF& point : segments[k]->points()) {
        xs.append(point.x());
        QVERIFY(std::abs(point.y() - 18.76) < 0.005);
      }
      QCOMPARE(xs, rows[k]);
    }
    QVERIFY(chart->AxisY()->min() > 10);  // the range of the values there are, not of a made-up 0
    QVERIFY2(chart->Hint().startsWith(QStringLiteral("SYST frames 1 to 10, 2 without a value  |")),
             qPrintable(chart->Hint()));
    QVERIFY2(chart->accessibleDescription().endsWith(QStringLiteral(", 2 frames without a value")),
             qPrintable(chart->accessibleDescription()));
    QVERIFY2(chart->accessibleDescription().startsWith(QStringLiteral("8 points, smallest 18.759")),
             qPrintable(chart->accessibleDescription()));

    // Back to a whole series: one line again, the spare runs gone.
    f.ui.Option1[19]->click();
    QCOMPARE(chart->Segments().size(), 1);
    QCOMPARE(chart->Series()->count(), 10);
  }

  // A value alone between two gaps has no line to show it: its marker shows even where
  // the markers of a dense series are left out.
  void aLoneValueKeepsItsMarkerInADenseSeries() {
    WindowFixture f;
    std::string text;
    for (int i = 1; i <= 300; ++i) {
      std::string line = SystLine(i);
      // Gaps at 149 and 151 leave frame 150 alone as a one-point segment with no line.
      if (i == 149 || i == 151) line.replace(line.find(" 0C00 "), 6, " ZZZZ ");
      text += line + "\r\n";
    }
    f.Paste(text);
    f.ui.Option1[18]->click();
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const QList<QLineSeries*> segments = f.ui.MSChart1->Segments();
    QCOMPARE(segments.size(), 3);
    QCOMPARE(segments[1]->count(), 1);
    QCOMPARE(segments[1]->at(0).x(), 150.0);
    // Only the lone segment shows markers; across 300 points the other segments hide theirs.
    QVERIFY(segments[1]->pointsVisible());
    QVERIFY(!segments[0]->pointsVisible());
    QVERIFY(!segments[2]->pointsVisible());
  }

  // An empty text is a row without a value; any other text that is no number reads as 0.
  void anEmptyDataTextLeavesTheRowWithoutAValue() {
    // Row 1 gets an empty QString and row 2 an empty string_view, and both count as missing. Row 3
    // holds -2.5, the only value, so the range runs from -2.5 to -2.5.
    ChartModel model(QStringLiteral("."));
    model.SetRowCount(3);
    model.SetRow(1);
    model.SetData(QString());
    model.SetRow(2);
    model.SetData(std::string_view());
    model.SetRow(3);
    model.SetData(QStringLiteral("-2.5"));
    QVERIFY(!ChartModel::HasValue(model.Values()[0]));
    QVERIFY(!ChartModel::HasValue(model.Values()[1]));
    QCOMPARE(model.MissingCount(), 2);
    QCOMPARE(model.ValueRange(), (std::optional<std::pair<double, double>>{{-2.5, -2.5}}));
    // After shrinking to two rows, MissingCount is 0 again. Writing empty text to the current row
    // and to row 2 then leaves no value at all, so ValueRange is empty.
    model.SetRowCount(2);
    QCOMPARE(model.MissingCount(), 0);
    model.SetData(QString());
    model.SetRow(2);
    model.SetData(QString());
    QCOMPARE(model.ValueRange(), std::nullopt);
  }

  void zoomAndReadOutChangeOnlyTheView() {
    WindowFixture f;
    f.Paste(FrameText(200, 0));
    f.ui.Option1[6]->click();
    ChannelChart* chart = f.ui.MSChart1;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const ChartModel before = chart->Model();
    const QRectF area = chart->chart()->plotArea();
    // Maps the plot area's centre from chart to scene to view coordinates, so the events land in
    // the middle of the plot.
    const QPoint middle = chart->mapFromScene(chart->chart()->mapToScene(area.center()));

    const QString readout = chart->ReadoutAt(middle);
    QVERIFY2(readout.startsWith(QStringLiteral("#")), qPrintable(readout));
    // The readout reads "#row: value", and channel 6 holds 500 + row, so row 100 would read "#100:
    // 600".
    const int row = readout.mid(1, readout.indexOf(':') - 1).toInt();
    QCOMPARE(readout, QStringLiteral("#%1: %2").arg(row).arg(500 + row));

    const double fullSpan = chart->AxisX()->max() - chart->AxisX()->min();
    // A positive delta of 120 is one wheel notch forward, which must narrow the x span by more
    // than 10%.
    QWheelEvent wheel(middle, chart->viewport()->mapToGlobal(middle), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(chart->viewport(), &wheel);
    QVERIFY(chart->AxisX()->max() - chart->AxisX()->min() < fullSpan * 0.9);
    // A double click restores the full span.
    QTest::mouseDClick(chart->viewport(), Qt::LeftButton, Qt::NoModifier, middle);
    QCOMPARE(chart->AxisX()->max() - chart->AxisX()->min(), fullSpan);
    // The model, its spacing and the series are untouched by the zoom.
    QCOMPARE(chart->Model().Values(), before.Values());
    QCOMPARE(chart->Model().DivisionsPerLabel(), before.DivisionsPerLabel());
    QCOMPARE(chart->Series()->count(), 200);
  }
};

// Creates the application and runs each private slot in turn.
QTEST_MAIN(ChartTest)
#include "tst_chart.moc"
