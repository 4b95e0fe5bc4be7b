// SPDX-License-Identifier: GPL-3.0-or-later
// A log named on the command line or dropped onto the window takes File/Open's road.
#include <QtTest>

#include "ui/start/start_arguments.h"
#include "window_fixture.h"

using namespace teska::ui;
using teska::ui::test::FrameText;
using teska::ui::test::WindowFixture;

namespace {

// Reads the whole file; a missing or unreadable file gives the marker "<missing>" instead, so a
// file that was never written cannot compare equal to an empty one.
QByteArray Contents(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// What the operator sees and what lies on disk after a load of name in f's folder.
QStringList Outcome(const WindowFixture& f, const QString& name) {
  // The shown path has the fixture's own temporary folder replaced by "<dir>", because two
  // fixtures never share a folder and would otherwise differ there alone.
  const test::FormControls& ui = f.ui;
  QStringList seen{ui.Text7->text().replace(f.dir.path(), QStringLiteral("<dir>")),
                   ui.Label4->text(),
                   ui.Text2->text(),
                   ui.Text1[0]->text(),
                   ui.Text6->text(),
                   ui.Frame1->title()};
  // For "beacon.txt" the stem is "beacon", so the files looked for are beacon.info,
  // beacon_syst.csv and beacon_mems.csv beside the log.
  const QString stem = QFileInfo(name).completeBaseName();
  for (const QString& suffix :
       {QStringLiteral(".info"), QStringLiteral("_syst.csv"), QStringLiteral("_mems.csv")}) {
    // Base64 keeps every byte, CR LF included, so comparing the lists compares the files byte for
    // byte; a missing file shows as the Base64 of "<missing>".
    seen << QString::fromLatin1(Contents(f.Path(stem + suffix)).toBase64());
  }
  // The count of reported errors is part of the outcome, so a road that loads silently and one
  // that also reports an error do not compare equal.
  seen << QString::number(f.errors.size());
  return seen;
}

// Returns a new QMimeData that the caller owns and must free.
QMimeData* FileDrop(const QList<QUrl>& urls) {
  auto* data = new QMimeData;
  data->setUrls(urls);
  return data;
}

// Drags data onto the window's centre and drops it there, as the drag manager would deliver it.
bool DragAndDrop(MainWindow& w, const QMimeData& data) {
  // Both events are aimed at the window's centre so they land inside it.
  const QPoint centre = w.rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &enter);
  // A window that turns down the enter event would get no drop from a real drag manager, so no
  // drop is sent and the drag counts as refused.
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &drop);
  return drop.isAccepted();
}

}  // namespace

class OpenWithTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  // Two fixtures get the same log text under the same name, one through the menu and one through
  // OpenLogPath, so any difference in their outcomes comes from the road taken.
  void aPathOpensExactlyAsFileOpen() {
    WindowFixture byMenu;
    WindowFixture byPath;
    const std::string log = FrameText(12, 5);
    byMenu.OpenThroughMenu(byMenu.WriteFile(QStringLiteral("beacon.txt"), log));
    byPath.window->OpenLogPath(byPath.WriteFile(QStringLiteral("beacon.txt"), log));
    QCOMPARE(Outcome(byPath, QStringLiteral("beacon.txt")), Outcome(byMenu, QStringLiteral("beacon.txt")));
    QCOMPARE(byPath.ui.Label4->text(), QStringLiteral("SYST: 12   |   MEMS: 5"));
  }

  void aPathThatCannotBeReadIsReportedAsFileOpenReportsIt() {
    WindowFixture byMenu;
    WindowFixture byPath;
    // Neither fixture writes missing.txt, so both loads fail on the same absent file.
    byMenu.OpenThroughMenu(byMenu.Path(QStringLiteral("missing.txt")));
    byPath.window->OpenLogPath(byPath.Path(QStringLiteral("missing.txt")));
    QCOMPARE(byPath.errors.size(), 1);
    QCOMPARE(byPath.errors.front().replace(byPath.dir.path(), QStringLiteral("<dir>")),
             byMenu.errors.front().replace(byMenu.dir.path(), QStringLiteral("<dir>")));
    // Label4 stays empty because nothing was loaded.
    QVERIFY(byPath.ui.Label4->text().isEmpty());
  }

  void aDroppedLogOpensExactlyAsFileOpen() {
    WindowFixture byMenu;
    WindowFixture byDrop;
    const std::string log = FrameText(7, 3);
    byMenu.OpenThroughMenu(byMenu.WriteFile(QStringLiteral("pass.txt"), log));
    // The events only point at the data, so it must outlive both of them; the unique_ptr frees it
    // at the end of the test.
    const std::unique_ptr<QMimeData> data(
        FileDrop({QUrl::fromLocalFile(byDrop.WriteFile(QStringLiteral("pass.txt"), log))}));
    QVERIFY(DragAndDrop(*byDrop.window, *data));
    QCOMPARE(Outcome(byDrop, QStringLiteral("pass.txt")), Outcome(byMenu, QStringLiteral("pass.txt")));
    QCOMPARE(byDrop.ui.Label4->text(), QStringLiteral("SYST: 7   |   MEMS: 3"));
  }

  // Each row must be refused by DragAndDrop: more than one file, a URL that is not a local file,
  // and text that carries no URL at all.
  void dropsOfAnythingButOneLocalFileAreRefused_data() {
    QTest::addColumn<QList<QUrl>>("urls");
    QTest::addColumn<QString>("text");
    QTest::newRow("two files") << QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/a.txt")),
                                              QUrl::fromLocalFile(QStringLiteral("/tmp/b.txt"))}
                               << QString();
    QTest::newRow("a web address") << QList<QUrl>{QUrl(QStringLiteral("https://example.org/pass.txt"))}
                                   << QString();
    QTest::newRow("plain text") << QList<QUrl>{} << QStringLiteral("SYST 725 2 14 60 1");
  }

  void dropsOfAnythingButOneLocalFileAreRefused() {
    QFETCH(QList<QUrl>, urls);
    QFETCH(QString, text);
    WindowFixture f;
    QMimeData data;
    // Only the parts a row gives are set, so the plain-text row holds no URLs.
    if (!urls.isEmpty()) data.setUrls(urls);
    if (!text.isEmpty()) data.setText(text);
    QVERIFY(!DragAndDrop(*f.window, data));
    QVERIFY(f.ui.Label4->text().isEmpty());
    QVERIFY(f.ui.Text7->text().isEmpty());
    // A refused drop loads nothing and reports no error.
    QVERIFY(f.errors.isEmpty());
  }

  // Relative paths are expected to be resolved against the current folder. After "--" a name
  // beginning with a dash is a path, not an option. A refused row expects an empty LogPath.
  void startArguments_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("logPath");
    QTest::addColumn<bool>("refused");
    const QString here = QDir::currentPath();
    QTest::newRow("none") << QStringList{} << QString() << false;
    QTest::newRow("an absolute path")
        << QStringList{QStringLiteral("/logs/pass.txt")} << QStringLiteral("/logs/pass.txt") << false;
    QTest::newRow("a relative path") << QStringList{QStringLiteral("pass.txt")} << here + "/pass.txt"
                                     << false;
    QTest::newRow("a dash name after --")
        << QStringList{QStringLiteral("--"), QStringLiteral("-pass.txt")} << here + "/-pass.txt" << false;
    QTest::newRow("two paths") << QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")} << QString()
                               << true;
    QTest::newRow("an option") << QStringList{QStringLiteral("--frame"), QStringLiteral("a.txt")} << QString()
                               << true;
    // A single empty argument is refused and is not read as naming no log.
    QTest::newRow("an empty name") << QStringList{QString()} << QString() << true;
  }

  void startArguments() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, logPath);
    QFETCH(bool, refused);
    // The program's name goes first, as in argv, so only the arguments after it are parsed.
    const StartArguments parsed =
        ParseStartArguments(QStringList{QStringLiteral("teska-decoder")} + arguments);
    QCOMPARE(parsed.LogPath, logPath);
    // A refusal is shown by a non-empty Error, not by a flag of its own.
    QCOMPARE(!parsed.Error.isEmpty(), refused);
  }

  // The real program, started as a file manager starts it, writes the log's files.
  void theProgramOpensTheLogNamedOnItsCommandLine() {
    WindowFixture f;
    const QString log = f.WriteFile(QStringLiteral("opened.txt"), FrameText(3, 2));
    // ForwardedChannels sends the program's output to this test's output, where it shows if the
    // program fails.
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedChannels);
    // The log path is the program's only argument, as a file manager passes it.
    program.start(QStringLiteral(TESKA_WINDOW_PROGRAM), {log});
    QVERIFY(program.waitForStarted());
    // Waits without running this test's event loop, which the windows of earlier tests never saw.
    const QString systExport = f.Path(QStringLiteral("opened_syst.csv"));
    // Polls up to 600 times 100 ms, about 60 s, for the SYST export to appear; if the program
    // exits during the wait, waitForFinished returns true and the test fails.
    for (int i = 0; i < 600 && !QFile::exists(systExport); ++i) QVERIFY(!program.waitForFinished(100));
    // The window keeps running after its load, so it is terminated once the export exists.
    program.terminate();
    QVERIFY(program.waitForFinished(30000));
    QVERIFY(Contents(f.Path(QStringLiteral("opened.info"))).startsWith("SYST 726 "));
    // The SYST export is checked by its count of CR LF line ends.
    QVERIFY(Contents(f.Path(QStringLiteral("opened_syst.csv"))).count("\r\n") == 4);
  }

  // Help and version are asked for before any window: Qt's own options, which the toolkit
  // takes out later, stand beside them, and none of them is taken for another.
  void helpAndVersionAreToldApartFromEverythingElse_data() {
    // Each row says whether help, version or neither is asked for.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("help");
    QTest::addColumn<bool>("version");
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << true << false;
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")} << true << false;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << false << true;
    QTest::newRow("beside a Qt option")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb"), QStringLiteral("--help")} << true
        << false;
    // "-stylesheet" is a Qt option with its own value; the h in its name must not be taken for -h.
    QTest::newRow("a Qt option holding an h")
        << QStringList{QStringLiteral("-stylesheet"), QStringLiteral("my.qss")} << false << false;
    // After "--", "--help" names a log and asks for nothing.
    QTest::newRow("a log named --help")
        << QStringList{QStringLiteral("--"), QStringLiteral("--help")} << false << false;
    QTest::newRow("a log") << QStringList{QStringLiteral("pass.txt")} << false << false;
  }

  void helpAndVersionAreToldApartFromEverythingElse() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, help);
    QFETCH(bool, version);
    const StartArguments parsed =
        ParseStartArguments(QStringList{QStringLiteral("teska-decoder")} + arguments);
    QCOMPARE(parsed.Help, help);
    QCOMPARE(parsed.Version, version);
  }

  // Mended: without any display, the help and the version are printed, not a toolkit error.
  void helpAndVersionNeedNoDisplay_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");
    QTest::newRow("--help") << QStringLiteral("--help")
                            << QStringLiteral("^Usage: teska-decoder \\[LOG\\]\n.*--version");
    QTest::newRow("-h") << QStringLiteral("-h") << QStringLiteral("^Usage: teska-decoder \\[LOG\\]\n");
    // The version line must be the whole output: three dotted numbers and one line end.
    QTest::newRow("--version") << QStringLiteral("--version")
                               << QStringLiteral("^teska-decoder \\d+\\.\\d+\\.\\d+\n$");
  }

  void helpAndVersionNeedNoDisplay() {
    QFETCH(QString, option);
    QFETCH(QString, expected);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With these variables removed no display or platform plugin is named, so the program must
    // answer before it needs any toolkit display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
      environment.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TESKA_WINDOW_PROGRAM), {option});
    QVERIFY(program.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QByteArray err = program.readAllStandardError();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(
        QRegularExpression(expected, QRegularExpression::DotMatchesEverythingOption).match(out).hasMatch(),
        qPrintable(out));
    // Standard error must be empty, so a toolkit warning printed beside the right output still
    // fails.
    QVERIFY2(err.isEmpty(), err.constData());
  }

  void theProgramRefusesASecondLog() {
    QProcess program;
    program.start(QStringLiteral(TESKA_WINDOW_PROGRAM), {QStringLiteral("a.txt"), QStringLiteral("b.txt")});
    QVERIFY(program.waitForFinished(30000));
    // Two logs end the program with exit code 2 and the usage on standard error.
    QCOMPARE(program.exitCode(), 2);
    QVERIFY(program.readAllStandardError().contains("Usage: teska-decoder [LOG]"));
  }
};

QTEST_MAIN(OpenWithTest)
#include "tst_open_with.moc"
