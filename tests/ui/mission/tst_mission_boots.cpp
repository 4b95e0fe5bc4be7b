// SPDX-License-Identifier: GPL-3.0-or-later
// The mission window on an archive with a reboot and a conflict: the on-board time axis
// through the reboot, each boot a labelled stretch of the mission-time axis, each log's
// boots in the logs table, and a conflict's mark with its read-out.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "archive/import_log.h"
#include "archive/open_archive.h"
#include "mission_fixture.h"
#include "ui/mission/boot_marks.h"

namespace teska::ui::mission::test {
namespace {

constexpr double NineUtc = 1'797'152'400;  // 2026-12-13 09:00 UTC

// Frames 10 to 14 again, after a reboot: mission time 1600 on, received 20000 s after nine.
std::string RebootLog() {
  return PassLog(10, 14, 20000);
}

// Station beta's copy of SYST frame 65 with another battery voltage.
std::string ConflictingLog() {
  const std::string syst = testing::WithValue(
      testing::WithValue(testing::SystLineAt(static_cast<long long>(SystTime(65))), 18, "0D05"), 20, "037E");
  return testing::ReceptionStamp(3600 + 300 + 5) + "DATA " + syst + "\r\n";
}

void ImportAs(const MissionFixture& fixture, const QString& log, const std::string& station) {
  const auto store =
      archive::OpenArchiveStore(fixture.archiveName.toStdString(), archive::OpenMode::Write, {});
  archive::ImportOptions options;
  options.Station = station;
  const archive::ImportOutcome outcome = archive::ImportLog(*store, log.toStdString(), options);
  QVERIFY2(!outcome.LogFailure, outcome.LogFailure ? outcome.LogFailure->Message().c_str() : "");
}

// Columns of a series in view that no line joins to the one before.
int Breaks(const TrendPlot& plot, std::size_t series) {
  int breaks = 0;
  for (const trend::Column& c : plot.ColumnsShown(series)) {
    if (c.Index >= 0 && c.Index < plot.PlotArea().width() && !c.JoinsPrevious) ++breaks;
  }
  return breaks;
}

QPoint ColumnOf(const TrendPlot& plot, double place) {
  return QPoint(static_cast<int>(std::floor(plot.XOf(place))), plot.PlotArea().center().y());
}

}  // namespace

class MissionBootsTest : public QObject {
  Q_OBJECT

 private slots:
  // The third time axis places each frame at its on-board time, through the reboot; the
  // frames of a log without reception times have none, and the status line counts them.
  void TheOnBoardTimeAxisRunsThroughTheReboot() {
    MissionFixture fixture;
    fixture.ImportElsewhere(fixture.WriteLog(QStringLiteral("reboot.txt"), RebootLog()));
    fixture.ImportElsewhere(fixture.WriteLog(QStringLiteral("unstamped.txt"), PassLog(200, 204, -1)));
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    ui.Channels->SetTicked(18, true);
    QCOMPARE(ui.TimeAxis->count(), 3);
    QCOMPARE(ui.TimeAxis->itemText(2), QStringLiteral("On-board time (UTC)"));
    QCOMPARE(ui.Plot->Series().front().Frames->X.size(), 40u);

    ui.TimeAxis->setCurrentIndex(2);
    QCOMPARE(ui.Plot->Scale(), trend::TimeScale::OnBoard);
    const auto& frames = *ui.Plot->Series().front().Frames;
    QCOMPARE(frames.X.size(), 35u);
    QVERIFY(std::is_sorted(frames.X.begin(), frames.X.end()));
    QVERIFY(ui.Plot->View().Left < NineUtc && ui.Plot->View().Right > NineUtc + 20000 + 240);
    QVERIFY2(ui.Note->text().startsWith(
                 QStringLiteral("Whole mission: 35 SYST frames (5 without on-board time left out) | shown: "
                                "2026-12-13 09:00:00 UTC to 2026-12-13 14:37:20 UTC")),
             qPrintable(ui.Note->text()));
    QVERIFY(ui.Plot->BootLabels().isEmpty());
    const std::vector<trend::TimeTick> ticks = ui.Plot->TimeTicks();
    QVERIFY(!ticks.empty());
    QVERIFY2(ticks.front().Label.starts_with("12-13 "), ticks.front().Label.c_str());
    // The read-out tells the frame after the reboot by its boot and on-board time.
    TrendPlot& plot = *ui.Plot;
    plot.ZoomAt(NineUtc + 20000, 1000);
    QCOMPARE(plot.ReadoutAt(ColumnOf(plot, NineUtc + 20000.25)).value(0),
             QStringLiteral("SYST frame at mission time 00 hr 26 min 40 sec, boot 2, on board 2026-12-13 "
                            "14:33:20 UTC, received 2026-12-13 14:33:20 UTC"));

    ui.TimeAxis->setCurrentIndex(0);
    QCOMPARE(ui.Plot->Scale(), trend::TimeScale::Mission);
    QCOMPARE(ui.Plot->Series().front().Frames->X.size(), 40u);
    QVERIFY(!ui.Note->text().contains(QStringLiteral("left out")));
  }

