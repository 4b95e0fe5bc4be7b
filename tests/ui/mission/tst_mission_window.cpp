// SPDX-License-Identifier: GPL-3.0-or-later
// The mission window on a real archive file: ticking channels and their units and axes,
// mission time and UTC, gaps between passes, one channel against another, zoom limits, the
// shown range's export beside the archive's own, the logs table and its choice, following
// the archive, pictures, and the names a screen reader reads.
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "archive/open_archive.h"
#include "mission/mission_export.h"
#include "mission_fixture.h"
#include "present/format.h"
#include "present/frame_view.h"

namespace teska::ui::mission::test {
namespace {

const NumberStyle Point{"."};

std::vector<QStringList> CsvRows(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  std::vector<QStringList> rows;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (line.isEmpty()) continue;
    QString text = QString::fromUtf8(line);
    if (text.endsWith(QLatin1Char('\r'))) text.chop(1);
    QStringList fields = text.split(QLatin1Char(';'));
    fields.removeLast();  // every field ends with ";"
    rows.push_back(fields);
  }
  return rows;
}

void Wheel(QWidget* widget, QPoint at, int steps) {
  QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, 120 * steps),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

QPoint PlotMiddle(const TrendPlot& plot) {
  return plot.PlotArea().center();
}

// Columns of a series in view that no line joins to the one before: one per pass shown.
int Breaks(const TrendPlot& plot, std::size_t series) {
  int breaks = 0;
  for (const trend::Column& c : plot.ColumnsShown(series)) {
    if (c.Index >= 0 && c.Index < plot.PlotArea().width() && !c.JoinsPrevious) ++breaks;
  }
  return breaks;
}

// A pass of frames ten seconds apart from mission time start on, without reception times,
// whose battery and bus voltages take the same three values in turn, a frame apart: at
// mission scale, each pixel column holds the same band of both.
std::string DenseVoltagesLog(int start, int frames) {
  std::string log = "AOS TESKA-5\r\n";
  for (int i = 0; i < frames; ++i) {
    char battery[5];
    char bus[5];
    std::snprintf(battery, sizeof battery, "%04X", 0x0200 + 64 * (i % 3));
    std::snprintf(bus, sizeof bus, "%04X", 5 * (0x0200 + 64 * ((i + 1) % 3)));
    log += "DATA " +
           testing::WithValue(testing::WithValue(testing::SystLineAt(start + 10 * i), 18, battery), 19, bus) +
           "\r\n";
  }
  return log;
}

// Pixels of the plot's area that differ between two pictures of it.
int DifferentPixels(const QImage& one, const QImage& other, const QRect& area) {
  int differ = 0;
  for (int y = area.top() + 1; y < area.bottom(); ++y) {
    for (int x = area.left() + 1; x < area.right(); ++x) {
      const QColor a = one.pixelColor(x, y);
      const QColor b = other.pixelColor(x, y);
      if (std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) > 24)
        ++differ;
    }
  }
  return differ;
}

}  // namespace

class MissionWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void TickingAChannelPlotsItOverTheWholeMission() {
    MissionFixture fixture;
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    QVERIFY(ui.Plot->Series().empty());
    ui.Channels->SetTicked(18, true);
    QCOMPARE(ui.Plot->Series().size(), 1u);
    const PlotSeries& voltage = ui.Plot->Series().front();
    QCOMPARE(voltage.Name, QStringLiteral("Battery Voltage"));
    QCOMPARE(voltage.Frames->X.size(), 30u);
    QCOMPARE(ui.Plot->AxisUnits(), QStringList{QStringLiteral("V")});
    // The whole mission with its margin, the first and last frame inside.
    QVERIFY(ui.Plot->View().Left < SystTime(0));
    QVERIFY(ui.Plot->View().Right > SystTime(129));
    QVERIFY(ui.Note->text().startsWith(QStringLiteral("Whole mission: 30 SYST frames")));
    // The read-out names the frame's value as its box writes it, with the unit.
    const int x = static_cast<int>(std::floor(ui.Plot->XOf(SystTime(60))));
    const QStringList readout = ui.Plot->ReadoutAt(QPoint(x, PlotMiddle(*ui.Plot).y()));
    QCOMPARE(readout.size(), 2);
    QVERIFY2(readout[1].startsWith(QStringLiteral("Battery Voltage: ")) &&
                 readout[1].endsWith(QStringLiteral(" V")),
             qPrintable(readout.join('|')));
    ui.Channels->SetTicked(18, false);
    QVERIFY(ui.Plot->Series().empty());
  }

  void ChannelsOfOneUnitShareAnAxisASecondUnitGoesRightAThirdIsRefused() {
    MissionFixture fixture;
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    ui.Channels->SetTicked(18, true);  // V
    ui.Channels->SetTicked(19, true);  // V
    QCOMPARE(ui.Plot->AxisUnits(), QStringList{QStringLiteral("V")});
    QCOMPARE(ui.Plot->ValueAxes().size(), 1u);
    ui.Channels->SetTicked(20, true);  // mA
    QCOMPARE(ui.Plot->AxisUnits(), (QStringList{QStringLiteral("V"), QStringLiteral("mA")}));
    QCOMPARE(ui.Plot->ValueAxes().size(), 2u);
    ui.Channels->SetTicked(29, true);  // MEMS V: a channel of the other kind on the V axis
    QCOMPARE(ui.Plot->Series().size(), 4u);

    ui.Channels->SetTicked(7, true);  // C: refused, with a hint naming both shown units
    QCOMPARE(ui.Channels->ItemOf(7)->checkState(0), Qt::Unchecked);
    QCOMPARE(ui.Plot->Series().size(), 4u);
    QVERIFY2(ui.Note->text().contains(QStringLiteral("at most two units")) &&
                 ui.Note->text().contains(QStringLiteral("V and mA")),
             qPrintable(ui.Note->text()));

    ui.Channels->SetTicked(20, false);
    ui.Channels->SetTicked(7, true);
    QCOMPARE(ui.Plot->AxisUnits(), (QStringList{QStringLiteral("V"), QStringLiteral("C")}));
    // Each series keeps the colour it was given; no two ticked series share one.
    QSet<QRgb> colours;
    for (const PlotSeries& s : ui.Plot->Series()) colours.insert(s.Colour.rgb());
    QCOMPARE(colours.size(), static_cast<qsizetype>(ui.Plot->Series().size()));
  }

  // Two channels whose bands cover the same stretch of the plot: each shows through the
  // other, and the legend tells which is drawn on top.
  void ASecondChannelNeverHidesTheFirst() {
    MissionFixture fixture;
    fixture.ImportElsewhere(fixture.WriteLog(QStringLiteral("dense.txt"), DenseVoltagesLog(20000, 3000)));
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    ui.LogTable->selectRow(3);  // the dense pass: rows sort by first mission time
    // Each channel keeps its colour throughout: the battery's alone, both, the bus's alone.
    auto picture = [&] { return ui.Plot->grab().toImage().convertToFormat(QImage::Format_RGB32); };
    ui.Channels->SetTicked(18, true);
    const QImage battery = picture();
    ui.Channels->SetTicked(19, true);
    const QImage both = picture();
    QCOMPARE(ui.Plot->Series().size(), 2u);
    // Many frames to a pixel column: bands, not single lines.
    int bands = 0;
    for (const trend::Column& c : ui.Plot->ColumnsShown(0)) bands += c.Min < c.Max ? 1 : 0;
    QVERIFY2(bands > ui.Plot->PlotArea().width() / 2, qPrintable(QString::number(bands)));
    const QRect area = ui.Plot->PlotArea();
    ui.Channels->SetTicked(18, false);
    const QImage bus = picture();
    ui.Channels->SetTicked(18, true);
    const int apart = DifferentPixels(battery, bus, area);
    QVERIFY(apart > 1000);
    // Bus voltage is drawn over battery voltage, yet battery voltage changes what is seen,
    // and the other way round.
    QVERIFY2(DifferentPixels(both, bus, area) > apart / 2,
             qPrintable(QStringLiteral("%1 of %2").arg(DifferentPixels(both, bus, area)).arg(apart)));
    QVERIFY2(DifferentPixels(both, battery, area) > apart / 2,
             qPrintable(QStringLiteral("%1 of %2").arg(DifferentPixels(both, battery, area)).arg(apart)));
    // Ticked again, battery voltage is drawn last, over bus voltage.
    QCOMPARE(ui.Plot->LegendTexts(), (QStringList{QStringLiteral("Bus Voltage (V)"),
                                                  QStringLiteral("Battery Voltage (V), drawn on top")}));
    ui.Channels->SetTicked(20, true);
    QCOMPARE(ui.Plot->LegendTexts().back(), QStringLiteral("Battery Current (mA), right, drawn on top"));
    ui.Channels->SetTicked(18, false);
    ui.Channels->SetTicked(20, false);
    QCOMPARE(ui.Plot->LegendTexts(), QStringList{QStringLiteral("Bus Voltage (V)")});
  }

  void TheTimeAxisIsMissionTimeOrUtc() {
    MissionFixture fixture;
    // A pass without reception times: on the UTC axis its frames have no place.
    fixture.ImportElsewhere(fixture.WriteLog(QStringLiteral("unstamped.txt"), PassLog(200, 204, -1)));
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    ui.Channels->SetTicked(18, true);
    QCOMPARE(ui.Plot->Series().front().Frames->X.size(), 35u);
    const std::vector<trend::TimeTick> mission = ui.Plot->TimeTicks();
    QVERIFY(!mission.empty());
    QVERIFY2(mission.front().Label.find(" d ") != std::string::npos, mission.front().Label.c_str());

    ui.TimeAxis->setCurrentIndex(1);
    QCOMPARE(ui.Plot->Scale(), trend::TimeScale::Utc);
    QCOMPARE(ui.Plot->Series().front().Frames->X.size(), 30u);
    const double nineUtc = 1'797'152'400;  // 2026-12-13 09:00 UTC
    QVERIFY(ui.Plot->View().Left < nineUtc && ui.Plot->View().Right > nineUtc + 7200 + 540);
    const std::vector<trend::TimeTick> utc = ui.Plot->TimeTicks();
    QVERIFY(!utc.empty());
    QVERIFY2(utc.front().Label.starts_with("12-13 "), utc.front().Label.c_str());
  }

  // The read-out tells the frames of the pixel column under the mouse by their own times,
  // never the mouse's: one frame to a column, or many with their count and extremes, at
  // mission time or at UTC.
  void TheReadOutTellsTheFrameUnderTheMouse() {
    MissionFixture fixture;
    fixture.ImportElsewhere(fixture.WriteLog(QStringLiteral("dense.txt"), DenseVoltagesLog(20000, 3000)));
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    ui.Channels->SetTicked(18, true);
    ui.Channels->SetTicked(22, true);  // the MEMS frames, 20 s after each SYST frame
    TrendPlot& plot = *ui.Plot;
    auto columnOf = [&](double time) {
      return QPoint(static_cast<int>(std::floor(plot.XOf(time))), plot.PlotArea().center().y());
    };
    const QString frame65 = QStringLiteral(
        "SYST frame at mission time 01 hr 21 min 40 sec, boot 1, on board 2026-12-13 10:05:00 UTC, "
        "received 2026-12-13 10:05:00 UTC");

    // Zoomed in: a column holds one frame, or none.
    plot.ZoomAt(SystTime(65), 1000);
    QStringList readout = plot.ReadoutAt(columnOf(SystTime(65)));
    QCOMPARE(readout.size(), 3);
    QCOMPARE(readout[0], frame65);
    QVERIFY2(readout[1].startsWith(QStringLiteral("Battery Voltage: ")) &&
                 readout[1].endsWith(QStringLiteral(" V")),
             qPrintable(readout[1]));
    QCOMPARE(readout[2], QStringLiteral("Melexis Gyro X axis: no frame here"));
    readout = plot.ReadoutAt(columnOf(SystTime(65) + 20));
    QCOMPARE(
        readout,
        (QStringList{
            QStringLiteral("Battery Voltage: no frame here"),
            QStringLiteral(
                "MEMS frame at mission time 01 hr 22 min 00 sec, boot 1, on board 2026-12-13 10:05:20 UTC, "
                "received 2026-12-13 10:05:20 UTC"),
            QStringLiteral("Melexis Gyro X axis: 0.75 rpm")}));
    QCOMPARE(plot.ReadoutAt(columnOf(SystTime(65) + 30)),
             (QStringList{QStringLiteral("Battery Voltage: no frame here"),
                          QStringLiteral("Melexis Gyro X axis: no frame here")}));

    // The whole mission: a column of the dense pass holds several frames, none received with a
    // time. They are a boot of their own, laid after the first one.
    plot.ShowWhole();
    QVERIFY(plot.SplitLayout() != nullptr && plot.SplitLayout()->SegmentOf(2) != nullptr);
    const double laid = plot.SplitLayout()->SegmentOf(2)->Offset;
    const QPoint dense = columnOf(35000 + laid);
    double from = plot.TimeAt(dense.x());
    double to = plot.TimeAt(dense.x() + 1);
    int frames = 0;
    double nearest = INFINITY;
    for (int i = 0; i < 3000; ++i) {
      const double t = 20000 + 10.0 * i;
      if (t + laid < from || t + laid >= to) continue;
      ++frames;
      nearest = std::min(nearest, t);
    }
    QVERIFY(frames > 2);
    readout = plot.ReadoutAt(dense);
    QCOMPARE(readout[0], QStringLiteral("SYST frame at mission time %1, boot 2, no reception time")
                             .arg(QString::fromStdString(FormatElapsed(nearest, Point))));
    const QRegularExpression column(QStringLiteral(
        "^Battery Voltage: [0-9.]+ V \\| (\\d+) frames in this column, ([0-9.]+) V to ([0-9.]+) V$"));
    const QRegularExpressionMatch told = column.match(readout[1]);
    QVERIFY2(told.hasMatch(), qPrintable(readout[1]));
    QCOMPARE(told.captured(1).toInt(), frames);
    QVERIFY(told.captured(2).toDouble() < told.captured(3).toDouble());
    QCOMPARE(readout[2], QStringLiteral("Melexis Gyro X axis: no frame here"));

    // At UTC the frames stand at their reception, and are told by their mission time too.
    ui.TimeAxis->setCurrentIndex(1);
    plot.ZoomAt(1'797'152'400 + 3900, 1000);
    readout = plot.ReadoutAt(columnOf(1'797'152'400 + 3900.25));
    QCOMPARE(readout.value(0), frame65);
  }

  void PassesHoursApartAreNotJoinedByALine() {
    MissionFixture fixture;
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    ui.Channels->SetTicked(18, true);
    QCOMPARE(Breaks(*ui.Plot, 0), 3);
    // Between the first two passes: the second pass starts a line of its own.
    ui.Plot->ZoomAt(3070, 2);
    QVERIFY(ui.Plot->View().Left > SystTime(9) && ui.Plot->View().Right < SystTime(120));
    QCOMPARE(Breaks(*ui.Plot, 0), 1);
    // Within a pass, one line that runs on past both edges.
    ui.Plot->ZoomAt(SystTime(65), 40);
    QVERIFY(ui.Plot->View().Right - ui.Plot->View().Left < 600);
    QCOMPARE(Breaks(*ui.Plot, 0), 0);
  }

  void OneChannelAgainstAnotherIsDrawnAsPoints() {
    MissionFixture fixture;
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    ui.PlotKind->setCurrentIndex(1);
    QVERIFY(ui.ScatterX->isEnabled() && ui.ScatterY->isEnabled());
    QVERIFY(!ui.TimeAxis->isEnabled());
    ui.ScatterX->setCurrentIndex(ui.ScatterX->findData(18));
    ui.ScatterY->setCurrentIndex(ui.ScatterY->findData(20));
    QVERIFY(ui.Plot->IsScatter());
    // Thirty frames of distinct voltages and currents: thirty dots.
    QCOMPARE(ui.Plot->ScatterPixels(), 30u);
    const auto [axisX, axisY] = ui.Plot->ScatterAxes();
    QVERIFY(axisX.Bottom < axisX.Top && axisY.Bottom < axisY.Top);
    // Y offers the channels of X's kind only.
    QCOMPARE(ui.ScatterY->findData(22), -1);
    ui.ScatterX->setCurrentIndex(ui.ScatterX->findData(22));
    QVERIFY(ui.ScatterY->findData(18) == -1 && ui.ScatterY->findData(23) >= 0);
    QVERIFY(ui.Plot->IsScatter());
    // Zooming into the points, and back.
    const auto before = ui.Plot->ScatterAxes();
    Wheel(ui.Plot, PlotMiddle(*ui.Plot), 3);
    QVERIFY(ui.Plot->ScatterAxes().first.Top - ui.Plot->ScatterAxes().first.Bottom <
            before.first.Top - before.first.Bottom);
    QTest::mouseDClick(ui.Plot, Qt::LeftButton, {}, PlotMiddle(*ui.Plot));
    QCOMPARE(ui.Plot->ScatterAxes().first.Top, before.first.Top);
    ui.PlotKind->setCurrentIndex(0);
    QVERIFY(!ui.Plot->IsScatter());
  }

  void ZoomAndPanStayWithinTheMissionAndAFewFrames() {
    MissionFixture fixture;
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    ui.Channels->SetTicked(18, true);
    TrendPlot& plot = *ui.Plot;
    const trend::Span whole = plot.Whole();
    Wheel(&plot, PlotMiddle(plot), 1);
    QVERIFY(plot.View().Right - plot.View().Left < whole.Right - whole.Left);
    for (int i = 0; i < 80; ++i) Wheel(&plot, PlotMiddle(plot), 1);
    QCOMPARE(plot.View().Right - plot.View().Left, plot.NarrowestView());
    QCOMPARE(plot.NarrowestView(), 240.0);  // four frames of one a minute
    const trend::Span narrow = plot.View();
    QTest::keyClick(&plot, Qt::Key_Right);
    QVERIFY(plot.View().Left > narrow.Left);
    for (int i = 0; i < 400; ++i) QTest::keyClick(&plot, Qt::Key_Right);
    QCOMPARE(plot.View().Right, whole.Right);
    for (int i = 0; i < 80; ++i) Wheel(&plot, PlotMiddle(plot), -1);
    QVERIFY(plot.View() == whole);
    // A dragged box zooms time and values; a double click shows the whole again.
    const QRect area = plot.PlotArea();
    QTest::mousePress(&plot, Qt::LeftButton, {}, area.topLeft() + QPoint(area.width() / 4, 10));
    QTest::mouseMove(&plot, area.center());
    QTest::mouseRelease(&plot, Qt::LeftButton, {}, area.center());
    QVERIFY(plot.View().Right - plot.View().Left < (whole.Right - whole.Left) / 3);
    QTest::mouseDClick(&plot, Qt::LeftButton, {}, area.center());
    QVERIFY(plot.View() == whole);
  }

  // The shown range's export holds what the archive's own export holds for that range,
  // cut to the ticked channels, one file per kind.
  void ExportOfTheShownRangeIsTheArchivesOwnExport() {
    MissionFixture fixture;
    MissionWindow& window = fixture.OpenWindow(NumberStyle{","});
    const MissionControls ui(window);
    ui.Channels->SetTicked(20, true);
    ui.Channels->SetTicked(18, true);
    ui.Channels->SetTicked(28, true);  // MEMS, in V
    ui.Plot->ZoomAt(SystTime(65), 3);
    const trend::Span view = ui.Plot->View();
    fixture.nextSaveFile = fixture.Path(QStringLiteral("shown.csv"));
    ui.ExportRange->click();
    QVERIFY2(fixture.errors.isEmpty(), qPrintable(fixture.errors.join('\n')));
    QCOMPARE(fixture.saveRequests.size(), 1);

    const auto store =
        archive::OpenArchiveStore(fixture.archiveName.toStdString(), archive::OpenMode::Read, {});
    for (const auto& [kind, file, columns] :
         {std::tuple{FrameKind::Syst, QStringLiteral("shown_syst.csv"), std::vector<int>{0, 20, 18}},
          std::tuple{FrameKind::Mems, QStringLiteral("shown_mems.csv"), std::vector<int>{0, 7}}}) {
      archive::FrameQuery query;
      query.Kind = kind;
      query.FromTime = view.Left;
      query.ToTime = view.Right;
      std::ostringstream whole;
      teska::mission::WriteExport(*store, query, teska::mission::ExportFormat::Csv, {","}, whole);
      std::vector<QStringList> expected;
      for (const QString& line :
           QString::fromStdString(whole.str()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        const QStringList fields = line.split(QLatin1Char(';'));
        QStringList picked;
        for (const int column : columns) picked.append(fields[column]);
        expected.push_back(picked);
      }
      const std::vector<QStringList> got = CsvRows(fixture.Path(file));
      QVERIFY2(
          got.size() == expected.size() && got.size() > 2,
          qPrintable(
              QStringLiteral("%1: %2 rows, %3 expected").arg(file).arg(got.size()).arg(expected.size())));
      QVERIFY(got.size() < 30);  // the shown range, not the mission
      // Each frame's earliest reception, on-board time and boot, then what the archive exports.
      QCOMPARE(got[0].mid(0, 3), (QStringList{QStringLiteral("Earliest Reception UTC"),
                                              QStringLiteral("On-board UTC"), QStringLiteral("Boot")}));
      for (std::size_t row = 0; row < got.size(); ++row) {
        QCOMPARE(got[row].mid(3), expected[row]);
        if (row == 0) continue;
        QVERIFY2(got[row][0].startsWith(QStringLiteral("2026-12-13T10:")), qPrintable(got[row][0]));
        QVERIFY2(got[row][1].startsWith(QStringLiteral("2026-12-13T")), qPrintable(got[row][1]));
        QCOMPARE(got[row][2], QStringLiteral("1"));
      }
    }
    QVERIFY(!QFile::exists(fixture.Path(QStringLiteral("shown.csv"))));
  }

  void ChoosingLogsLimitsThePlotToTheirFrames() {
    MissionFixture fixture;
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    ui.Channels->SetTicked(18, true);
    QCOMPARE(ui.LogRows(), 3);
    // Rows sort by first mission time: the second row is the second pass.
    ui.LogTable->selectRow(1);
    QCOMPARE(ui.Plot->Series().front().Frames->X.size(), 10u);
    QCOMPARE(ui.Plot->Series().front().Frames->X.front(), SystTime(60));
    QVERIFY(ui.Note->text().startsWith(QStringLiteral("1 of 3 logs chosen: 10 SYST frames")));
    ui.LogTable->clearSelection();
    QCOMPARE(ui.Plot->Series().front().Frames->X.size(), 30u);

    ui.LogFilter->setText(QStringLiteral("PASS2"));
    QCOMPARE(ui.LogTable->model()->rowCount(), 1);
    ui.LogFilter->clear();
    // Numbers sort as numbers, not as text ("10" after "9").
    fixture.ImportElsewhere(fixture.WriteLog(QStringLiteral("short.txt"), PassLog(300, 308, 9000)));
    window.FollowArchive();
    QTRY_COMPARE(ui.LogRows(), 4);
    ui.LogTable->sortByColumn(LogTableModel::SystColumn, Qt::AscendingOrder);
    QCOMPARE(ui.LogTable->model()->index(0, LogTableModel::SystColumn).data().toString(),
             QStringLiteral("9"));
    QCOMPARE(ui.LogTable->model()->index(3, LogTableModel::SystColumn).data().toString(),
             QStringLiteral("10"));
  }

  // A load archived through the program, or by another program, is in the plot and the
  // table without reopening the window; a zoom the operator set stays.
  void TheWindowFollowsTheArchive() {
    MissionFixture fixture;
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    ui.Channels->SetTicked(18, true);
    QSignalSpy changed(&window, &MissionWindow::PlotChanged);
    fixture.link.Add(fixture.WriteLog(QStringLiteral("pass3.txt"), PassLog(180, 189, 10800)));
    fixture.link.WaitForAdds();
    QTRY_COMPARE(ui.Plot->Series().front().Frames->X.size(), 40u);
    QTRY_COMPARE(ui.LogRows(), 4);
    QVERIFY(ui.Plot->View().Right > SystTime(189));

    ui.Plot->ZoomAt(SystTime(5), 20);
    const trend::Span zoomed = ui.Plot->View();
    fixture.ImportElsewhere(fixture.WriteLog(QStringLiteral("pass4.txt"), PassLog(240, 249, 14400)));
    QTRY_COMPARE(ui.Plot->Series().front().Frames->X.size(), 50u);
    QVERIFY(ui.Plot->View() == zoomed);
    QVERIFY(ui.Plot->Whole().Right > SystTime(249));
  }

  // Following the archive reads it off the window's thread: the plot draws what it has until
  // the reading is in; one reading runs at a time, and the changes told while it ran make
  // one more after it, not one each.
  void ChangesAreReadOffTheWindowsThreadOneReadingAtATime() {
    MissionFixture fixture;
    MissionWindow& window = fixture.OpenWindow();
    window.Follower().Watch(false);  // the changes told here are the test's alone
    const MissionControls ui(window);
    ui.Channels->SetTicked(18, true);
    const std::shared_ptr<const teska::mission::PlacedFrames> shown = ui.Plot->Series().front().Frames;
    fixture.ImportElsewhere(fixture.WriteLog(QStringLiteral("pass3.txt"), PassLog(180, 189, 10800)));
    QSignalSpy read(&window.Follower(), &ArchiveFollower::ModelChanged);
    for (int told = 0; told < 10; ++told) window.FollowArchive();
    QVERIFY(window.Follower().Reading());
    QVERIFY(ui.Plot->Series().front().Frames == shown);
    QTRY_COMPARE(ui.Plot->Series().front().Frames->X.size(), 40u);
    QTRY_VERIFY(!window.Follower().Reading());
    QCOMPARE(read.count(), 2);
    QTRY_COMPARE(ui.LogRows(), 4);
  }

  void SavesThePlotAsPngAndSvg() {
    MissionFixture fixture;
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    ui.Channels->SetTicked(18, true);
    ui.Channels->SetTicked(20, true);
    fixture.nextSaveFile = fixture.Path(QStringLiteral("trend.png"));
    ui.SavePng->click();
    // The plot under a band that holds its title.
    const QImage picture(fixture.nextSaveFile);
    QCOMPARE(picture.width(), ui.Plot->width() * 2);
    const int band = picture.height() - ui.Plot->height() * 2;
    QVERIFY2(band > 10 && band < 200, qPrintable(QString::number(band)));
    int written = 0;
    for (int y = 0; y < band; ++y) {
      for (int x = 0; x < picture.width(); ++x) written += qGray(picture.pixel(x, y)) < 100 ? 1 : 0;
    }
    QVERIFY(written > 50);
    fixture.nextSaveFile = fixture.Path(QStringLiteral("trend.svg"));
    ui.SaveSvg->click();
    QFile svg(fixture.nextSaveFile);
    QVERIFY(svg.open(QIODevice::ReadOnly));
    const QString drawing = QString::fromUtf8(svg.readAll());
    QVERIFY(drawing.contains(QStringLiteral("<svg")));
    // The archive, the channels and the stretch of mission time shown.
    const QString title = QStringLiteral(
        "mission.teska | Battery Voltage (V), Battery Current (mA) | "
        "mission time 00 hr 16 min 40 sec to 02 hr 25 min 40 sec");
    QVERIFY2(drawing.contains(QStringLiteral("<title>%1</title>").arg(title)), qPrintable(drawing.left(600)));
    ui.LogTable->selectRow(1);
    ui.SaveSvg->click();
    QVERIFY(svg.seek(0));
    QVERIFY(QString::fromUtf8(svg.readAll())
                .contains(QStringLiteral("<title>mission.teska | Battery Voltage (V), Battery Current (mA) | "
                                         "1 of 3 logs | mission time 01 hr 16 min 40 sec to ")));
    // A file that cannot be written is told.
    fixture.nextSaveFile = fixture.Path(QStringLiteral("no-such-folder/trend.png"));
    ui.SavePng->click();
    QCOMPARE(fixture.errors.size(), 1);
    QVERIFY(fixture.errors.front().startsWith(QStringLiteral("Cannot save the plot|")));
  }

  // Choosing logs shows how each ticked channel did over them, or every channel on request;
  // copied and exported as CSV.
  void ChoosingLogsShowsAPassSummary() {
    MissionFixture fixture;
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    auto* table = teska::testing::Find<QTableWidget>(window, QStringLiteral("PassSummary"));
    auto* scope = teska::testing::Find<QLabel>(window, QStringLiteral("SummaryScope"));
    auto* all = teska::testing::Find<QCheckBox>(window, QStringLiteral("SummaryAllChannels"));
    auto* copy = teska::testing::Find<QPushButton>(window, QStringLiteral("CopySummary"));
    auto* exportCsv = teska::testing::Find<QPushButton>(window, QStringLiteral("ExportSummary"));
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(!copy->isEnabled() && !exportCsv->isEnabled());
    ui.Channels->SetTicked(20, true);
    ui.Channels->SetTicked(18, true);
    ui.LogTable->selectRow(1);  // the second pass, frames 60 to 69
    QTRY_COMPARE(table->rowCount(), 2);
    QCOMPARE(scope->text(), QStringLiteral("How each channel did over 1 log: pass1.txt"));
    // In channel order, the extremes as the plot's own reading of those frames has them.
    QCOMPARE(table->item(0, 0)->text(), QStringLiteral("Battery Voltage"));
    QCOMPARE(table->item(1, 0)->text(), QStringLiteral("Battery Current"));
    for (int row = 0; row < 2; ++row) {
      const PlotSeries& plotted = ui.Plot->Series()[static_cast<std::size_t>(1 - row)];
      QCOMPARE(plotted.Channel, row == 0 ? 18 : 20);
      const auto [low, high] = std::minmax_element(plotted.Values.begin(), plotted.Values.end());
      QCOMPARE(table->item(row, 2)->text(),
               QString::fromStdString(ChannelValueText(plotted.Channel, *low, Point)));
      QCOMPARE(table->item(row, 3)->text(),
               QString::fromStdString(ChannelValueText(plotted.Channel, *high, Point)));
      QCOMPARE(table->item(row, 5)->text(), QStringLiteral("10"));
      QCOMPARE(table->item(row, 6)->text(), QStringLiteral("0"));
    }
    all->click();
    QCOMPARE(table->rowCount(), 40);
    copy->click();
    const QString copied = QGuiApplication::clipboard()->text();
    QCOMPARE(copied.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts).size(), 41);
    QVERIFY(copied.startsWith(
        QStringLiteral("Channel;Unit;Lowest;Highest;Mean;Frames with a value;Damaged frames;\r\n")));
    fixture.nextSaveFile = fixture.Path(QStringLiteral("pass.csv"));
    exportCsv->click();
    QVERIFY2(fixture.errors.isEmpty(), qPrintable(fixture.errors.join('\n')));
    QFile exported(fixture.nextSaveFile);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(exported.readAll()), copied);
    QVERIFY2(ui.Note->text().contains(QStringLiteral("Exported the pass summary")),
             qPrintable(ui.Note->text()));

    // Two passes: the frames of both.
    all->click();
    const QAbstractItemModel& logs = *ui.LogTable->model();
    ui.LogTable->selectionModel()->select(
        QItemSelection(logs.index(0, 0), logs.index(1, logs.columnCount() - 1)),
        QItemSelectionModel::ClearAndSelect);
    QTRY_COMPARE(scope->text(), QStringLiteral("How each channel did over 2 logs: pass0.txt, pass1.txt"));
    QCOMPARE(table->rowCount(), 2);
    QCOMPARE(table->item(0, 5)->text(), QStringLiteral("20"));
    // Every pass chosen: the plot shows the whole mission, the summary every frame of it.
    ui.LogTable->selectAll();
    QTRY_COMPARE(scope->text(),
                 QStringLiteral("How each channel did over 3 logs: pass0.txt, pass1.txt, pass2.txt"));
    QCOMPARE(table->item(0, 5)->text(), QStringLiteral("30"));
    QVERIFY(ui.Note->text().startsWith(QStringLiteral("Whole mission")));
    ui.LogTable->clearSelection();
    QCOMPARE(table->rowCount(), 0);
    QVERIFY(!copy->isEnabled());
  }

  // The status line tells the stretch of the mission shown, never a time before it began,
  // and the logs table writes mission time in one short form, whatever its length.
  void MissionTimeIsToldAsItIs() {
    MissionFixture fixture;
    // A frame at mission time 40 s: the whole mission's margin reaches before zero. Its log,
    // without reception times, holds frames of the first boot too, and joins it; the late
    // frame's is a boot of its own, the third the archive numbered.
    fixture.ImportElsewhere(fixture.WriteLog(QStringLiteral("early.txt"),
                                             "DATA " + testing::SystLineAt(40) + "\r\n" + PassLog(0, 0, -1)));
    fixture.ImportElsewhere(
        fixture.WriteLog(QStringLiteral("late.txt"), "DATA " + testing::SystLineAt(3 * 86400 + 5) + "\r\n"));
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    ui.Channels->SetTicked(18, true);
    QVERIFY(ui.Plot->View().Left < 0);
    QVERIFY2(ui.Note->text().contains(
                 QStringLiteral(" | shown: boot 1 00 hr 00 min 40 sec to boot 3 3 days 00 hr 00 min 05 sec")),
             qPrintable(ui.Note->text()));
    ui.Plot->ZoomAt(SystTime(5), 20);
    const QString zoomed = ui.Note->text();
    QVERIFY2(zoomed.contains(QStringLiteral(" | shown: boot 1 00 hr ")) &&
                 !zoomed.contains(QStringLiteral("shown: boot 1 -")),
             qPrintable(zoomed));

    QCOMPARE(ui.LogRows(), 5);
    const QStringList firstTimes = {QStringLiteral("0 d 00:00:40"), QStringLiteral("0 d 00:16:40"),
                                    QStringLiteral("0 d 01:16:40"), QStringLiteral("0 d 02:16:40"),
                                    QStringLiteral("3 d 00:00:05")};
    const QRegularExpression compact(QStringLiteral("^\\d+ d \\d\\d:\\d\\d:\\d\\d$"));
    for (int row = 0; row < ui.LogRows(); ++row) {
      const QAbstractItemModel& logs = *ui.LogTable->model();
      QCOMPARE(logs.index(row, LogTableModel::FirstMissionColumn).data().toString(), firstTimes[row]);
      const QString last = logs.index(row, LogTableModel::LastMissionColumn).data().toString();
      QVERIFY2(compact.match(last).hasMatch(), qPrintable(last));
    }
  }

  // Ticking channels leaves the focus in their list; Left and Right pan the plot from
  // there, while Up and Down still go from channel to channel.
  void AfterTickingChannelsTheArrowKeysPanThePlot() {
    MissionFixture fixture;
    MissionWindow& window = fixture.OpenWindow();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const MissionControls ui(window);
    QTreeWidgetItem* voltage = ui.Channels->ItemOf(18);
    QTest::mouseClick(ui.Channels->viewport(), Qt::LeftButton, {},
                      ui.Channels->visualItemRect(voltage).center());
    QCOMPARE(QApplication::focusWidget(), ui.Channels);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(voltage->checkState(0), Qt::Checked);
    QCOMPARE(ui.Plot->Series().size(), 1u);
    ui.Plot->ZoomAt(SystTime(65), 8);
    const trend::Span zoomed = ui.Plot->View();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
    QVERIFY(ui.Plot->View().Left > zoomed.Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
    QVERIFY(ui.Plot->View().Left < zoomed.Left);
    QCOMPARE(QApplication::focusWidget(), ui.Channels);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    QCOMPARE(ui.Channels->currentItem(), ui.Channels->ItemOf(19));
    QCOMPARE(ui.Plot->Series().size(), 1u);
  }

  void EveryControlHasANameForScreenReaders() {
    MissionFixture fixture;
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    ui.Channels->SetTicked(18, true);
    for (QWidget* control : std::initializer_list<QWidget*>{
             ui.LogFilter, ui.LogTable, ui.Channels, ui.TimeAxis, ui.PlotKind, ui.ScatterX, ui.ScatterY,
             ui.SavePng, ui.SaveSvg, ui.ExportRange, ui.Plot, ui.Note}) {
      QVERIFY2(!control->accessibleName().isEmpty(), control->metaObject()->className());
    }
    QCOMPARE(ui.Plot->accessibleDescription(), QStringLiteral("Battery Voltage (V); Whole mission"));
    QCOMPARE(ui.Channels->ItemOf(20)->data(0, Qt::AccessibleTextRole).toString(),
             QStringLiteral("Battery Current (mA), SYST channel 20"));
    QCOMPARE(ui.Channels->Channels().size(), 40u);
    QVERIFY(ui.Channels->ItemOf(17) == nullptr);
  }
};

}  // namespace teska::ui::mission::test

QTEST_MAIN(teska::ui::mission::test::MissionWindowTest)
#include "tst_mission_window.moc"
