// SPDX-License-Identifier: GPL-3.0-or-later
// Exit, Info, Clear and the About window; and a picture of the loaded window.
#include <QtTest>

#include "core/ingest.h"
#include "ui/about/about_window.h"
#include "window_fixture.h"

using namespace teska::ui;
using teska::ui::test::Find;
using teska::ui::test::FrameText;
using teska::ui::test::WindowFixture;

namespace {

int OpenAboutWindows() {
  int count = 0;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (qobject_cast<AboutWindow*>(widget) && widget->isVisible()) ++count;
  }
  return count;
}

// The sample log the project ships, or a small one written here when it is missing.
QString SampleLog(const WindowFixture& f) {
  const QDir examples(QStringLiteral(TESKA_SOURCE_DIR "/examples"));
  const QStringList logs =
      examples.entryList({QStringLiteral("*.txt"), QStringLiteral("*.log")}, QDir::Files);
  if (!logs.isEmpty()) {
    // Copied, so that its report and exports are written next to the copy.
    const QString copy = f.Path(QStringLiteral("sample.txt"));
    QFile::copy(examples.filePath(logs.first()), copy);
    return copy;
  }
  return f.WriteFile(QStringLiteral("sample.txt"), FrameText(60, 40));
}

}  // namespace

class MenusTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  void clearRightAfterStartLoadsEmptyText() {
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    QTest::mouseClick(ui.Command1, Qt::LeftButton);
    QVERIFY(ui.Text3->toPlainText().isEmpty());
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 0   |   MEMS: 0"));
    QFile report(f.Path(QStringLiteral("temp.info")));
    QVERIFY(report.open(QIODevice::ReadOnly));
    // An empty load has no SYST frame to report: its banner stays.
    QCOMPARE(report.readAll().toStdString(), teska::ReportBanner());
  }

  void clearAfterALogSendsLaterExportsToTheProgramFolder() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("beacon.txt"), FrameText(10, 4)));
    QTest::mouseClick(ui.Command1, Qt::LeftButton);
    QCOMPARE(w.State().SystCount(), 0);
    QCOMPARE(w.State().MemsCount(), 0);
    QCOMPARE(QString::fromStdString(w.State().LogPath), f.Path(QStringLiteral("temp.txt")));
    QVERIFY(QFile::exists(f.Path(QStringLiteral("temp_syst.csv"))));
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 0   |   MEMS: 0"));
  }

  void infoTwiceBringsTheOneAboutWindowToTheFront() {
    WindowFixture f;
    f.ui.MnuInfo->trigger();
    QPointer<AboutWindow> first = f.window->About();
    QVERIFY(first);
    QCOMPARE(Find<QLabel>(*first, QStringLiteral("Label2"))->text(),
             QStringLiteral("Version 1.0.1    (14 Aug 2009)"));
    QCOMPARE(first->windowTitle(), QStringLiteral(" Info"));
    QCOMPARE(first->parentWidget(), nullptr);
    f.ui.MnuInfo->trigger();
    QCOMPARE(f.window->About(), first.data());
    QCOMPARE(OpenAboutWindows(), 1);
    QVERIFY(f.ui.MenuFileOpen->isEnabled());  // the main window stays usable
  }

  void infoAfterClosingCreatesTheAboutWindowAnew() {
    WindowFixture f;
    f.ui.MnuInfo->trigger();
    QPointer<AboutWindow> first = f.window->About();
    QVERIFY(first->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(first.isNull());
    QCOMPARE(OpenAboutWindows(), 0);
    f.ui.MnuInfo->trigger();
    QVERIFY(f.window->About());
    QCOMPARE(Find<QLabel>(*f.window->About(), QStringLiteral("Label2"))->text(),
             QStringLiteral("Version 1.0.1    (14 Aug 2009)"));
    QCOMPARE(OpenAboutWindows(), 1);
  }

  void escapeClosesTheAboutWindow() {
    WindowFixture f;
    f.ui.MnuInfo->trigger();
    QPointer<AboutWindow> about = f.window->About();
    about->activateWindow();
    QVERIFY(QTest::qWaitForWindowExposed(about.data()));
    QTest::keyClick(about.data(), Qt::Key_Escape);
    QVERIFY(!about->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(about.isNull());
    QVERIFY(f.ui.MenuFileOpen->isEnabled());
  }

  void theAboutWindowHasItsFixedLayout() {
    WindowFixture f;
    f.ui.MnuInfo->trigger();
    AboutWindow* about = f.window->About();
    QCOMPARE(about->size(), QSize(f.window->Pixels(5925), f.window->Pixels(2865)));
    QCOMPARE(about->minimumSize(), about->maximumSize());
    QCOMPARE(Find<QLabel>(*about, QStringLiteral("Label1"))->text(),
             QStringLiteral("TESKA-5 (Vorlan) Telemetry Decoder"));
    QCOMPARE(Find<QLabel>(*about, QStringLiteral("Label6"))->text(), QStringLiteral("Homepage:"));
    QCOMPARE(Find<QLabel>(*about, QStringLiteral("Label7"))->text(), QStringLiteral("e-mail:"));
    QCOMPARE(Find<QLabel>(*about, QStringLiteral("Label2"))->parentWidget(),
             Find<QFrame>(*about, QStringLiteral("Frame1")));
    QVERIFY(Find<QLabel>(*about, QStringLiteral("Label4"))->font().underline());
    QVERIFY(!Find<QLabel>(*about, QStringLiteral("Image1"))->pixmap().isNull());
  }

  void exitAsksForTheImmediateEnd() {
    WindowFixture f;
    f.ui.MnuInfo->trigger();
    f.ui.MenuFileExit->trigger();
    QCOMPARE(f.endRequests, 1);
  }

  // Renders the window with the sample log loaded, for a person to look at.
  void rendersTheLoadedWindow() {
    WindowFixture f;
    f.OpenThroughMenu(SampleLog(f));
    QVERIFY(f.window->State().SystCount() > 0);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const QString png = QStringLiteral(TESKA_BINARY_DIR "/loaded_window.png");
    QVERIFY(f.window->grab().save(png));
    f.Paste(FrameText(2000, 0));  // the chart at its longest
    QVERIFY(f.ui.MSChart1->grab().save(QStringLiteral(TESKA_BINARY_DIR "/chart_2000_rows.png")));
    f.ui.MnuInfo->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(f.window->About()));
    QVERIFY(f.window->About()->grab().save(QStringLiteral(TESKA_BINARY_DIR "/about_window.png")));
  }

  // The real Exit leaves the application's event loop at once with code 0, About window
  // open or not. It runs in a child process of this test: once the application loop has
  // run and ended, objects Qt deletes later are never deleted in this process.
  void exitEndsTheEventLoop() {
    if (qEnvironmentVariableIsSet("TESKA_EXIT_CHILD")) {
      QTemporaryDir dir;
      MainWindow w(ProgramFolder{dir.path(), true}, test::FullStop);
      const test::FormControls ui(w);
      w.show();
      ui.MnuInfo->trigger();
      QTimer::singleShot(0, &w, [&ui] { ui.MenuFileExit->trigger(); });
      QTimer::singleShot(5000, [] { QCoreApplication::exit(99); });  // a watchdog, should Exit fail
      QCOMPARE(QCoreApplication::exec(), 0);
      return;
    }
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TESKA_EXIT_CHILD"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("exitEndsTheEventLoop")});
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitStatus(), QProcess::NormalExit);
    QCOMPARE(child.exitCode(), 0);  // the number of failed checks in the child
  }
};

QTEST_MAIN(MenusTest)
#include "tst_menus.moc"
