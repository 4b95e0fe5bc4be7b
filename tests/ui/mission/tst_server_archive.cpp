// SPDX-License-Identifier: GPL-3.0-or-later
// File/Connect to Server... on a real PostgreSQL server that the test starts as the archive's
// own tests do: the archive opened by its typed address, shown and remembered by it, a load
// added, the mission window over it, and a server gone away told while the load stays whole.
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "../../archive/postgres_server.h"
#include "../window_fixture.h"
#include "archive/open_archive.h"
#include "mission_fixture.h"
#include "ui/window/main_window.h"

namespace teska::ui::mission::test {
namespace {

using teska::ui::test::FormControls;
using teska::ui::test::FrameText;
using teska::ui::test::FullStop;

struct ServerFixture {
  ServerFixture() {
    WindowHooks hooks;
    hooks.ChooseLogFile = [this] { return nextLog; };
    hooks.ShowError = [this](const QString& title, const QString& text) {
      errors.append(title + "|" + text);
    };
    hooks.EndProgram = [] {};
    hooks.Archive.ChooseArchive = [](const QString&) { return QString(); };
    hooks.Archive.ChooseServer = [this](const QString& last) {
      offered = last;
      return nextServer;
    };
    hooks.Archive.RememberedArchive = [this] { return remembered; };
    hooks.Archive.RememberArchive = [this](const QString& name) { remembered = name; };
    window = std::make_unique<MainWindow>(ProgramFolder{dir.path(), true}, FullStop, hooks);
    ui = std::make_unique<FormControls>(*window);
  }

  QString WriteLog(const QString& name, const std::string& text) const {
    QFile file(QDir(dir.path()).filePath(name));
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.fileName();
  }
  void Open(const QString& log) {
    nextLog = log;
    ui->MenuFileOpen->trigger();
  }
  void Connect(const QString& address) {
    nextServer = address;
    Menu().ConnectToServerAction()->trigger();
  }
  ArchiveMenu& Menu() const { return window->Archive(); }
  // The whole status line: an elided text keeps it as its tooltip.
  QString Status() const { return ui->Text7->toolTip().isEmpty() ? ui->Text7->text() : ui->Text7->toolTip(); }

  QTemporaryDir dir;
  QString remembered;
  QString nextLog;
  QString nextServer;
  QString offered;
  QStringList errors;
  std::unique_ptr<MainWindow> window;
  // The window's controls under their form names.
  std::unique_ptr<FormControls> ui;
};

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
    ServerFixture fixture;
    const QString address = QString::fromStdString(server_->NewDatabase());
    fixture.Connect(address);
    QVERIFY2(fixture.Menu().Link().IsOpen(), qPrintable(fixture.Status()));
    QCOMPARE(fixture.Status(), QStringLiteral("Archive %1 open").arg(address));
    QCOMPARE(fixture.remembered, address);

    fixture.Open(fixture.WriteLog(QStringLiteral("pass.txt"), FrameText(10, 4)));
    fixture.Menu().AddAction()->trigger();
    fixture.Menu().Link().WaitForAdds();
    QVERIFY2(fixture.Status().endsWith(QStringLiteral("pass.txt: 14 frames, 14 new, into %1").arg(address)),
             qPrintable(fixture.Status()));
    const archive::CheckReport held = Holdings(address);
    QCOMPARE(held.SystFrames, 10u);
    QCOMPARE(held.MemsFrames, 4u);
    QCOMPARE(held.Receptions, 14u);

    fixture.Menu().MissionAction()->trigger();
    MissionWindow* mission = fixture.Menu().Mission();
    QVERIFY(mission != nullptr);
    QCOMPARE(mission->windowTitle(), QStringLiteral("Mission: %1").arg(address));
    mission->Channels()->SetTicked(18, true);
    QTRY_COMPARE(mission->Plot()->Series().front().Frames->X.size(), 10u);
    QTRY_COMPARE(mission->Logs().rowCount(), 1);

    // The next request offers the address connected to.
    fixture.Connect(QString());
    QCOMPARE(fixture.offered, address);
    QCOMPARE(fixture.Menu().Link().Name(), address);
  }

  // The add fails with the reason; the window's load and its files stay whole.
  void AServerGoneAwayFailsTheAddNotTheLoad() {
    ServerFixture fixture;
    const QString address = QString::fromStdString(server_->NewDatabase());
    fixture.Connect(address);
    fixture.Menu().EveryLoadAction()->setChecked(true);
    server_->Stop();
    fixture.Open(fixture.WriteLog(QStringLiteral("pass.txt"), FrameText(10, 4)));
    fixture.Menu().Link().WaitForAdds();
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