  // On the mission-time axis each boot is a stretch of its own, labelled, one after another:
  // a line never runs from one boot to the next, and the read-out, the ticks and the status
  // line tell each boot's own mission time.
  void OnTheMissionTimeAxisEachBootIsALabelledStretch() {
    MissionFixture fixture;
    fixture.ImportElsewhere(fixture.WriteLog(QStringLiteral("reboot.txt"), RebootLog()));
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    ui.Channels->SetTicked(18, true);
    TrendPlot& plot = *ui.Plot;
    QCOMPARE(plot.BootLabels(), (QStringList{QStringLiteral("boot 1"), QStringLiteral("boot 2")}));
    QVERIFY(plot.SplitLayout() != nullptr);
    // Three passes of boot 1, and the reboot's pass.
    QCOMPARE(Breaks(plot, 0), 4);
    const teska::mission::BootSegment& second = plot.SplitLayout()->Segments.at(1);
    QVERIFY(second.First > SystTime(129));
    const QString status = ui.Note->text();
    QVERIFY2(
        status.contains(QStringLiteral(" | shown: boot 1 00 hr 16 min 40 sec to boot 2 00 hr 30 min 40 sec")),
        qPrintable(status));
    // Boot 2's stretch is ticked by its own mission time, under an hour, where its place on
    // the axis lies hours on.
    int ticked = 0;
    for (const trend::TimeTick& tick : plot.TimeTicks()) {
      if (tick.At < second.From) continue;
      ++ticked;
      QVERIFY2(tick.Label.starts_with("0 d 00:"), tick.Label.c_str());
    }
    QVERIFY(ticked > 0);

    // Zoomed to the reboot's pass: its label alone, and its frames by their own times.
    plot.ZoomAt(second.First, 30);
    QCOMPARE(plot.BootLabels(), QStringList{QStringLiteral("boot 2")});
    QCOMPARE(plot.ReadoutAt(ColumnOf(plot, second.First)).value(0),
             QStringLiteral("SYST frame at mission time 00 hr 26 min 40 sec, boot 2, on board 2026-12-13 "
                            "14:33:20 UTC, received 2026-12-13 14:33:20 UTC"));
    QVERIFY2(ui.Note->text().contains(QStringLiteral(" | shown: boot 2 00 hr 26 min 40 sec to boot 2 ")),
             qPrintable(ui.Note->text()));
    // Zoomed out over the gap: boot 1's last pass and boot 2's, never joined.
    plot.ZoomAt(second.First, 1.0 / 6);
    QVERIFY(plot.View().Left < SystTime(120));
    QCOMPARE(plot.BootLabels(), (QStringList{QStringLiteral("boot 1"), QStringLiteral("boot 2")}));
    QCOMPARE(Breaks(plot, 0), 2);
    // The label is drawn at the top of its stretch.
    const QImage drawn = plot.grab().toImage();
    const QRect area = plot.PlotArea();
    const QRect label(static_cast<int>(plot.XOf(second.First)), area.top() + 8,
                      QFontMetrics(plot.font()).horizontalAdvance(QStringLiteral("boot 2")) + 4,
                      QFontMetrics(plot.font()).height() + 4);
    int inked = 0;
    for (int y = label.top(); y <= label.bottom(); ++y) {
      for (int x = label.left(); x <= label.right(); ++x)
        inked += drawn.pixelColor(x, y).lightness() < 160 ? 1 : 0;
    }
    QVERIFY2(inked > 10, qPrintable(QString::number(inked)));
  }

