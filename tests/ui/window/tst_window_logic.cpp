// SPDX-License-Identifier: GPL-3.0-or-later
// The main window from start-up through loads, channel choices and frame steps, driven
// through its controls as the operator would.
#include <sys/stat.h>

#include <QtTest>
#include <system_error>

#include "core/ingest.h"
#include "core/io_failure.h"
#include "ui/style/window_style.h"
#include "window_fixture.h"

using namespace teska::ui;
using teska::ui::test::FrameText;
using teska::ui::test::WindowFixture;

namespace {

ino_t Inode(const QString& path) {
  struct stat info {};
  return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_ino : 0;
}

// Name, size and modification time of every file in the folder.
QStringList Snapshot(const QString& folder) {
  QStringList files;
  for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
    files << QStringLiteral("%1 %2 %3 %4")
                 .arg(info.fileName())
                 .arg(info.size())
                 .arg(info.lastModified().toMSecsSinceEpoch())
                 .arg(Inode(info.filePath()));
  }
  return files;
}

void StepTo(const test::FormControls& ui, int position) {
  while (ui.HScroll1->Position() < position) ui.HScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
}

}  // namespace

class WindowLogicTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  void startsWithCaptionsAndNoLoad() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    QCOMPARE(w.windowTitle(), QStringLiteral("TESKA-5 (VORLAN) Telemetry Decoder"));
    QCOMPARE(ui.Label1[0]->text(), QStringLiteral("Time               "));
    QCOMPARE(ui.Label1[22]->text(), QStringLiteral("Melexis Gyro X axis"));
    QCOMPARE(ui.Label1[17]->text(), QStringLiteral("not used           "));
    QCOMPARE(ui.Label2[0]->text(), QStringLiteral("s"));
    QCOMPARE(ui.Label2[5]->text(), QString());
    QCOMPARE(ui.Label2[20]->text(), QStringLiteral("mA"));
    for (int k = 0; k < teska::ChannelCount; ++k) {
      QLineEdit* box = ui.Text1[static_cast<std::size_t>(k)];
      QVERIFY(box->text().isEmpty());
      const bool failedSensor = k == 15 || k == 16;
      QCOMPARE(box->palette().color(QPalette::Base), failedSensor ? FormGrey : White);
      QCOMPARE(box->toolTip(), failedSensor ? QStringLiteral("sensor failed") : QString());
    }
    QVERIFY(ui.Option1[0]->isChecked());
    QCOMPARE(f.SelectedButtons(), 1);
    QVERIFY(!ui.HScroll1->isEnabled());
    QCOMPARE(ui.HScroll1->Position(), 1);
    for (QLineEdit* box : {ui.Text2, ui.Text4, ui.Text5, ui.Text6, ui.Text7}) QVERIFY(box->text().isEmpty());
    QVERIFY(ui.Label4->text().isEmpty());
    QCOMPARE(ui.Frame1->title(), QStringLiteral("Graph"));
    QCOMPARE(ui.Text3->toPlainText(), QStringLiteral("...paste telemetry here\n"));
    QVERIFY(QDir(f.dir.path()).entryList(QDir::Files).isEmpty());
    QCOMPARE(w.State().SystCount(), 0);
  }

  void menusHoldOpenExitAndInfoWithAccessKeysAndShortcuts() {
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    QCOMPARE(ui.MnuFile->title(), QStringLiteral("&File"));
    QList<QAction*> items = ui.MnuFile->actions();
    items.removeIf([](const QAction* item) { return item->isSeparator(); });
    auto item = [&](const char* name) { return test::Find<QAction>(*f.window, QString::fromLatin1(name)); };
    QCOMPARE(items, (QList<QAction*>{ui.MenuFileOpen, ui.MenuFileFollow, item("MenuFileConnectToReceiver"),
                                     item("MenuFileDisconnect"), item("MenuFileOpenArchive"),
                                     item("MenuFileConnectToServer"), item("MenuFileAddToArchive"),
                                     item("MenuFileArchiveEveryLoad"), item("MenuFileStationName"),
                                     item("MenuFileMission"), ui.MenuFileExit}));
    QCOMPARE(ui.MenuFileOpen->text(), QStringLiteral("&Open"));
    QCOMPARE(ui.MenuFileExit->text(), QStringLiteral("E&xit"));
    QCOMPARE(ui.MnuInfo->text(), QStringLiteral("&Info"));
    QCOMPARE(ui.MenuFileOpen->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));
    QCOMPARE(ui.MenuFileExit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
    QVERIFY(ui.MnuInfo->shortcut().isEmpty());
  }

  // The flow of one session: open, step, choose a MEMS channel, paste.
  void openStepChooseAndPasteFollowEachOther() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const QString log = f.WriteFile("beacon.txt", FrameText(10, 4));
    f.OpenThroughMenu(log);
    QCOMPARE(ui.Text7->text(), log);
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 10   |   MEMS: 4"));
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #1 / 10"));
    QVERIFY(f.Highlighted(0));
    QCOMPARE(ui.Text1[0]->text(), QStringLiteral("726"));
    QCOMPARE(ui.Text4->text(), QStringLiteral("00 hr 12 min 06 sec"));
    QCOMPARE(ui.Frame1->title(), QStringLiteral("Time               "));
    QCOMPARE(ui.MSChart1->Model().RowCount(), 10);
    QVERIFY(ui.HScroll1->isEnabled());
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QVERIFY(QFile::exists(f.Path("beacon.info")));
    QVERIFY(QFile::exists(f.Path("beacon_syst.csv")));

    const std::vector<double> chartBefore = ui.MSChart1->Model().Values();
    StepTo(ui, 7);
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #7 / 10"));
    QCOMPARE(ui.Text1[0]->text(), QStringLiteral("732"));
    QCOMPARE(ui.MSChart1->Model().Values(), chartBefore);
    QVERIFY(f.Highlighted(0));

    // Channel 25 lowers the maximum below position 7: the position comes down to 4, a
    // step of its own that shows the frame and writes the export before the selection
    // charts the channel; the selection then shows the frame and writes the export once more.
    QStringList seenInsideSelection;
    std::vector<ino_t> exportsWritten;
    const QString memsExport = f.Path("beacon_mems.csv");
    connect(&w, &MainWindow::FrameShown, this, [&](int position) {
      seenInsideSelection << QString::number(position) << ui.Text2->text() << ui.Frame1->title();
      exportsWritten.push_back(Inode(memsExport));
    });
    ui.Option1[25]->click();
    QCOMPARE(seenInsideSelection, (QStringList{"4", "MEMS: #4 / 4", "Time               ", "4",
                                               "MEMS: #4 / 4", "Time               "}));
    QCOMPARE(exportsWritten.size(), std::size_t{2});
    QVERIFY(exportsWritten[0] != 0);
    QVERIFY(exportsWritten[1] != exportsWritten[0]);
    QCOMPARE(Inode(memsExport), exportsWritten[1]);
    QCOMPARE(ui.HScroll1->Position(), 4);
    QCOMPARE(ui.Text2->text(), QStringLiteral("MEMS: #4 / 4"));
    QCOMPARE(ui.Text1[21]->text(), QStringLiteral("3604"));
    QCOMPARE(ui.Text1[25]->text(), QStringLiteral("25.50"));
    QCOMPARE(ui.Frame1->title(), QStringLiteral("Melexis Gyro X Temp"));
    QCOMPARE(ui.MSChart1->Model().RowCount(), 4);
    QVERIFY(f.Highlighted(25));
    QVERIFY(!f.Highlighted(0));
    QVERIFY(ui.Option1[25]->isChecked());
    QCOMPARE(f.SelectedButtons(), 1);
    w.disconnect(this);

    f.Paste(FrameText(3, 0));
    QVERIFY(ui.Option1[0]->isChecked());
    QCOMPARE(f.SelectedButtons(), 1);
    QVERIFY(f.Highlighted(0));
    QCOMPARE(ui.HScroll1->Position(), 3);
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #3 / 3"));
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 3   |   MEMS: 0"));
    // Mended: the status line no longer names the log opened before, but where the files went.
    QCOMPARE(ui.Text7->text(), QStringLiteral("Pasted text; files in ") + f.dir.path());
    QVERIFY(QFile::exists(f.Path("temp.info")));
    QVERIFY(QFile::exists(f.Path("temp_syst.csv")));
  }

  void failedSensorChannelsStayGreyWhenChosen_data() {
    QTest::addColumn<int>("channel");
    QTest::newRow("temperature sensor 6") << 15;
    QTest::newRow("light sensor 6") << 16;
  }

  void failedSensorChannelsStayGreyWhenChosen() {
    QFETCH(int, channel);
    WindowFixture f;
    f.OpenThroughMenu(f.WriteFile("beacon.txt", FrameText(10, 4)));
    f.ui.Option1[channel]->click();
    QVERIFY(f.ui.Option1[channel]->isChecked());
    QCOMPARE(f.ui.Text1[static_cast<std::size_t>(channel)]->palette().color(QPalette::Base), FormGrey);
    for (int k = 0; k < teska::ChannelCount; ++k) QVERIFY(!f.Highlighted(k));
  }

  void keyboardSpaceChoosesAChannel() {
    WindowFixture f;
    f.OpenThroughMenu(f.WriteFile("beacon.txt", FrameText(10, 4)));
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.ui.Option1[7]->setFocus();
    QTest::keyClick(f.ui.Option1[7], Qt::Key_Space);
    QCOMPARE(f.window->SelectedChannel(), 7);
    QVERIFY(f.Highlighted(7));
    QCOMPARE(f.ui.Frame1->title(), QStringLiteral("Temp Sensor 2      "));
  }

  void aLoadAfterAnotherChannelSelectsChannel0Again_data() {
    QTest::addColumn<QString>("road");
    QTest::newRow("File/Open") << "open";
    QTest::newRow("paste") << "paste";
    QTest::newRow("Clear") << "clear";
  }

  void aLoadAfterAnotherChannelSelectsChannel0Again() {
    QFETCH(QString, road);
    WindowFixture f;
    const QString log = f.WriteFile("beacon.txt", FrameText(10, 4));
    f.OpenThroughMenu(log);
    f.ui.Option1[33]->click();
    QVERIFY(f.Highlighted(33));
    if (road == "open") f.OpenThroughMenu(log);
    if (road == "paste") f.Paste(FrameText(2, 2));
    if (road == "clear") QTest::mouseClick(f.ui.Command1, Qt::LeftButton);
    QCOMPARE(f.window->SelectedChannel(), 0);
    QCOMPARE(f.SelectedButtons(), 1);
    QVERIFY(f.Highlighted(0));
    QVERIFY(!f.Highlighted(33));
  }

  void cancellingTheDialogEmptiesThePathAndFirstFourBoxesOnly() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    f.OpenThroughMenu(f.WriteFile("beacon.txt", FrameText(10, 4)));
    StepTo(ui, 5);
    const QStringList filesBefore = Snapshot(f.dir.path());
    const QString summary = ui.Label4->text();
    const QString position = ui.Text2->text();
    const QString box4 = ui.Text1[4]->text();
    const std::string reportPath = w.State().ReportPath;
    f.OpenThroughMenu(QString());
    QVERIFY(w.State().LogPath.empty());
    QVERIFY(ui.Text7->text().isEmpty());
    for (int k = 0; k <= 3; ++k) QVERIFY(ui.Text1[static_cast<std::size_t>(k)]->text().isEmpty());
    QCOMPARE(ui.Text1[4]->text(), box4);
    QVERIFY(!box4.isEmpty());
    QCOMPARE(ui.Label4->text(), summary);
    QCOMPARE(ui.Text2->text(), position);
    QCOMPARE(w.State().ReportPath, reportPath);
    QCOMPARE(w.State().SystCount(), 10);
    QCOMPARE(ui.HScroll1->Position(), 5);
    QCOMPARE(Snapshot(f.dir.path()), filesBefore);
  }

  void choosingChannel30BeforeAnyLoadShowsNoFrame() {
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    ui.Option1[30]->click();
    QVERIFY(f.Highlighted(30));
    QCOMPARE(ui.Text2->text(), QStringLiteral("MEMS: #1 / 0"));
    QCOMPARE(ui.Frame1->title(), QStringLiteral("Accelerometer Z    "));
    QVERIFY(ui.Text1[21]->text().isEmpty());
    QVERIFY(!ui.HScroll1->isEnabled());
    QVERIFY(QDir(f.dir.path()).entryList(QDir::Files).isEmpty());
  }

  void oneCharacterTypedAfterStartRunsAWholeLoad() {
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    QTest::keyClick(ui.Text3, Qt::Key_X);
    QCOMPARE(ui.Text3->toPlainText(), QStringLiteral("x...paste telemetry here\n"));
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 0   |   MEMS: 0"));
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #1 / 0"));
    // Mended: no made-up frame of zeros; the boxes stay empty and the report keeps its banner.
    for (int k = 0; k < teska::FirstMemsChannel; ++k)
      QVERIFY(ui.Text1[static_cast<std::size_t>(k)]->text().isEmpty());
    QVERIFY(ui.Text4->text().isEmpty());
    QFile report(f.Path("temp.info"));
    QVERIFY(report.open(QIODevice::ReadOnly));
    QCOMPARE(report.readAll().toStdString(), teska::ReportBanner());
    QVERIFY(ui.HScroll1->isEnabled());
  }

  // The paste box's own line breaks end lines, whichever a sender used.
  void pastedTextDecodesAsTheSameTextReadFromAFile_data() {
    QTest::addColumn<QString>("lineEnd");
    QTest::newRow("CR LF") << "\r\n";
    QTest::newRow("LF") << "\n";
    QTest::newRow("CR") << "\r";
  }

  void pastedTextDecodesAsTheSameTextReadFromAFile() {
    QFETCH(QString, lineEnd);
    WindowFixture f;
    std::string text = FrameText(3, 2);
    QString pasted = QString::fromStdString(text).replace(QStringLiteral("\r\n"), lineEnd);
    f.ui.Text3->setPlainText(pasted);
    QCOMPARE(f.window->State().SystCount(), 3);
    QCOMPARE(f.window->State().MemsCount(), 2);
    const std::string third = f.window->State().SystRecords(3).RawText;
    f.OpenThroughMenu(f.WriteFile("beacon.txt", text));
    QCOMPARE(f.window->State().SystRecords(3).RawText, third);
  }

  void steppingTheScrollBarShowsFramesOfTheChosenKind() {
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    f.OpenThroughMenu(f.WriteFile("beacon.txt", FrameText(10, 4)));
    ui.Option1[21]->click();
    ui.HScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(ui.Text2->text(), QStringLiteral("MEMS: #2 / 4"));
    QCOMPARE(ui.Text1[21]->text(), QStringLiteral("3602"));
    QCOMPARE(ui.Text5->text(), QStringLiteral("01 hr 00 min 02 sec"));
    ui.HScroll1->triggerAction(QAbstractSlider::SliderPageStepAdd);
    QCOMPARE(ui.HScroll1->Position(), 3);
    ui.HScroll1->setValue(4);
    ui.HScroll1->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    QCOMPARE(ui.HScroll1->Position(), 4);
    QCOMPARE(ui.Text2->text(), QStringLiteral("MEMS: #4 / 4"));
  }

  // A dragged thumb changes the position once, where it is released.
  void aDraggedThumbStepsOnceOnRelease() {
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    f.OpenThroughMenu(f.WriteFile("beacon.txt", FrameText(10, 4)));
    QSignalSpy changes(ui.HScroll1, &FrameScrollBar::PositionChanged);
    ui.HScroll1->setSliderDown(true);
    ui.HScroll1->setSliderPosition(5);
    ui.HScroll1->setSliderPosition(8);
    QCOMPARE(changes.count(), 0);
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #1 / 10"));
    ui.HScroll1->setSliderDown(false);
    QCOMPARE(changes.count(), 1);
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #8 / 10"));
    QCOMPARE(ui.Text1[0]->text(), QStringLiteral("733"));
  }

  // Mended: an unreadable log is reported in a box and the window keeps its load.
  void anUnreadableLogIsReportedAndTheLoadStays() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const QString log = f.WriteFile("beacon.txt", FrameText(10, 4));
    f.OpenThroughMenu(log);
    StepTo(ui, 6);
    const QString missing = f.Path("gone.txt");
    f.OpenThroughMenu(missing);
    QCOMPARE(f.errors.size(), 1);
    QVERIFY(f.errors.first().contains(missing));
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QCOMPARE(QString::fromStdString(w.State().LogPath), log);
    QCOMPARE(ui.Text7->text(), log);
    QCOMPARE(w.State().SystCount(), 10);
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 10   |   MEMS: 4"));
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #6 / 10"));
    QVERIFY(!QFile::exists(f.Path("gone.info")));
  }

  // Mended: a report that cannot be written is named in the status line, and the frame is shown.
  void anUnwritableReportIsNamedInTheStatusLine() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("beacon.info")));  // a folder where the report would go
    f.OpenThroughMenu(f.WriteFile("beacon.txt", FrameText(10, 4)));
    QVERIFY(f.errors.isEmpty());
    QVERIFY(ui.Text7->text().contains(f.Path("beacon.info")));
    QCOMPARE(ui.Text1[0]->text(), QStringLiteral("726"));
    QCOMPARE(w.State().SystCount(), 10);
    ui.Option1[21]->click();  // MEMS frames write no report: the status line returns to the log's path
    QCOMPARE(ui.Text7->text(), f.Path("beacon.txt"));
  }

  // Mended: frames beyond the 2000 a table keeps are not lost silently.
  void droppedFramesAreMarkedNextToTheCounts() {
    WindowFixture f;
    f.OpenThroughMenu(f.WriteFile("beacon.txt", FrameText(2003, 1)));
    QCOMPARE(f.ui.Label4->text(), QStringLiteral("SYST: 2000+   |   MEMS: 1"));
    QVERIFY(f.ui.Label4->toolTip().contains(QStringLiteral("3 SYST")));
    f.Paste(FrameText(1, 1));
    QCOMPARE(f.ui.Label4->text(), QStringLiteral("SYST: 1   |   MEMS: 1"));
    QVERIFY(f.ui.Label4->toolTip().isEmpty());
  }

  // Mended: an installed program wrote pasted text's files into /usr/bin when root ran it, and
  // probed that folder at every start. A system location is never written, whoever runs the
  // program; a build or unpacked folder is used when it can be written.
  void isSystemLocation_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("system");
    QTest::newRow("the package's folder") << QStringLiteral("/usr/bin") << true;
    QTest::newRow("a local installation") << QStringLiteral("/usr/local/bin") << true;
    QTest::newRow("an add-on package") << QStringLiteral("/opt/teska-decoder/bin") << true;
    QTest::newRow("the old root folder") << QStringLiteral("/bin") << true;
    QTest::newRow("a name that only begins like one") << QStringLiteral("/usrlocal/bin") << false;
    QTest::newRow("a build folder") << QStringLiteral("/home/station/teska/build/release/app") << false;
    QTest::newRow("an unpacked folder") << QStringLiteral("/tmp/teska-decoder") << false;
  }
  void isSystemLocation() {
    QFETCH(QString, folder);
    QFETCH(bool, system);
    QCOMPARE(IsSystemLocation(folder), system);
  }

  void chooseProgramFolder_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("ownFolder");
    QTest::newRow("a writable build folder") << QStringLiteral("writable") << true;
    QTest::newRow("the package's folder") << QStringLiteral("/usr/bin") << false;
    QTest::newRow("a link to the package's folder") << QStringLiteral("link") << false;
    QTest::newRow("a folder that cannot be written") << QStringLiteral("/proc/no-such-folder") << false;
  }
  void chooseProgramFolder() {
    QFETCH(QString, kind);
    QFETCH(bool, ownFolder);
    // The per-user folder lies where the tests say, never in the home of whoever runs them.
    QTemporaryDir temp;
    QTemporaryDir dataHome;
    const QByteArray oldDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
    const auto restore = qScopeGuard([&] {
      if (oldDataHome.isNull()) {
        qunsetenv("XDG_DATA_HOME");
      } else {
        qputenv("XDG_DATA_HOME", oldDataHome);
      }
    });
    QString folder = kind;
    if (kind == QStringLiteral("writable")) folder = temp.path();
    if (kind == QStringLiteral("link")) {
      folder = QDir(temp.path()).filePath(QStringLiteral("bin"));
      QVERIFY(QFile::link(QStringLiteral("/usr/bin"), folder));
    }
    const ProgramFolder chosen = ChooseProgramFolder(folder);
    QCOMPARE(chosen.IsExecutableFolder, ownFolder);
    // The folder teska-decode --connect writes its station logs into: the same rule.
    const QString perUser = QDir(dataHome.path()).filePath(QStringLiteral("teska/teska-decoder"));
    QCOMPARE(chosen.Path, ownFolder ? QDir::cleanPath(folder) : perUser);
    QVERIFY(QFileInfo(chosen.Path).isDir());
  }

  void pastedTextGoesToTheChosenFolderAndTheStatusLineSaysWhere() {
    QTemporaryDir data;
    MainWindow w(ProgramFolder{data.path(), false}, test::FullStop, WindowHooks{});
    const test::FormControls ui(w);
    QVERIFY(ui.Text7->text().contains(data.path()));
    ui.Text3->setPlainText(QString::fromStdString(FrameText(1, 0)));
    QVERIFY(QFile::exists(QDir(data.path()).filePath(QStringLiteral("temp.info"))));
    QVERIFY(ui.Text7->text().contains(data.path()));
  }

  // A locale the system cannot load is told once, at start, beside where pasted text goes.
  void aRegionalSettingsProblemIsToldInTheStatusLineAtStart() {
    QTemporaryDir data;
    const teska::RegionalStyle unloadable{teska::NumberStyle{"."}, "the locale cannot be loaded"};
    MainWindow w(ProgramFolder{data.path(), false}, unloadable, WindowHooks{});
    const test::FormControls ui(w);
    QVERIFY(ui.Text7->text().contains(QStringLiteral("the locale cannot be loaded")));
    QVERIFY(ui.Text7->text().contains(data.path()));
  }

  // Mended: a log that is no regular file, or is gone, is refused at once in a box;
  // the window keeps its load, its boxes and the files it wrote.
  void aLogThatCannotBeReadLeavesEverythingAsItWas_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("reason");  // an errno value, or 0 for "not a regular file"
    QTest::newRow("fifo") << QStringLiteral("fifo") << 0;
    QTest::newRow("folder") << QStringLiteral("folder") << 0;
    QTest::newRow("endless device") << QStringLiteral("device") << 0;
    QTest::newRow("vanished log") << QStringLiteral("vanished") << ENOENT;
  }
  void aLogThatCannotBeReadLeavesEverythingAsItWas() {
    QFETCH(QString, kind);
    QFETCH(int, reason);
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const QString log = f.WriteFile("beacon.txt", FrameText(10, 4));
    f.OpenThroughMenu(log);
    StepTo(ui, 6);
    QString chosen = f.Path(QStringLiteral("pass.txt"));
    if (kind == QStringLiteral("fifo")) QCOMPARE(::mkfifo(chosen.toLocal8Bit().constData(), 0644), 0);
    if (kind == QStringLiteral("folder")) QVERIFY(QDir(f.dir.path()).mkdir(QStringLiteral("pass.txt")));
    if (kind == QStringLiteral("device")) chosen = QStringLiteral("/dev/zero");
    if (kind == QStringLiteral("vanished")) QVERIFY(QFile::remove(f.WriteFile("pass.txt", FrameText(1, 1))));
    const QStringList files = Snapshot(f.dir.path());
    QStringList boxes;
    for (QLineEdit* box : ui.Text1) boxes << box->text();
    boxes << ui.Text4->text() << ui.Text6->text();

    f.OpenThroughMenu(chosen);

    const std::error_code code = reason == 0 ? std::error_code(teska::IoError::NotARegularFile)
                                             : std::error_code(reason, std::generic_category());
    QCOMPARE(f.errors, QStringList{QStringLiteral("Cannot read the log|") + chosen + QStringLiteral(": ") +
                                   QString::fromStdString(code.message())});
    QVERIFY(QGuiApplication::overrideCursor() == nullptr);
    QCOMPARE(QString::fromStdString(w.State().LogPath), log);
    QCOMPARE(ui.Text7->text(), log);
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 10   |   MEMS: 4"));
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #6 / 10"));
    QStringList boxesAfter;
    for (QLineEdit* box : ui.Text1) boxesAfter << box->text();
    boxesAfter << ui.Text4->text() << ui.Text6->text();
    QCOMPARE(boxesAfter, boxes);
    QCOMPARE(Snapshot(f.dir.path()), files);
    StepTo(ui, 7);  // the kept load goes on writing its own files
    QCOMPARE(ui.Text1[0]->text(), QStringLiteral("732"));
    QVERIFY(QFile::exists(f.Path(QStringLiteral("beacon_syst.csv"))));
  }

  // Mended: a log named *.info would be its own report; it stays untouched and the
  // status line says so, while its frames are shown and exported.
  void aLogNamedLikeItsReportIsNeverOverwritten() {
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    const std::string text = FrameText(3, 2);
    const QString log = f.WriteFile("pass.info", text);
    f.OpenThroughMenu(log);
    QVERIFY(f.errors.isEmpty());
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 3   |   MEMS: 2"));
    QCOMPARE(ui.Text1[0]->text(), QStringLiteral("726"));
    QCOMPARE(ui.Text7->text(), log + QStringLiteral(": would replace the log"));
    StepTo(ui, 2);
    QCOMPARE(ui.Text7->text(), log + QStringLiteral(": would replace the log"));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().toStdString(), text);
    QVERIFY(QFile::exists(f.Path(QStringLiteral("pass_syst.csv"))));
    ui.Option1[21]->click();  // MEMS frames write no report: nothing to warn about
    QCOMPARE(ui.Text7->text(), log);
    QVERIFY(QFile::exists(f.Path(QStringLiteral("pass_mems.csv"))));
  }

  // Mended: a FIFO where an export goes is named in the status line at once, never
  // written and never waited on; the frame is shown and the other files are written.
  void anExportThatCannotBeWrittenIsNamedInTheStatusLine() {
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    const QString log = f.WriteFile("beacon.txt", FrameText(10, 4));
    const QString fifo = f.Path(QStringLiteral("beacon_mems.csv"));
    QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0644), 0);
    f.OpenThroughMenu(log);
    // Every load writes both exports, so the MEMS one is named as soon as the log is loaded.
    QCOMPARE(ui.Text7->text(), fifo + QStringLiteral(": not a regular file"));
    ui.Option1[21]->click();
    QVERIFY(f.errors.isEmpty());
    QCOMPARE(ui.Text7->text(), fifo + QStringLiteral(": not a regular file"));
    QCOMPARE(ui.Text1[21]->text(), QStringLiteral("3601"));
    QCOMPARE(ui.Text2->text(), QStringLiteral("MEMS: #1 / 4"));
    QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
    ui.Option1[0]->click();  // the SYST export and the report are written as usual
    QCOMPARE(ui.Text7->text(), log);
    QVERIFY(QFile::exists(f.Path(QStringLiteral("beacon_syst.csv"))));
  }

  // Mended: a file without a single frame is loaded as usual, report and all, and
  // the status line says that it held none, so that the operator sees the wrong pick.
  void aFileWithoutFramesIsLoadedAndSaidToHoldNone() {
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    f.OpenThroughMenu(f.WriteFile("beacon.txt", FrameText(10, 4)));
    std::string binary;
    for (int i = 0; i < 4096; ++i) binary += static_cast<char>((i * 37) % 251);
    const QString chosen = f.WriteFile("capture.bin", binary);
    f.OpenThroughMenu(chosen);
    QVERIFY(f.errors.isEmpty());
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 0   |   MEMS: 0"));
    QCOMPARE(ui.Text7->text(), chosen + QStringLiteral(": no SYST or MEMS frame in this file"));
    QVERIFY(QFile::exists(f.Path(QStringLiteral("capture.info"))));  // its report, as for any load
    ui.Option1[21]->click();
    QCOMPARE(ui.Text7->text(), chosen + QStringLiteral(": no SYST or MEMS frame in this file"));
    f.OpenThroughMenu(f.WriteFile("beacon2.txt", FrameText(2, 1)));  // a file with frames clears the note
    QCOMPARE(ui.Text7->text(), f.Path(QStringLiteral("beacon2.txt")));
  }
};

QTEST_MAIN(WindowLogicTest)
#include "tst_window_logic.moc"
