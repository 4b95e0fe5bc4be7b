// SPDX-License-Identifier: GPL-3.0-or-later
// The chart as an operator reads it: plain value labels, row labels on 1, 1 + k,
// markers that can be told apart, zoom bounded by the data, a read-out that hides
// nothing, a hint, and pictures saved for reports. Labels are read from the scene.
#include <QGraphicsTextItem>
#include <QLineSeries>
#include <QSvgRenderer>
#include <QToolTip>
#include <QValueAxis>
#include <QtTest>
#include <algorithm>
#include <cstring>

#include "window_fixture.h"

using namespace teska::ui;
using teska::ui::test::FrameText;
using teska::ui::test::SystLine;
using teska::ui::test::WindowFixture;

namespace {

// SYST frames whose mission time runs from first in steps of step seconds.
std::string SystFramesFrom(long first, long step, int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    text += teska::testing::WithValue(SystLine(i), 0, std::to_string(first + step * i)) + "\r\n";
  }
  return text;
}

void ShowWindow(WindowFixture& f) {
  f.window->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
}

// The texts the chart draws beside its plot: left of it for the value axis, below for rows.
// The value axis's title, the channel's unit, is no label.
QStringList DrawnLabels(ChannelChart* chart, Qt::Orientation orientation) {
  QCoreApplication::processEvents();
  const QRectF plot = chart->chart()->mapRectToScene(chart->chart()->plotArea());
  QList<QPair<double, QString>> labels;
  for (QGraphicsItem* item : chart->scene()->items()) {
    auto* text = dynamic_cast<QGraphicsTextItem*>(item);
    if (text == nullptr || !text->isVisible() || text->toPlainText().isEmpty()) continue;
    if (orientation == Qt::Vertical && text->toPlainText() == chart->AxisY()->titleText()) continue;
    const QPointF centre = text->sceneBoundingRect().center();
    if (orientation == Qt::Vertical && centre.x() < plot.left() && centre.y() >= plot.top() - 8 &&
        centre.y() <= plot.bottom() + 8)
      labels.append({-centre.y(), text->toPlainText()});
    if (orientation == Qt::Horizontal && centre.y() > plot.bottom() && centre.x() >= plot.left() - 8 &&
        centre.x() <= plot.right() + 8)
      labels.append({centre.x(), text->toPlainText()});
  }
  std::sort(labels.begin(), labels.end());
  QStringList texts;
  for (const auto& label : labels) texts << label.second;
  return texts;
}

void Wheel(ChannelChart* chart, QPoint at, int delta) {
  QWheelEvent wheel(at, chart->viewport()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                    Qt::NoModifier, Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(chart->viewport(), &wheel);
}

QPoint ViewPoint(ChannelChart* chart, QPointF chartPoint) {
  return chart->mapFromScene(chart->chart()->mapToScene(chartPoint));
}

}  // namespace

class ChartViewTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  void theValueAxisWritesPlainNumbers() {
    WindowFixture f;
    f.Paste(SystFramesFrom(1784000, 60, 30));
    ShowWindow(f);
    const QStringList labels = DrawnLabels(f.ui.MSChart1, Qt::Vertical);
    QVERIFY2(labels.size() >= 3, qPrintable(labels.join(' ')));
    QVERIFY2(labels.contains(QStringLiteral("1784000")), qPrintable(labels.join(' ')));
    for (const QString& label : labels)
      QVERIFY2(QRegularExpression(QStringLiteral("^-?[0-9]+$")).match(label).hasMatch(), qPrintable(label));
  }

  // A zoomed view labels round values with just the decimals that tell them apart.
  void aZoomedValueAxisCarriesOnlyTheDecimalsItNeeds() {
    WindowFixture f;
    f.Paste(FrameText(0, 40));
    f.ui.Option1[25]->click();  // the X gyro temperature, 25.2 to 29.1
    ShowWindow(f);
    ChannelChart* chart = f.ui.MSChart1;
    const QRectF plot = chart->chart()->plotArea();
    chart->chart()->zoomIn(QRectF(plot.left(), plot.top() + plot.height() * 0.37, plot.width(),
                                  plot.height() * 0.113));  // as a dragged box does
    const QStringList labels = DrawnLabels(chart, Qt::Vertical);
    QVERIFY2(labels.size() >= 3, qPrintable(labels.join(' ')));
    QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
    for (const QString& label : labels) {
      QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]+\\.[0-9]$")).match(label).hasMatch(),
               qPrintable(label));
    }
  }

  void rowLabelsFallOnRowOneAndEveryKthRowAfter_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QStringList>("labels");
    QTest::newRow("10 rows: every row")
        << 0 << 10 << QStringList{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    QTest::newRow("100 rows: k = 5") << 0 << 100 << QStringList{"1",  "6",  "11", "16", "21", "26", "31",
                                                                "36", "41", "46", "51", "56", "61", "66",
                                                                "71", "76", "81", "86", "91", "96"};
    QTest::newRow("12 rows after 100 keep k = 5") << 100 << 12 << QStringList{"1", "6", "11"};
    QTest::newRow("12 rows after 2000 keep k = 100: row 1") << 2000 << 12 << QStringList{"1"};
  }

  void rowLabelsFallOnRowOneAndEveryKthRowAfter() {
    QFETCH(int, before);
    QFETCH(int, rows);
    QFETCH(QStringList, labels);
    WindowFixture f;
    if (before > 0) f.Paste(FrameText(before, 0));
    f.Paste(FrameText(rows, 0));
    ShowWindow(f);
    QCOMPARE(DrawnLabels(f.ui.MSChart1, Qt::Horizontal), labels);
  }

  void markersShowOnlyWhileTheyCanBeToldApart_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<bool>("markers");
    QTest::newRow("20 rows") << 20 << true;
    QTest::newRow("40 rows") << 40 << true;
    QTest::newRow("100 rows merge into a band") << 100 << false;
    QTest::newRow("2000 rows") << 2000 << false;
  }

  void markersShowOnlyWhileTheyCanBeToldApart() {
    QFETCH(int, rows);
    QFETCH(bool, markers);
    WindowFixture f;
    f.Paste(FrameText(rows, 0));
    f.ui.Option1[6]->click();  // light sensor 1: 501 up to 500 + rows
    ShowWindow(f);
    ChannelChart* chart = f.ui.MSChart1;
    QCOMPARE(chart->Series()->pointsVisible(), markers);
    if (!markers) return;
    // The first and the last point, the lowest and the highest, lie whole inside the plot.
    const QRectF inside =
        chart->chart()->plotArea().adjusted(ChannelChart::MarkerSize / 2, ChannelChart::MarkerSize / 2,
                                            -ChannelChart::MarkerSize / 2, -ChannelChart::MarkerSize / 2);
    for (const QPointF& point : {chart->Series()->at(0), chart->Series()->at(rows - 1)}) {
      const QPointF at = chart->chart()->mapToPosition(point, chart->Series());
      QVERIFY2(inside.contains(at), qPrintable(QStringLiteral("%1,%2").arg(at.x()).arg(at.y())));
    }
  }

  void wheelZoomStopsAtTheData() {
    WindowFixture f;
    f.Paste(FrameText(200, 0));
    ShowWindow(f);
    ChannelChart* chart = f.ui.MSChart1;
    const QRectF plot = chart->chart()->plotArea();
    const QPoint nearLeft = ViewPoint(chart, QPointF(plot.left() + 5, plot.center().y()));
    for (int i = 0; i < 40; ++i) Wheel(chart, nearLeft, 120);
    QCOMPARE(chart->AxisX()->max() - chart->AxisX()->min(), ChannelChart::FewestRowsInView);
    QVERIFY(chart->AxisX()->min() >= 0.5);
    for (int i = 0; i < 40; ++i) Wheel(chart, ViewPoint(chart, plot.center()), -120);
    QCOMPARE(chart->AxisX()->min(), 0.5);
    QCOMPARE(chart->AxisX()->max(), 200.5);
    // Zooming in near the right end keeps the last row in view, not past it.
    const QPoint nearRight = ViewPoint(chart, QPointF(plot.right() - 2, plot.center().y()));
    for (int i = 0; i < 5; ++i) Wheel(chart, nearRight, 120);
    QVERIFY(chart->AxisX()->max() <= 200.5);
    QVERIFY(chart->AxisX()->max() > 199);
    // The right button opens the menu; its release zooms nothing out.
    const double span = chart->AxisX()->max() - chart->AxisX()->min();
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(ViewPoint(chart, plot.center())),
                        chart->viewport()->mapToGlobal(ViewPoint(chart, plot.center())), Qt::RightButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chart->viewport(), &release);
    QCOMPARE(chart->AxisX()->max() - chart->AxisX()->min(), span);
  }

  // Wherever the mouse is, the read-out covers no point of the series and no label: not
  // the point it reads, nor any other (a rising series, and a rise and fall whose two
  // ends lie in the bottom corners).
  void theReadoutCoversNoPointAndNoAxisLabel_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("channel");
    QTest::newRow("rising light sensor") << QString::fromStdString(FrameText(12, 0)) << 6;
    std::string peak;
    for (int i = 1; i <= 12; ++i) {
      const int light = 500 + (i <= 6 ? i : 13 - i) * 100;
      char hex[5];
      std::snprintf(hex, sizeof hex, "%04X", light);
      peak += teska::testing::WithValue(SystLine(i), 6, hex) + "\r\n";
    }
    QTest::newRow("rise and fall") << QString::fromStdString(peak) << 6;
  }

  void theReadoutCoversNoPointAndNoAxisLabel() {
    QFETCH(QString, text);
    QFETCH(int, channel);
    WindowFixture f;
    f.Paste(text.toStdString());
    f.ui.Option1[channel]->click();
    ShowWindow(f);
    ChannelChart* chart = f.ui.MSChart1;
    const QRectF plot = chart->chart()->plotArea();
    int readouts = 0;
    for (double fx : {0.02, 0.25, 0.5, 0.75, 0.98}) {
      for (double fy : {0.05, 0.5, 0.95}) {
        const QPoint at =
            ViewPoint(chart, QPointF(plot.left() + plot.width() * fx, plot.top() + plot.height() * fy));
        QTest::mouseMove(chart->viewport(), at);
        if (chart->ReadoutText().isEmpty()) continue;
        ++readouts;
        const QRectF readout = chart->ReadoutRect();
        QVERIFY(plot.contains(readout));  // the labels are all outside the plot
        for (const QPointF& value : chart->Series()->points()) {
          const QPointF point = chart->chart()->mapToPosition(value, chart->Series());
          const QRectF marker(point - QPointF(3, 3), QSizeF(6, 6));
          QVERIFY2(
              !readout.intersects(marker),
              qPrintable(chart->ReadoutText() + QStringLiteral(" over row ") + QString::number(value.x())));
        }
      }
    }
    QVERIFY(readouts >= 10);
  }

  // Mended: the read-out writes the value as the channel's box does, with its unit, and
  // says so where a frame carried no value.
  void theReadoutWritesTheValueAsItsBoxDoes_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("readout");
    QTest::newRow("battery voltage") << 18 << 1 << "#1: 18.76 V";
    QTest::newRow("battery current") << 20 << 2 << "#2: 31.27 mA";
    QTest::newRow("time") << 0 << 3 << "#3: 728 s";
    QTest::newRow("sensor mode") << 4 << 1 << "#1: RAW";
    QTest::newRow("light sensor, no unit") << 6 << 2 << "#2: 502";
    QTest::newRow("no value") << 18 << 5 << "#5: no value";
    QTest::newRow("MEMS gyro temperature") << 25 << 2 << "#2: 25.30 C";
  }

  void theReadoutWritesTheValueAsItsBoxDoes() {
    QFETCH(int, channel);
    QFETCH(int, row);
    QFETCH(QString, readout);
    WindowFixture f;
    std::string text = FrameText(8, 8);
    const std::string fifth = SystLine(5);
    text.replace(text.find(fifth), fifth.size(), fifth.substr(0, fifth.find(" 0C00 ")) + " ZZZZ 0800 0100");
    f.Paste(text);
    f.ui.Option1[channel]->click();
    ShowWindow(f);
    ChannelChart* chart = f.ui.MSChart1;
    const QRectF plot = chart->chart()->plotArea();
    const double x = chart->chart()->mapToPosition(QPointF(row, 0), chart->Series()).x();
    QCOMPARE(chart->ReadoutAt(ViewPoint(chart, QPointF(x, plot.center().y()))), readout);
  }

  void theHintNamesTheKindAndHowToZoom() {
    WindowFixture f;
    f.Paste(FrameText(10, 4));
    ChannelChart* chart = f.ui.MSChart1;
    QVERIFY2(chart->Hint().startsWith(QStringLiteral("SYST frames 1 to 10")), qPrintable(chart->Hint()));
    for (const char* how : {"wheel", "drag", "double-click", "right-click"})
      QVERIFY2(chart->Hint().contains(QLatin1String(how)), how);
    f.ui.Option1[21]->click();  // the MEMS "Time", captioned like the SYST one
    QVERIFY2(chart->Hint().startsWith(QStringLiteral("MEMS frames 1 to 4")), qPrintable(chart->Hint()));
    QCOMPARE(chart->toolTip(), QStringLiteral("graphical value"));
  }

  // Mended: the value axis is titled with the channel's unit, and drawn so.
  void theValueAxisCarriesTheChannelsUnit_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("unit");
    QTest::newRow("time") << 0 << "s";
    QTest::newRow("battery voltage") << 18 << "V";
    QTest::newRow("battery current") << 20 << "mA";
    QTest::newRow("MEMS gyro temperature") << 25 << "C";
    QTest::newRow("magnetometer") << 38 << "uT";
    QTest::newRow("light sensor, no unit") << 6 << "";
  }

  void theValueAxisCarriesTheChannelsUnit() {
    QFETCH(int, channel);
    QFETCH(QString, unit);
    WindowFixture f;
    f.Paste(FrameText(8, 8));
    ShowWindow(f);
    f.ui.Option1[channel]->click();
    ChannelChart* chart = f.ui.MSChart1;
    QCOMPARE(chart->AxisY()->titleText(), unit);
    QCOMPARE(f.ui.Label2[static_cast<std::size_t>(channel)]->text(), unit);  // the unit label beside the box
    QCoreApplication::processEvents();
    const QRectF plot = chart->chart()->mapRectToScene(chart->chart()->plotArea());
    QStringList leftOfPlot;
    for (QGraphicsItem* item : chart->scene()->items()) {
      auto* text = dynamic_cast<QGraphicsTextItem*>(item);
      if (text && text->isVisible() && text->sceneBoundingRect().right() < plot.left())
        leftOfPlot << text->toPlainText();
    }
    if (!unit.isEmpty()) QVERIFY2(leftOfPlot.contains(unit), qPrintable(leftOfPlot.join(", ")));
  }

  // Mended: the shown frame is marked over its point; stepping moves only the mark.
  void theShownFrameIsMarkedAndTheChartStaysAsItWas() {
    WindowFixture f;
    std::string text = FrameText(30, 4);
    const std::string ninth = SystLine(9);
    text.replace(text.find(ninth), ninth.size(), ninth.substr(0, ninth.find(" 0C00 ")) + " ZZZZ 0800 0100");
    f.Paste(text);
    ShowWindow(f);
    f.ui.Option1[18]->click();
    ChannelChart* chart = f.ui.MSChart1;
    QCOMPARE(chart->MarkedFrame(), 1);
    const ChartModel model = chart->Model();
    const QString caption = f.ui.Frame1->title();
    const int series = static_cast<int>(chart->chart()->series().size());
    const QPair<double, double> rows{chart->AxisX()->min(), chart->AxisX()->max()};
    const QPair<double, double> values{chart->AxisY()->min(), chart->AxisY()->max()};
    for (const int frame : {7, 9, 30}) {
      f.ui.HScroll1->SetPosition(frame);
      QCOMPARE(chart->MarkedFrame(), frame);
      const double y = frame == 9 ? chart->AxisY()->min() : model.Values()[frame - 1];
      const QPointF point = chart->chart()->mapToPosition(QPointF(frame, y), chart->Series());
      // Around the point itself; a frame without a value is marked by its row alone.
      QCOMPARE(qRound(chart->FrameMarkCentre().x()), qRound(point.x()));
      if (frame != 9) QCOMPARE(qRound(chart->FrameMarkCentre().y()), qRound(point.y()));
      // Row 9 has no value (NaN), which compares equal to nothing: the rows are compared as bits.
      QVERIFY(std::equal(model.Values().begin(), model.Values().end(), chart->Model().Values().begin(),
                         chart->Model().Values().end(),
                         [](double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }));
      QCOMPARE(chart->Model().Labels(), model.Labels());
      QCOMPARE(chart->Model().Auto(), model.Auto());
      QCOMPARE(chart->Model().DivisionsPerTick(), model.DivisionsPerTick());
      QCOMPARE(chart->Model().DivisionsPerLabel(), model.DivisionsPerLabel());
      QCOMPARE(f.ui.Frame1->title(), caption);
      QCOMPARE(static_cast<int>(chart->chart()->series().size()), series);
      QCOMPARE((QPair<double, double>{chart->AxisX()->min(), chart->AxisX()->max()}), rows);
      QCOMPARE((QPair<double, double>{chart->AxisY()->min(), chart->AxisY()->max()}), values);
    }
    // A zoom that leaves the shown frame out leaves its mark out; the whole series shows it again.
    chart->AxisX()->setRange(0.5, 10.5);
    QCOMPARE(chart->MarkedFrame(), 0);
    chart->ResetZoom();
    QCOMPARE(chart->MarkedFrame(), 30);
    // A MEMS channel marks the MEMS frame shown, at the position the smaller count brought.
    f.ui.Option1[25]->click();
    QCOMPARE(f.ui.Text2->text(), QStringLiteral("MEMS: #4 / 4"));
    QCOMPARE(chart->MarkedFrame(), 4);
    // A kind without frames has none to mark.
    f.Paste(FrameText(3, 0));
    f.ui.Option1[25]->click();
    QCOMPARE(chart->MarkedFrame(), 0);
  }

  // Mended: hovering a point tells its frame and value as its box writes it; elsewhere the
  // chart's own tooltip stays.
  void hoveringAPointTellsItsFrameAndValue_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("frame");
    QTest::addColumn<QString>("unit");
    QTest::newRow("battery voltage") << 18 << 3 << " V";
    QTest::newRow("sensor mode") << 4 << 2 << "";
    QTest::newRow("light sensor, no unit") << 6 << 7 << "";
    QTest::newRow("MEMS gyro temperature") << 25 << 5 << " C";
  }

  void hoveringAPointTellsItsFrameAndValue() {
    QFETCH(int, channel);
    QFETCH(int, frame);
    QFETCH(QString, unit);
    WindowFixture f;
    f.Paste(FrameText(8, 8));
    ShowWindow(f);
    f.ui.Option1[channel]->click();
    f.ui.HScroll1->SetPosition(frame);
    const QString box = f.ui.Text1[static_cast<std::size_t>(channel)]->text();
    const QString kind = channel < teska::FirstMemsChannel ? QStringLiteral("SYST") : QStringLiteral("MEMS");
    ChannelChart* chart = f.ui.MSChart1;
    const QPointF point = chart->chart()->mapToPosition(chart->Series()->at(frame - 1), chart->Series());
    const auto tipAt = [chart](QPointF chartPoint) {
      QToolTip::hideText();
      const QPoint at = ViewPoint(chart, chartPoint);
      QHelpEvent help(QEvent::ToolTip, at, chart->viewport()->mapToGlobal(at));
      QCoreApplication::sendEvent(chart->viewport(), &help);
      return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QString expected = QStringLiteral("%1 frame %2: %3%4").arg(kind).arg(frame).arg(box, unit);
    QCOMPARE(tipAt(point + QPointF(2, -2)), expected);
    // Away from every point, above the line in the plot and below it.
    const QRectF plot = chart->chart()->plotArea();
    QCOMPARE(tipAt(QPointF(point.x(), plot.top() + 2)), QStringLiteral("graphical value"));
    QCOMPARE(
        tipAt(QPointF(
            (point.x() + chart->chart()->mapToPosition(chart->Series()->at(frame), chart->Series()).x()) / 2,
            plot.bottom() - 2)),
        QStringLiteral("graphical value"));
  }

  // Mended: the hint names the frames in view, after a zoom too.
  void theHintNamesTheFramesInView() {
    WindowFixture f;
    std::string text = FrameText(30, 0);
    for (const int i : {4, 12}) {
      const std::string line = SystLine(i);
      text.replace(text.find(line), line.size(), line.substr(0, line.find(" 0C00 ")) + " ZZZZ 0800 0100");
    }
    f.Paste(text);
    ShowWindow(f);
    f.ui.Option1[18]->click();
    ChannelChart* chart = f.ui.MSChart1;
    QVERIFY2(chart->Hint().startsWith(QStringLiteral("SYST frames 1 to 30, 2 without a value  |")),
             qPrintable(chart->Hint()));
    const QRectF plot = chart->chart()->plotArea();
    for (int i = 0; i < 6; ++i)
      Wheel(chart, ViewPoint(chart, QPointF(plot.left() + 2, plot.center().y())), 120);
    const int first = static_cast<int>(std::ceil(chart->AxisX()->min()));
    const int last = static_cast<int>(std::floor(chart->AxisX()->max()));
    QVERIFY(last < 12 && last > 4);
    QVERIFY2(chart->Hint().startsWith(
                 QStringLiteral("SYST frames %1 to %2 of 30, 1 without a value  |").arg(first).arg(last)),
             qPrintable(chart->Hint()));
    chart->AxisX()->setRange(12.5, 20.5);
    QVERIFY2(chart->Hint().startsWith(QStringLiteral("SYST frames 13 to 20 of 30  |")),
             qPrintable(chart->Hint()));
    QTest::mouseDClick(chart->viewport(), Qt::LeftButton, Qt::NoModifier, ViewPoint(chart, plot.center()));
    QVERIFY2(chart->Hint().startsWith(QStringLiteral("SYST frames 1 to 30, 2 without a value  |")),
             qPrintable(chart->Hint()));
  }

  void theChartSavesAsPngAndSvgFromItsMenu_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG") << 0 << "Temp Sensor 1.png";
    QTest::newRow("SVG") << 1 << "Temp Sensor 1.svg";
  }

  void theChartSavesAsPngAndSvgFromItsMenu() {
    QFETCH(int, action);
    QFETCH(QString, name);
    WindowFixture f;
    f.Paste(FrameText(30, 0));
    f.ui.Option1[5]->click();
    ShowWindow(f);
    ChannelChart* chart = f.ui.MSChart1;
    f.nextChartFile = f.Path(name);
    chart->ContextMenu()->actions().at(action)->trigger();
    QCOMPARE(f.chartFileRequests.size(), 1);
    QVERIFY(f.chartFileRequests.first().startsWith(name + "|"));
    const QSize shown = chart->viewport()->size();
    if (name.endsWith(QStringLiteral(".png"))) {
      const QImage image(f.nextChartFile);
      QVERIFY(!image.isNull());
      QCOMPARE(image.size(), shown * 2);
      // Not a blank page: the series' blue is in it.
      bool blue = false;
      for (int y = 0; y < image.height() && !blue; y += 2)
        for (int x = 0; x < image.width() && !blue; x += 2)
          blue = image.pixelColor(x, y).blue() > 150 && image.pixelColor(x, y).red() < 80;
      QVERIFY(blue);
    } else {
      QSvgRenderer svg(f.nextChartFile);
      QVERIFY(svg.isValid());
      QCOMPARE(svg.viewBoxF().size(), QSizeF(shown));
    }
  }

  void aCancelledOrFailedSaveWritesNothing() {
    WindowFixture f;
    f.Paste(FrameText(3, 0));
    ChannelChart* chart = f.ui.MSChart1;
    chart->ContextMenu()->actions().at(0)->trigger();  // cancelled: empty name
    QVERIFY(QDir(f.dir.path()).entryList({QStringLiteral("*.png")}).isEmpty());
    QVERIFY(f.errors.isEmpty());
    f.nextChartFile = f.Path(QStringLiteral("no-such-folder/chart.png"));
    chart->ContextMenu()->actions().at(0)->trigger();
    QCOMPARE(f.errors.size(), 1);
    QVERIFY(f.errors.first().contains(f.nextChartFile));
  }
};

QTEST_MAIN(ChartViewTest)
#include "tst_chart_view.moc"
