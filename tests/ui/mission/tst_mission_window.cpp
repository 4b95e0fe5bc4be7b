// SPDX-License-Identifier: GPL-3.0-or-later
// The mission window on a real archive file: ticking channels and their units and axes,
// mission time and UTC, gaps between passes, one channel against another, zoom limits, the
// shown range's export beside the archive's own, the logs table and its choice, following
// the archive, pictures, and the names a screen reader reads.
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cmath>
#include <sstream>

#include "archive/open_archive.h"
#include "mission/mission_export.h"
#include "mission_fixture.h"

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
    const int x = static_cast<int>(std::lround(ui.Plot->XOf(SystTime(60))));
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
    const QStringList readout = ui.Plot->ReadoutAt(PlotMiddle(*ui.Plot));
    QVERIFY2(readout.front().startsWith(QStringLiteral("2026-12-13 10:")) &&
                 readout.front().endsWith(QStringLiteral(" UTC")),
             qPrintable(readout.front()));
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
    fixture.nextSaveFile = fixture.Path(QStringLiteral("trend.png"));
    ui.SavePng->click();
    const QImage picture(fixture.nextSaveFile);
    QCOMPARE(picture.size(), ui.Plot->size() * 2);
    fixture.nextSaveFile = fixture.Path(QStringLiteral("trend.svg"));
    ui.SaveSvg->click();
    QFile svg(fixture.nextSaveFile);
    QVERIFY(svg.open(QIODevice::ReadOnly));
    QVERIFY(svg.readAll().contains("<svg"));
    // A file that cannot be written is told.
    fixture.nextSaveFile = fixture.Path(QStringLiteral("no-such-folder/trend.png"));
    ui.SavePng->click();
    QCOMPARE(fixture.errors.size(), 1);
    QVERIFY(fixture.errors.front().startsWith(QStringLiteral("Cannot save the plot|")));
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
