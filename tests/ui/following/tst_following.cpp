// SPDX-License-Identifier: GPL-3.0-or-later
// The main window following a log while another process appends to it, driven through the
// File menu as the operator would.
#include <QAccessible>
#include <QLineSeries>
#include <QProcess>
#include <QValueAxis>
#include <QtTest>

#include "core/ingest.h"
#include "present/frame_view.h"
#include "present/output_files.h"
#include "ui/following/followed_log.h"
#include "window_fixture.h"

using namespace teska::ui;
using teska::ui::test::FrameText;
using teska::ui::test::MemsLine;
using teska::ui::test::SystLine;
using teska::ui::test::WindowFixture;

namespace {

const teska::NumberStyle Dot{"."};
constexpr int Patience = 20000;  // ms a followed change may take to show on a busy machine

void Append(const QString& path, const std::string& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::Append));
  QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

QByteArray FirstLine(const QByteArray& text) {
  return text.left(text.indexOf("\r\n"));
}

bool InFileMenu(const test::FormControls& ui, const QAction* action) {
  return ui.MnuFile->actions().contains(const_cast<QAction*>(action));
}

// One File/Open's load of the log as it now is, from a copy, so that its banner
// does not replace the report of the followed log.
teska::LoadState LoadedOnce(const WindowFixture& f, const QString& log) {
  const QString copy = f.Path(QStringLiteral("once.txt"));
  QFile::remove(copy);
  QFile::copy(log, copy);
  teska::LoadState once;
  // A copy that cannot be read leaves the load empty, which no comparison takes for the window's.
  (void)teska::LoadLogFile(once, copy.toStdString());
  return once;
}

// Following runs in the event loop, where the window is laid out as on a desktop.
void Show(WindowFixture& f) {
  f.window->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
}

// Opens the log and turns following on, then waits for the first update.
void OpenAndFollow(WindowFixture& f, const QString& log) {
  f.OpenThroughMenu(log);
  Show(f);
  f.ui.MenuFileFollow->trigger();
  QVERIFY(f.ui.MenuFileFollow->isChecked());
  QTRY_VERIFY_WITH_TIMEOUT(f.ui.Text7->text().startsWith(QStringLiteral("Following ")), Patience);
}

}  // namespace

class FollowingTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  void followLogIsACheckableFileMenuItemOffAtStart() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    Show(f);
    QVERIFY(InFileMenu(ui, ui.MenuFileFollow));
    QCOMPARE(ui.MenuFileFollow->text(), QStringLiteral("&Follow Log"));
    QVERIFY(ui.MenuFileFollow->isCheckable());
    QVERIFY(!ui.MenuFileFollow->isChecked());
    QVERIFY(!w.Following().Active());
    // What a screen reader says of it: its name, and that it can be checked.
    QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(ui.MnuFile);
    QAccessibleInterface* item = menu->child(1);
    QCOMPARE(item->text(QAccessible::Name), QStringLiteral("Follow Log"));
    QVERIFY(item->state().checkable);
    QVERIFY(!item->state().checked);
    ui.MenuFileFollow->trigger();
    QVERIFY(item->state().checked);
  }

  // The key property in the window: a pass written line by line by another process,
  // lines cut in the middle, ends exactly as one File/Open of the final file.
  void aPassWrittenByAnotherProcessEndsAsOneOpenOfTheFinalFile() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), "AOS el 3.2\r\n");
    OpenAndFollow(f, log);
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 0   |   MEMS: 0"));

    QProcess writer;
    writer.start(QStringLiteral(PASS_WRITER),
                 {log, QStringLiteral("30"), QStringLiteral("20"), QStringLiteral("2")});
    QVERIFY(writer.waitForStarted());
    QSet<QString> countsSeen;
    QElapsedTimer clock;
    clock.start();
    while ((writer.state() != QProcess::NotRunning || w.State().SystCount() < 30 ||
            w.State().MemsCount() < 20) &&
           clock.elapsed() < Patience) {
      QTest::qWait(5);
      countsSeen.insert(ui.Label4->text());
    }
    QCOMPARE(writer.exitCode(), 0);
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 30   |   MEMS: 20"));
    QVERIFY2(countsSeen.size() > 3, "the frames arrived while the writer wrote, not all at the end");

    // The operator stayed at the last frame, so the newest frame is shown.
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #30 / 30"));
    QCOMPARE(ui.Text1[0]->text(), QStringLiteral("755"));
    QCOMPARE(ui.MSChart1->Model().RowCount(), 30);

    const teska::LoadState once = LoadedOnce(f, log);
    for (int n = 1; n <= 30; ++n) QCOMPARE(w.State().SystRecords(n).Value, once.SystRecords(n).Value);
    for (int n = 1; n <= 20; ++n) QCOMPARE(w.State().MemsRecords(n).RawText, once.MemsRecords(n).RawText);
    QCOMPARE(Bytes(f.Path(QStringLiteral("pass_syst.csv"))), Bytes(teska::SystCsvText(once, Dot)));
    QCOMPARE(Bytes(f.Path(QStringLiteral("pass_mems.csv"))), Bytes(teska::MemsCsvText(once, Dot)));
    QCOMPARE(Bytes(f.Path(QStringLiteral("pass.info"))),
             Bytes(teska::FrameReportText(once, teska::BuildSystView(once, 30, Dot))));
    QVERIFY(f.errors.isEmpty());
  }

  // How the operator left the chart: its whole series, zoomed by the wheel, or by a dragged box.
  void aPositionBeforeTheLastFrameStaysAndTheChartGrowsKeepingItsZoom_data() {
    QTest::addColumn<QString>("zoom");
    QTest::newRow("whole series") << QStringLiteral("none");
    QTest::newRow("wheel") << QStringLiteral("wheel");
    QTest::newRow("dragged box") << QStringLiteral("box");
  }

  void aPositionBeforeTheLastFrameStaysAndTheChartGrowsKeepingItsZoom() {
    QFETCH(QString, zoom);
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), FrameText(25, 0));
    OpenAndFollow(f, log);
    ui.HScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #2 / 25"));
    ChannelChart* chart = ui.MSChart1;
    const QRectF plot = chart->chart()->plotArea();
    if (zoom == QStringLiteral("wheel")) {
      const QPoint at = chart->mapFromScene(chart->chart()->mapToScene(plot.center()));
      QWheelEvent wheel(at, chart->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(chart->viewport(), &wheel);
    } else if (zoom == QStringLiteral("box")) {
      chart->chart()->zoomIn(QRectF(plot.left(), plot.top(), plot.width() / 2, plot.height() / 2));
    }
    const double left = chart->AxisX()->min();
    const double right = chart->AxisX()->max();
    const double top = chart->AxisY()->max();
    QCOMPARE(right < 25, zoom != QStringLiteral("none"));

    Append(log, SystLine(26) + "\r\n" + SystLine(27) + "\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(w.State().SystCount(), 27, Patience);
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 27   |   MEMS: 0"));
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #2 / 27"));
    QCOMPARE(ui.Text1[0]->text(), QStringLiteral("727"));
    QCOMPARE(chart->Model().RowCount(), 27);
    QCOMPARE(chart->Series()->count(), 27);
    if (zoom == QStringLiteral("none")) {
      QCOMPARE(chart->AxisX()->max(), 27.5);  // the whole series, new rows included
    } else {
      QCOMPARE(chart->AxisX()->min(), left);
      QCOMPARE(chart->AxisX()->max(), right);
    }
    if (zoom == QStringLiteral("box")) QCOMPARE(chart->AxisY()->max(), top);
    QVERIFY(ui.Text7->text().contains(QStringLiteral("Following pass.txt: 2 new frames, ")));
  }

  // A frame without the charted value splits the line: the whole series in view still
  // takes in new rows, and a zoom the operator set still stays.
  void aSeriesWithAGapGrowsAsAnyOther_data() {
    QTest::addColumn<bool>("zoomed");
    QTest::newRow("whole series") << false;
    QTest::newRow("wheel") << true;
  }

  void aSeriesWithAGapGrowsAsAnyOther() {
    QFETCH(bool, zoomed);
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    std::string text = FrameText(25, 0);
    text.replace(text.find("SYST 727 "), 9, "SYST  ");  // frame 2 without its time
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), text);
    OpenAndFollow(f, log);
    ChannelChart* chart = ui.MSChart1;
    QCOMPARE(chart->Segments().size(), 2);
    if (zoomed) {  // about the first row, so that the view still starts there
      const QRectF plot = chart->chart()->plotArea();
      const QPoint at =
          chart->mapFromScene(chart->chart()->mapToScene(QPointF(plot.left() - 2, plot.center().y())));
      QWheelEvent wheel(at, chart->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QCoreApplication::sendEvent(chart->viewport(), &wheel);
    }
    const double left = chart->AxisX()->min();
    const double right = chart->AxisX()->max();
    QCOMPARE(right < 25, zoomed);
    Append(log, SystLine(26) + "\r\n" + SystLine(27) + "\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(w.State().SystCount(), 27, Patience);
    QCOMPARE(chart->AxisX()->min(), left);
    QCOMPARE(chart->AxisX()->max(), zoomed ? right : 27.5);
    QCOMPARE(chart->Segments().size(), 2);
    QCOMPARE(chart->Segments().last()->count(), 25);
  }

  void aMemsChannelAtItsLastFrameMovesToTheNewLastAndBothExportsGrow() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), FrameText(3, 2));
    OpenAndFollow(f, log);
    ui.Option1[22]->click();
    StepToLast(ui);
    QCOMPARE(ui.Text2->text(), QStringLiteral("MEMS: #2 / 2"));

    Append(log, MemsLine(3) + "\r\n" + SystLine(4) + "\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(w.State().MemsCount(), 3, Patience);
    QCOMPARE(ui.Text2->text(), QStringLiteral("MEMS: #3 / 3"));
    QCOMPARE(ui.Text1[21]->text(), QStringLiteral("3603"));
    QCOMPARE(w.SelectedChannel(), 22);
    const teska::LoadState once = LoadedOnce(f, log);
    QCOMPARE(Bytes(f.Path(QStringLiteral("pass_syst.csv"))), Bytes(teska::SystCsvText(once, Dot)));
    QCOMPARE(Bytes(f.Path(QStringLiteral("pass_mems.csv"))), Bytes(teska::MemsCsvText(once, Dot)));
    QCOMPARE(QString::fromStdString(w.State().CsvPath), f.Path(QStringLiteral("pass_mems.csv")));
  }

  // Mended: at the last frame, new frames of the kind not charted show in their panel too,
  // and the report follows the newest SYST frame; after a rotation as well.
  void atTheLastFrameBothPanelsShowTheNewestFrames() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), FrameText(12, 4));
    OpenAndFollow(f, log);
    ui.Option1[22]->click();
    StepToLast(ui);
    QCOMPARE(ui.Text2->text(), QStringLiteral("MEMS: #4 / 4"));

    std::string more;
    for (int i = 13; i <= 19; ++i) more += SystLine(i) + "\r\n";
    Append(log, more + MemsLine(5) + "\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(w.State().MemsCount(), 5, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(w.State().SystCount(), 19, Patience);
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 19   |   MEMS: 5"));
    QCOMPARE(ui.Text2->text(), QStringLiteral("MEMS: #5 / 5"));
    const teska::LoadState once = LoadedOnce(f, log);
    const teska::FrameView newestSyst = teska::BuildSystView(once, 19, Dot);
    for (int k = 0; k < teska::FirstMemsChannel; ++k)
      QCOMPARE(ui.Text1[static_cast<std::size_t>(k)]->text(),
               QString::fromStdString(newestSyst.ChannelTexts[k]));
    QCOMPARE(ui.Text4->text(), QString::fromStdString(newestSyst.ElapsedText));
    QCOMPARE(ui.Text1[21]->text(), QStringLiteral("3605"));
    QCOMPARE(ui.Text6->text(), QString::fromStdString(MemsLine(5)));  // the charted kind's frame
    QCOMPARE(Bytes(f.Path(QStringLiteral("pass.info"))), Bytes(teska::FrameReportText(once, newestSyst)));
    QCOMPARE(Bytes(f.Path(QStringLiteral("pass_syst.csv"))), Bytes(teska::SystCsvText(once, Dot)));
    QCOMPARE(QString::fromStdString(w.State().CsvPath), f.Path(QStringLiteral("pass_mems.csv")));

    // The receiver starts a new file under the same name.
    const QString next = f.WriteFile(QStringLiteral("next.txt"), FrameText(3, 2));
    QVERIFY(QFile::remove(log));
    QVERIFY(QFile::rename(next, log));
    QTRY_COMPARE_WITH_TIMEOUT(w.State().SystCount(), 3, Patience);
    QTRY_COMPARE_WITH_TIMEOUT(ui.Label4->text(), QStringLiteral("SYST: 3   |   MEMS: 2"), Patience);
    QCOMPARE(ui.Text1[0]->text(), QStringLiteral("728"));
    QCOMPARE(ui.Text1[21]->text(), QStringLiteral("3602"));
    QCOMPARE(FirstLine(Bytes(f.Path(QStringLiteral("pass.info")))), QByteArray(SystLine(3).c_str()));
  }

  // Away from the last frame the operator reads an older frame: the other panel stays too.
  void beforeTheLastFrameTheOtherPanelKeepsItsFrame() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), FrameText(5, 4));
    OpenAndFollow(f, log);
    ui.Option1[0]->click();
    ui.Option1[22]->click();  // the SYST panel shows frame 1, the MEMS panel frame 1
    Append(log, SystLine(6) + "\r\n" + MemsLine(5) + "\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(w.State().MemsCount(), 5, Patience);
    QCOMPARE(ui.Text2->text(), QStringLiteral("MEMS: #1 / 5"));
    QCOMPARE(ui.Text1[0]->text(), QStringLiteral("726"));
  }

  // Mended: a rewrite from the start is said as such, never as "0 new frames"; an emptied
  // log leaves no frame on show, no stale chart and no report of a frame it lacks.
  void aReplacedOrEmptiedLogIsSaidAndShowsOnlyWhatItHolds() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), FrameText(24, 24));
    OpenAndFollow(f, log);
    ui.Option1[25]->click();
    QVERIFY2(ui.MSChart1->Hint().startsWith(QStringLiteral("MEMS frames 1 to 24")),
             qPrintable(ui.MSChart1->Hint()));

    const QString next = f.WriteFile(QStringLiteral("next.txt"), FrameText(2, 2));
    QVERIFY(QFile::remove(log));
    QVERIFY(QFile::rename(next, log));
    QTRY_COMPARE_WITH_TIMEOUT(w.State().MemsCount(), 2, Patience);
    // The notice is longer than the status line: its whole text is the line's tooltip.
    QTRY_VERIFY2_WITH_TIMEOUT(
        ui.Text7->toolTip().startsWith(
            QStringLiteral("Following pass.txt: the log was replaced; read again from its start: 4 frames")),
        qPrintable(ui.Text7->toolTip()), Patience);
    QVERIFY2(ui.Text7->toolTip().endsWith(QStringLiteral("; the old log held 48 frames")),
             qPrintable(ui.Text7->toolTip()));
    QVERIFY2(ui.MSChart1->Hint().startsWith(QStringLiteral("MEMS frames 1 to 2  |")),
             qPrintable(ui.MSChart1->Hint()));

    QFile truncate(log);
    QVERIFY(truncate.open(QIODevice::WriteOnly | QIODevice::Truncate));
    truncate.close();
    QTRY_COMPARE_WITH_TIMEOUT(w.State().MemsCount(), 0, Patience);
    QTRY_VERIFY2_WITH_TIMEOUT(ui.Text7->toolTip().startsWith(QStringLiteral(
                                  "Following pass.txt: the log was emptied; read again from its start")),
                              qPrintable(ui.Text7->toolTip()), Patience);
    QVERIFY2(ui.Text7->toolTip().endsWith(QStringLiteral("; the old log held 4 frames")),
             qPrintable(ui.Text7->toolTip()));
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 0   |   MEMS: 0"));
    for (const QLineEdit* box : ui.Text1) QVERIFY2(box->text().isEmpty(), qPrintable(box->objectName()));
    QVERIFY(ui.Text4->text().isEmpty());
    QVERIFY(ui.Text5->text().isEmpty());
    QVERIFY(ui.Text6->text().isEmpty());
    QCOMPARE(ui.MSChart1->Model().RowCount(), 0);
    QVERIFY(ui.MSChart1->Segments().isEmpty());
    QCOMPARE(ui.MSChart1->AxisY()->min(), 0.0);  // not the range of the series before
    QCOMPARE(ui.MSChart1->AxisY()->max(), 1.0);
    QVERIFY2(ui.MSChart1->Hint().startsWith(QStringLiteral("no MEMS frames")),
             qPrintable(ui.MSChart1->Hint()));
    QCOMPARE(Bytes(f.Path(QStringLiteral("pass.info"))), Bytes(teska::ReportBanner()));
    const teska::LoadState empty;
    QCOMPARE(Bytes(f.Path(QStringLiteral("pass_syst.csv"))), Bytes(teska::SystCsvText(empty, Dot)));
    QCOMPARE(Bytes(f.Path(QStringLiteral("pass_mems.csv"))), Bytes(teska::MemsCsvText(empty, Dot)));
  }

  // Mended: the hint names the frames charted after every update, not those of the first load.
  void theHintFollowsTheChartAsFramesArrive() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), "AOS\r\n");
    OpenAndFollow(f, log);
    QVERIFY2(ui.MSChart1->Hint().startsWith(QStringLiteral("no SYST frames")),
             qPrintable(ui.MSChart1->Hint()));
    Append(log, SystLine(1) + "\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(w.State().SystCount(), 1, Patience);
    std::string more;
    for (int i = 2; i <= 10; ++i) more += SystLine(i) + "\r\n";
    Append(log, more);
    QTRY_COMPARE_WITH_TIMEOUT(w.State().SystCount(), 10, Patience);
    QCOMPARE(ui.MSChart1->Model().RowCount(), 10);
    QVERIFY2(ui.MSChart1->Hint().startsWith(QStringLiteral("SYST frames 1 to 10  |")),
             qPrintable(ui.MSChart1->Hint()));
  }

  void aVanishedLogIsSaidInTheStatusLineAndFollowingResumesWhenItComesBack() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), FrameText(4, 1));
    OpenAndFollow(f, log);
    QVERIFY(QFile::rename(log, f.Path(QStringLiteral("aside.txt"))));
    QTRY_VERIFY_WITH_TIMEOUT(ui.Text7->text().contains(QStringLiteral("the log is gone")), Patience);
    QCOMPARE(w.State().SystCount(), 4);
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 4   |   MEMS: 1"));

    f.WriteFile(QStringLiteral("pass.txt"), FrameText(6, 2));
    QTRY_COMPARE_WITH_TIMEOUT(w.State().SystCount(), 6, Patience);
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 6   |   MEMS: 2"));
    QVERIFY(ui.Text7->text().startsWith(QStringLiteral("Following pass.txt: ")));
    QVERIFY(f.errors.isEmpty());
  }

  void anUnwritableExportIsNamedInTheStatusLineWithoutAMessageBox() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), FrameText(2, 0));
    OpenAndFollow(f, log);
    // A folder where the MEMS export goes: every write of it fails.
    QVERIFY(QFile::remove(f.Path(QStringLiteral("pass_mems.csv"))));
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("pass_mems.csv")));
    Append(log, MemsLine(1) + "\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(w.State().MemsCount(), 1, Patience);
    QVERIFY2(ui.Text7->text().contains(f.Path(QStringLiteral("pass_mems.csv"))),
             qPrintable(ui.Text7->text()));
    QVERIFY(f.errors.isEmpty());

    Append(log, SystLine(3) + "\r\n");  // following goes on
    QTRY_COMPARE_WITH_TIMEOUT(w.State().SystCount(), 3, Patience);
  }

  // More than one piece of the log is read per event: the rest follows in later events.
  void aLogLargerThanOnePieceIsReadInSeveralEvents() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    std::string text;
    const std::string noise = "RX 437.525 MHz RSSI -108.4 dBm SNR 6.2 dB CRC OK\r\n";
    for (int i = 1; text.size() < 2 * FollowedLog::PieceBytes + 1000; ++i)
      text += (i % 1000 == 0 ? SystLine(i / 1000) + "\r\n" : noise);
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), text + MemsLine(1) + "\r\n");
    f.OpenThroughMenu(log);
    Show(f);
    const int syst = w.State().SystCount();
    QVERIFY(syst > 100);
    // Every update writes the new count beside the position.
    QStringList counts;
    connect(ui.Text2, &QLineEdit::textChanged, this,
            [&counts](const QString& shown) { counts.append(shown); });
    ui.MenuFileFollow->trigger();
    const QString whole = QStringLiteral("SYST: #1 / %1").arg(syst);
    QTRY_VERIFY_WITH_TIMEOUT(counts.contains(whole), Patience);
    QTRY_COMPARE_WITH_TIMEOUT(w.State().MemsCount(), 1, Patience);
    QCOMPARE(w.State().SystCount(), syst);
    counts.removeDuplicates();
    // The first piece showed part of the frames; later pieces the rest.
    QVERIFY2(counts.size() >= 2 && counts.first() != whole, qPrintable(counts.join(QStringLiteral(", "))));
  }

  // Where change notification never arrives, the look at size and time about once a
  // second still sees every kind of change.
  void theWatchWithoutNotificationSeesChangesByLooking_data() {
    QTest::addColumn<QString>("change");
    QTest::newRow("appended") << QStringLiteral("append");
    QTest::newRow("removed") << QStringLiteral("remove");
    QTest::newRow("replaced") << QStringLiteral("replace");
  }

  void theWatchWithoutNotificationSeesChangesByLooking() {
    QFETCH(QString, change);
    QTemporaryDir dir;
    const QString log = QDir(dir.path()).filePath(QStringLiteral("pass.txt"));
    Append(log, SystLine(1) + "\r\n");
    LogWatch watch(LogWatch::Notification::NotUsed, nullptr);
    int changes = 0;
    connect(&watch, &LogWatch::Changed, this, [&changes] { ++changes; });
    watch.Start(log);
    QTest::qWait(LogWatch::PollMilliseconds + 200);
    QCOMPARE(changes, 0);  // nothing changed, nothing is signalled

    if (change == QStringLiteral("append")) {
      Append(log, SystLine(2) + "\r\n");
    } else if (change == QStringLiteral("remove")) {
      QVERIFY(QFile::remove(log));
    } else {
      const QString next = QDir(dir.path()).filePath(QStringLiteral("next.txt"));
      Append(next, SystLine(1) + "\r\n");
      QVERIFY(QFile::remove(log));
      QVERIFY(QFile::rename(next, log));
    }
    QTRY_COMPARE_WITH_TIMEOUT(changes, 1, 3 * LogWatch::PollMilliseconds);
    watch.Stop();
    Append(log, SystLine(3) + "\r\n");
    QTest::qWait(LogWatch::PollMilliseconds + 200);
    QCOMPARE(changes, 1);
  }

  void followingTurnedOnBeforeAnyLogFollowsTheNextLogOpened() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    Show(f);
    ui.MenuFileFollow->trigger();
    QVERIFY(!w.Following().Active());
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), FrameText(1, 0));
    f.OpenThroughMenu(log);
    QVERIFY(w.Following().Active());
    QCOMPARE(w.Following().Path(), log);
    Append(log, SystLine(2) + "\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(w.State().SystCount(), 2, Patience);
  }

  // Turning Follow Log off, and pasting text, each stop following; nothing is read after.
  void turningItOffOrPastingStopsFollowing_data() {
    QTest::addColumn<bool>("paste");
    QTest::newRow("turned off") << false;
    QTest::newRow("text pasted") << true;
  }

  void turningItOffOrPastingStopsFollowing() {
    QFETCH(bool, paste);
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), FrameText(2, 0));
    OpenAndFollow(f, log);
    if (paste) {
      f.Paste(FrameText(1, 0));
    } else {
      ui.MenuFileFollow->trigger();
    }
    QVERIFY(!ui.MenuFileFollow->isChecked());
    QVERIFY(!w.Following().Active());
    const int before = w.State().SystCount();
    Append(log, SystLine(3) + "\r\n");
    QTest::qWait(2 * LogWatch::PollMilliseconds);
    QCOMPARE(w.State().SystCount(), before);
  }

 private:
  static void StepToLast(const test::FormControls& ui) {
    while (ui.HScroll1->Position() < ui.HScroll1->Maximum())
      ui.HScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  }
};

QTEST_MAIN(FollowingTest)
#include "tst_following.moc"
