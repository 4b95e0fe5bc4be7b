// SPDX-License-Identifier: GPL-3.0-or-later
// File/Connect to Server... on a real PostgreSQL server that the test starts as the archive's
// own tests do: the archive opened by its typed address, shown and remembered by it, a load
// added, the mission window over it and over other stations' imports, and a server gone away
// told while the load stays whole.
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "../window_fixture.h"
#include "archive/open_archive.h"
#include "mission_fixture.h"
#include "support/postgres_server.h"
#include "ui/window/main_window.h"

namespace teska::ui::mission::test {
namespace {

using teska::ui::test::FrameText;
using teska::ui::test::WindowFixture;

archive::CheckReport Holdings(const QString& address) {
  return archive::OpenArchiveStore(address.toStdString(), archive::OpenMode::Read)->Check();
}

}  // namespace

class ServerArchiveTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    std::string why;
    server_ = teska::testing::PostgresServer::Start({}, why);
    // ctest reads this line to report the program as skipped, not passed.
    if (!server_)
      QSKIP(qPrintable(QStringLiteral("PostgreSQL tests skipped: ") + QString::fromStdString(why)));
  }

  void cleanupTestCase() { server_.reset(); }

  void ConnectToServerOpensTheSharedArchiveByItsAddress() {
    WindowFixture fixture;
    const QString address = QString::fromStdString(server_->NewDatabase());
    fixture.ConnectToServer(address);
    QVERIFY2(fixture.Archive().Link().IsOpen(), qPrintable(fixture.Status()));
    QCOMPARE(fixture.Status(), QStringLiteral("Archive %1 open").arg(address));
    QCOMPARE(fixture.remembered, address);

    fixture.OpenThroughMenu(fixture.WriteFile(QStringLiteral("pass.txt"), FrameText(10, 4)));
    fixture.Archive().AddAction()->trigger();
    fixture.Archive().Link().WaitForAdds();
    QVERIFY2(fixture.Status().endsWith(QStringLiteral("pass.txt: 14 frames, 14 new, into %1 for station %2")
                                           .arg(address, ThisStation())),
             qPrintable(fixture.Status()));
    const archive::CheckReport held = Holdings(address);
    QCOMPARE(held.SystFrames, 10u);
    QCOMPARE(held.MemsFrames, 4u);
    QCOMPARE(held.Receptions, 14u);

    fixture.Archive().MissionAction()->trigger();
    MissionWindow* mission = fixture.Archive().Mission();
    QVERIFY(mission != nullptr);
    QCOMPARE(mission->windowTitle(), QStringLiteral("Mission: %1").arg(address));
    const MissionControls ui(*mission);
    ui.Channels->SetTicked(18, true);
    QTRY_COMPARE(ui.Plot->Series().front().Frames->X.size(), 10u);
    QTRY_COMPARE(ui.LogRows(), 1);

    // The next request offers the address connected to.
    fixture.ConnectToServer(QString());
    QCOMPARE(fixture.serverRequests.back(), address);
    QCOMPARE(fixture.Archive().Link().Name(), address);
  }

  // Another station's import, by another process, is told to the listening window, which
  // reads it in without being asked; the zoom set stays.
  void TheMissionWindowSeesAnotherStationsImport() {
    QTemporaryDir dir;
    const QString address = QString::fromStdString(server_->NewDatabase());
    auto write = [&](const QString& name, const std::string& text) {
      QFile file(dir.filePath(name));
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(text.data(), static_cast<qint64>(text.size()));
    };
    write(QStringLiteral("first.txt"), PassLog(0, 9, 0));
    write(QStringLiteral("second.txt"), PassLog(60, 69, 3600));
    auto import = [&](const QString& log, const QString& station) {
      auto importer = std::make_unique<QProcess>();
      importer->start(
          QStringLiteral(TESKA_ARCHIVE_PROGRAM),
          {QStringLiteral("add"), address, dir.filePath(log), QStringLiteral("--station"), station});
      return importer;
    };
    const auto first = import(QStringLiteral("first.txt"), QStringLiteral("vorlan"));
    QVERIFY(first->waitForFinished(60000));
    QCOMPARE(first->exitCode(), 0);

    ArchiveLink link(QStringLiteral("alpha"));
    QVERIFY(!link.Open(address, ArchiveLink::IfMissing::Refuse));
    MissionWindow window(link, {"."});
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const MissionControls ui(window);
    QTRY_VERIFY(window.LogsRead());
    ui.Channels->SetTicked(18, true);
    QCOMPARE(ui.Plot->Series().front().Frames->X.size(), 10u);
    ui.Plot->ZoomAt(SystTime(5), 4);
    const trend::Span zoomed = ui.Plot->View();

    const auto second = import(QStringLiteral("second.txt"), QStringLiteral("kiruna"));
    QTRY_COMPARE_WITH_TIMEOUT(second->state(), QProcess::NotRunning, 60000);
    QCOMPARE(second->exitCode(), 0);
    QTRY_COMPARE(ui.Plot->Series().front().Frames->X.size(), 20u);
    QTRY_COMPARE(ui.LogRows(), 2);
    QVERIFY(ui.Plot->View() == zoomed);
    QVERIFY(ui.Plot->Whole().Right >= SystTime(69));
  }

  // The add fails with the reason; the window's load and its files stay whole.
  void AServerGoneAwayFailsTheAddNotTheLoad() {
    WindowFixture fixture;
    const QString address = QString::fromStdString(server_->NewDatabase());
    fixture.ConnectToServer(address);
    fixture.Archive().EveryLoadAction()->setChecked(true);
    server_->Stop();
    fixture.OpenThroughMenu(fixture.WriteFile(QStringLiteral("pass.txt"), FrameText(10, 4)));
    fixture.Archive().Link().WaitForAdds();
    const QString status = fixture.Status();
    QVERIFY(server_->Restart());
    QVERIFY2(status.contains(QStringLiteral("pass.txt not added to %1: ").arg(address)) &&
                 status.contains(QStringLiteral("cannot reach the archive's server")),
             qPrintable(status));
    QCOMPARE(fixture.window->State().SystCount(), 10);
    QCOMPARE(fixture.window->State().MemsCount(), 4);
    QVERIFY(QFile::exists(QDir(fixture.dir.path()).filePath(QStringLiteral("pass_syst.csv"))));
    QVERIFY(fixture.errors.isEmpty());
    QCOMPARE(Holdings(address).Receptions, 0u);
  }

 private:
  std::unique_ptr<teska::testing::PostgresServer> server_;
};

}  // namespace teska::ui::mission::test

QTEST_MAIN(teska::ui::mission::test::ServerArchiveTest)
#include "tst_server_archive.moc"