  void TheLogsTableShowsEachLogsBoots() {
    MissionFixture fixture;
    fixture.ImportElsewhere(fixture.WriteLog(QStringLiteral("reboot.txt"), RebootLog()));
    // Another station heard a frame of each boot.
    const QString log =
        fixture.WriteLog(QStringLiteral("both.txt"), PassLog(5, 5, 300) + PassLog(12, 12, 20120));
    ImportAs(fixture, log, "gamma");
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    const QAbstractItemModel& logs = *ui.LogTable->model();
    QCOMPARE(logs.headerData(LogTableModel::BootsColumn, Qt::Horizontal).toString(), QStringLiteral("Boots"));
    QMap<QString, QString> boots;
    for (int row = 0; row < ui.LogRows(); ++row)
      boots[logs.index(row, LogTableModel::LogColumn).data().toString()] =
          logs.index(row, LogTableModel::BootsColumn).data().toString();
    QCOMPARE(boots.value(QStringLiteral("pass0.txt")), QStringLiteral("1"));
    QCOMPARE(boots.value(QStringLiteral("reboot.txt")), QStringLiteral("2"));
    QCOMPARE(boots.value(QStringLiteral("both.txt")), QStringLiteral("1, 2"));
    // Sorted by their boots, the reboot's log comes last.
    ui.LogTable->sortByColumn(LogTableModel::BootsColumn, Qt::AscendingOrder);
    QCOMPARE(logs.index(ui.LogRows() - 1, LogTableModel::LogColumn).data().toString(),
             QStringLiteral("reboot.txt"));
  }

  // Two stations' copies of frame 65 disagree: a mark at its place, and the read-out of its
  // column tells the conflict with the stations.
  void AConflictIsMarkedAndTheReadOutTellsIt() {
    MissionFixture fixture;
    ImportAs(fixture, fixture.WriteLog(QStringLiteral("beta.txt"), ConflictingLog()), "beta");
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    ui.Channels->SetTicked(18, true);
    TrendPlot& plot = *ui.Plot;
    QCOMPARE(plot.ConflictMarks(), std::vector<double>{SystTime(65)});
    const QString told =
        QStringLiteral("conflict: 2 copies disagree on Battery Voltage; copy 1 from alpha, copy 2 from beta");
    // The whole mission: the mark's column holds other frames too.
    QVERIFY2(plot.ReadoutAt(ColumnOf(plot, SystTime(65))).join('|').contains(told),
             qPrintable(plot.ReadoutAt(ColumnOf(plot, SystTime(65))).join('|')));
    plot.ZoomAt(SystTime(65), 200);
    const QStringList readout = plot.ReadoutAt(ColumnOf(plot, SystTime(65)));
    QVERIFY2(readout.size() == 3 && readout[2] == told, qPrintable(readout.join('|')));
    QVERIFY(!plot.ReadoutAt(ColumnOf(plot, SystTime(66))).join('|').contains(QStringLiteral("conflict")));
    // The mark is drawn in its colour at the top of the plot, over the frame's column.
    const QImage drawn = plot.grab().toImage();
    const int x = static_cast<int>(std::lround(plot.XOf(SystTime(65))));
    QCOMPARE(drawn.pixelColor(x, plot.PlotArea().top() + 3), ConflictColour);
    QVERIFY(drawn.pixelColor(static_cast<int>(std::lround(plot.XOf(SystTime(66)))),
                             plot.PlotArea().top() + 3) != ConflictColour);
  }
};

}  // namespace teska::ui::mission::test

QTEST_MAIN(teska::ui::mission::test::MissionBootsTest)
#include "tst_mission_boots.moc"
