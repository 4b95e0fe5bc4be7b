// SPDX-License-Identifier: GPL-3.0-or-later
// The window sending the open archive's queue to a collecting server on the loopback address
// that the test starts: the status line's numbers, the lease, pausing, and nothing at all while
// the station does not forward its receptions.
#include <QAction>
#include <QtTest>

#include "archive/forwarding.h"
#include "archive/import_log.h"
#include "forward/loopback_http_server.h"
#include "support/archive_fixture.h"
#include "window_fixture.h"

namespace teska::ui::test {
namespace {

using namespace teska::archive;
using teska::testing::LoopbackHttpServer;
using teska::testing::Reply;

const std::string Station = "vorlan-2";

// An archive whose station forwards to server (when it is given) and holds a log of six timed
// frames filed after that.
struct SharedArchive {
  explicit SharedArchive(const LoopbackHttpServer* server) {
    store = OpenArchiveStore(path, OpenMode::Create);
    if (server != nullptr) {
      ForwardingRow settings;
      settings.Server = server->Url();
      settings.Norad = 99999;
      settings.Callsign = "N0CALL";
      settings.Latitude = -33.5;
      settings.Longitude = -70.25;
      EnableForwarding(*store, Station, settings, 0);
    }
  }

  void AddLog(const std::string& name, int first) {
    const std::string log = (dir.path() + "/" + QString::fromStdString(name)).toStdString();
    teska::testing::WriteBytes(log, teska::testing::PassLog(first, first + 2));
    ImportOptions options;
    options.Station = Station;
    QVERIFY(!ImportLog(*store, log, options).LogFailure);
  }

  StationId Id() {
    const Transaction reading = store->BeginRead();
    for (const StationRow& row : store->Stations())
      if (row.Name == Station) return row.Id;
    return 0;
  }

  std::optional<LeaseRow> Lease() {
    const StationId id = Id();
    const Transaction reading = store->BeginRead();
    return store->Lease(id);
  }

  QTemporaryDir dir;
  std::string path = (dir.path() + QStringLiteral("/mission.teska")).toStdString();
  std::unique_ptr<ArchiveStore> store;
};

}  // namespace

class SharingTest : public QObject {
  Q_OBJECT

 private:
  static std::unique_ptr<WindowFixture> WindowOn(const SharedArchive& archive) {
    return std::make_unique<WindowFixture>(FullStop, QString::fromStdString(archive.path),
                                           QString::fromStdString(Station));
  }
  // The sharing part of the status line's whole text (its tooltip holds it whole when elided),
  // or nothing.
  static QString StatusLineText(WindowFixture& fixture) {
    const QLineEdit& line = *fixture.ui.Text7;
    const QString whole = line.toolTip().isEmpty() ? line.text() : line.toolTip();
    for (const QString& part : whole.split(QRegularExpression(QStringLiteral("\\n|  \\|  ")))) {
      if (part.startsWith(QStringLiteral("Sharing"))) return part;
    }
    return {};
  }

 private slots:
  // While the window holds the station's lease it sends the queue, and the status line counts it.
  void SendsTheQueueAndCountsIt() {
    LoopbackHttpServer server(Reply(201, "Created"));
    SharedArchive archive(&server);
    archive.AddLog("pass.txt", 0);
    auto fixture = WindowOn(archive);
    QTRY_COMPARE(server.Requests().size(), std::size_t{6});
    QTRY_COMPARE(StatusLineText(*fixture), QStringLiteral("Sharing: 0 queued, 6 sent today"));
    QVERIFY(fixture->Archive().PauseSharingAction()->isVisible());
    const auto lease = archive.Lease();
    QVERIFY(lease.has_value());
    QVERIFY(QString::fromStdString(lease->Holder)
                .endsWith(QStringLiteral(" pid %1").arg(QCoreApplication::applicationPid())));
    QVERIFY(server.Requests().front().Body.find("noradID=99999") != std::string::npos);
    fixture.reset();
    QVERIFY(!archive.Lease().has_value());
  }

  // Paused, the window gives up the lease and sends nothing, though it counts what is queued.
  void PauseStopsSendingAndReleasesTheLease() {
    LoopbackHttpServer server(Reply(200, "OK", "OK"));
    SharedArchive archive(&server);
    auto fixture = WindowOn(archive);
    QTRY_COMPARE(StatusLineText(*fixture), QStringLiteral("Sharing: 0 queued, 0 sent today"));
    QTRY_VERIFY(archive.Lease().has_value());
    fixture->Archive().PauseSharingAction()->trigger();
    QTRY_VERIFY(!archive.Lease().has_value());
    archive.AddLog("pass.txt", 0);
    QTRY_COMPARE(StatusLineText(*fixture), QStringLiteral("Sharing: 6 queued, 0 sent today (paused)"));
    QCOMPARE(server.Requests().size(), std::size_t{0});
    fixture->Archive().PauseSharingAction()->trigger();
    QTRY_COMPARE(server.Requests().size(), std::size_t{6});
    QTRY_COMPARE(StatusLineText(*fixture), QStringLiteral("Sharing: 0 queued, 6 sent today"));
  }

  // Another sender holds the lease: the window names it and leaves the queue to it.
  void AnotherHolderIsShown() {
    LoopbackHttpServer server(Reply(200, "OK", "OK"));
    SharedArchive archive(&server);
    archive.AddLog("pass.txt", 0);
    const UtcNanos now = QDateTime::currentMSecsSinceEpoch() * 1'000'000;
    const auto refused = TakeLease(*archive.store, Station, archive.Id(), "relay-7 pid 123", now,
                                   now + 3'600'000'000'000, [](const LeaseRow&) { return false; });
    QVERIFY(!refused.has_value());
    auto fixture = WindowOn(archive);
    QTRY_COMPARE(StatusLineText(*fixture),
                 QStringLiteral("Sharing: 6 queued, 0 sent today (sent by relay-7 pid 123)"));
    QCOMPARE(archive.Lease()->Holder, std::string("relay-7 pid 123"));
    QCOMPARE(server.Requests().size(), std::size_t{0});
  }

  // A 401 stops sending with the fault named; the receptions stay queued.
  void AStoppingAnswerIsNamed() {
    LoopbackHttpServer server(Reply(401, "Unauthorized"));
    SharedArchive archive(&server);
    archive.AddLog("pass.txt", 0);
    auto fixture = WindowOn(archive);
    QTRY_VERIFY(
        StatusLineText(*fixture).startsWith(QStringLiteral("Sharing: 6 queued, 0 sent today (stopped: ")));
    QVERIFY(StatusLineText(*fixture).contains(QStringLiteral("401")));
    QCOMPARE(server.Requests().size(), std::size_t{1});
    QTRY_VERIFY(!archive.Lease().has_value());
  }

  // Without forwarding the window shows nothing of it.
  void NothingWhileForwardingIsOff() {
    SharedArchive archive(nullptr);
    archive.AddLog("pass.txt", 0);
    auto fixture = WindowOn(archive);
    QVERIFY(fixture->Archive().Link().IsOpen());
    QCOMPARE(StatusLineText(*fixture), QString());
    QVERIFY(!fixture->Archive().PauseSharingAction()->isVisible());
    QVERIFY(!archive.Lease().has_value());
  }
};

}  // namespace teska::ui::test

QTEST_MAIN(teska::ui::test::SharingTest)
#include "tst_sharing.moc"
