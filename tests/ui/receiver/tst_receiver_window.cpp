// SPDX-License-Identifier: GPL-3.0-or-later
// The main window receiving live: File/Connect to Receiver... through its real dialog, a
// KISS or text server of the test's own on the loopback address, the frames it sends in
// the window's boxes, the receiver's state in the status line, and Disconnect.
#include <QDialogButtonBox>
#include <QLineSeries>
#include <QPushButton>
#include <QtTest>

#include "archive/open_archive.h"
#include "core/ingest.h"
#include "present/frame_view.h"
#include "present/output_files.h"
#include "support/receiver_test_support.h"
#include "ui/following/followed_log.h"
#include "ui/receiver/receiver_dialog.h"
#include "ui/receiver/receiver_link.h"
#include "window_fixture.h"

using namespace teska::ui;
using teska::receiver::testing::ClosedPort;
using teska::receiver::testing::DataFrame;
using teska::receiver::testing::LoopbackServer;
using teska::receiver::testing::PassTime;
using teska::receiver::testing::PseudoTerminal;
using teska::receiver::testing::StampFrame;
using teska::ui::test::Find;
using teska::ui::test::MemsLine;
using teska::ui::test::SystLine;
using teska::ui::test::WindowFixture;

namespace {

constexpr int Patience = 20000;  // ms a change may take to show on a busy machine

QAction* ConnectItem(const WindowFixture& f) {
  return Find<QAction>(*f.window, QStringLiteral("MenuFileConnectToReceiver"));
}

QAction* DisconnectItem(const WindowFixture& f) {
  return Find<QAction>(*f.window, QStringLiteral("MenuFileDisconnect"));
}

void Show(WindowFixture& f) {
  f.window->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
}

// File/Connect to Receiver...: the dialog it opens.
QDialog* OpenDialog(const WindowFixture& f) {
  ConnectItem(f)->trigger();
  for (QDialog* dialog : f.window->findChildren<QDialog*>(QStringLiteral("ReceiverDialog"))) {
    if (dialog->isVisible()) return dialog;
  }
  return nullptr;
}

// The address typed over what the dialog offers, and Connect clicked.
void TypeAndConnect(QDialog& dialog, const QString& address) {
  auto* entry = Find<QLineEdit>(dialog, QStringLiteral("ReceiverAddress"));
  QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(entry, address);
  auto* buttons = Find<QDialogButtonBox>(dialog, QStringLiteral("ReceiverButtons"));
  QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
}

void ConnectThroughTheDialog(const WindowFixture& f, const QString& address) {
  QDialog* dialog = OpenDialog(f);
  QVERIFY(dialog != nullptr);
  TypeAndConnect(*dialog, address);
  QTRY_VERIFY(!dialog->isVisible());
}

QString Kiss(std::uint16_t port) {
  return QStringLiteral("kiss+tcp://127.0.0.1:%1").arg(port);
}

// A frame line as a busy station's decoder serves it: a timestamp, then an AX.25 UI frame.
std::string StampedFrame(int n, const std::string& line) {
  return StampFrame(PassTime + 1000 * n) + DataFrame(teska::receiver::testing::Ax25Ui(line + "\r"));
}

// One File/Open's load of the log as it now is.
teska::LoadState LoadedOnce(const QString& log) {
  teska::LoadState once;
  (void)teska::LoadLogFile(once, log.toStdString());
  return once;
}

// Lines the file holds, each ended by CR LF.
qsizetype CountLines(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().count("\r\n") : 0;
}

const teska::NumberStyle Dot{"."};

QByteArray Bytes(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Bytes(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::uint64_t ArchivedSystFrames(const QString& archive) {
  const auto store =
      teska::archive::OpenArchiveStore(archive.toStdString(), teska::archive::OpenMode::Read, {});
  return store->Check().SystFrames;
}

}  // namespace

class ReceiverWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  // Beside Connect to Server..., which opens an archive, the item says it receives live.
  void theItemsAreToldApartFromConnectToServerAndDisconnectWaitsForAReceiver() {
    WindowFixture f;
    QAction* server = Find<QAction>(*f.window, QStringLiteral("MenuFileConnectToServer"));
    QCOMPARE(ConnectItem(f)->text(), QStringLiteral("Connect to &Receiver..."));
    QVERIFY(ConnectItem(f)->toolTip().contains(QStringLiteral("live")));
    QVERIFY(ConnectItem(f)->toolTip().contains(QStringLiteral("not an archive")));
    QVERIFY(server->toolTip().contains(QStringLiteral("archive")));
    QVERIFY(ConnectItem(f)->toolTip() != server->toolTip());
    QCOMPARE(ConnectItem(f)->statusTip(), ConnectItem(f)->toolTip());
    QVERIFY(!DisconnectItem(f)->isEnabled());
    QVERIFY(!DisconnectItem(f)->toolTip().isEmpty());
  }

  void theDialogOffersTheCommonPortAtFirstAndTheLastAddressAfter() {
    WindowFixture f;
    Show(f);
    QDialog* dialog = OpenDialog(f);
    QVERIFY(dialog != nullptr);
    auto* entry = Find<QLineEdit>(*dialog, QStringLiteral("ReceiverAddress"));
    QCOMPARE(entry->text(), QStringLiteral("kiss+tcp://localhost:8001"));
    QVERIFY(!entry->accessibleName().isEmpty());
    QTest::mouseClick(
        Find<QDialogButtonBox>(*dialog, QStringLiteral("ReceiverButtons"))->button(QDialogButtonBox::Cancel),
        Qt::LeftButton);
    QTRY_VERIFY(!dialog->isVisible());
    QVERIFY(!f.window->Receiving().Link().Active());
    QCOMPARE(f.rememberedReceiver, QString());

    f.rememberedReceiver = QStringLiteral("udp://[::1]:7355");
    QDialog* again = OpenDialog(f);
    QVERIFY(again != nullptr);
    QCOMPARE(Find<QLineEdit>(*again, QStringLiteral("ReceiverAddress"))->text(), f.rememberedReceiver);
  }

  // The address is read before the dialog closes: the reason stands under the entry.
  void anAddressThatCannotBeReadKeepsTheDialogOpenWithTheReason() {
    WindowFixture f;
    Show(f);
    QDialog* dialog = OpenDialog(f);
    QVERIFY(dialog != nullptr);
    TypeAndConnect(*dialog, QStringLiteral("ftp://127.0.0.1:21"));
    QVERIFY(dialog->isVisible());
    auto* problem = Find<QLabel>(*dialog, QStringLiteral("ReceiverAddressProblem"));
    QVERIFY(problem->isVisible());
    QVERIFY(!problem->text().isEmpty());
    QVERIFY(!f.window->Receiving().Link().Active());
    QVERIFY(!QFileInfo::exists(f.ReceiverLogFolder()));
    // Typing again takes the stale reason away; a good address then connects.
    QTest::keyClick(Find<QLineEdit>(*dialog, QStringLiteral("ReceiverAddress")), Qt::Key_Backspace);
    QVERIFY(!problem->isVisible());
  }

  // The whole road: the dialog, the connection, the station log, both panels, the chart's
  // series, the counts and the status line, as one File/Open of the log shows them.
  void aFrameTheServerSentIsInTheWindowsBoxes() {
    WindowFixture f;
    Show(f);
    LoopbackServer server;
    ConnectThroughTheDialog(f, Kiss(server.Port()));
    QVERIFY(server.Accept());
    QCOMPARE(f.rememberedReceiver, Kiss(server.Port()));
    QVERIFY(f.ui.MenuFileFollow->isChecked());
    QVERIFY(DisconnectItem(f)->isEnabled());
    const QString log = f.window->Receiving().Link().LogPath();
    QCOMPARE(QFileInfo(log).absolutePath(), QDir(f.ReceiverLogFolder()).absolutePath());
    QTRY_VERIFY_WITH_TIMEOUT(
        f.Status().contains(QStringLiteral("Connected to %1 since ").arg(Kiss(server.Port()))), Patience);

    QVERIFY(server.Send(StampedFrame(0, "DATA " + SystLine(1)) + StampedFrame(1, "DATA " + MemsLine(1))));
    QTRY_COMPARE_WITH_TIMEOUT(f.ui.Label4->text(), QStringLiteral("SYST: 1   |   MEMS: 1"), Patience);
    const teska::LoadState once = LoadedOnce(log);
    const teska::FrameView syst = teska::BuildSystView(once, 1, Dot);
    const teska::FrameView mems = teska::BuildMemsView(once, 1, Dot);
    for (int k = 0; k < teska::ChannelCount; ++k) {
      const auto i = static_cast<std::size_t>(k);
      const bool isSyst = once.Channels[i].Kind == teska::FrameKind::Syst;
      QCOMPARE(f.ui.Text1[i]->text(), QString::fromStdString((isSyst ? syst : mems).ChannelTexts[i]));
    }
    QVERIFY(!f.ui.Text1[1]->text().isEmpty());
    QVERIFY(f.ui.Text6->text().contains(QString::fromStdString(SystLine(1))));
    QCOMPARE(f.ui.Text2->text(), QStringLiteral("SYST: #1 / 1"));
    // The receiver's state and the followed log's news side by side, neither hiding the other.
    QTRY_VERIFY_WITH_TIMEOUT(f.Status().contains(QStringLiteral("2 frames, 2 lines")), Patience);
    QVERIFY(f.Status().contains(QStringLiteral("Following %1: ").arg(QFileInfo(log).fileName())));
    QCOMPARE(f.ui.MSChart1->Series()->count(), 1);
    // The files beside the station log, as beside any followed log.
    const QString stem = QDir(QFileInfo(log).absolutePath()).filePath(QFileInfo(log).completeBaseName());
    QTRY_COMPARE_WITH_TIMEOUT(Bytes(stem + QStringLiteral("_mems.csv")), Bytes(teska::MemsCsvText(once, Dot)),
                              Patience);
    QCOMPARE(Bytes(stem + QStringLiteral("_syst.csv")), Bytes(teska::SystCsvText(once, Dot)));
    QVERIFY(QFileInfo::exists(stem + QStringLiteral(".info")));
  }

  // The serial TNC's road is the one teska-decode takes: the core opens the device.
  void aSerialTncsFrameIsInTheWindowsBoxes() {
    WindowFixture f;
    Show(f);
    PseudoTerminal terminal;
    QVERIFY(!terminal.Device().empty());
    const QString source =
        QStringLiteral("kiss+serial:%1?baud=9600").arg(QString::fromStdString(terminal.Device()));
    ConnectThroughTheDialog(f, source);
    QCOMPARE(f.rememberedReceiver, source);
    QTRY_VERIFY_WITH_TIMEOUT(f.Status().contains(QStringLiteral("Connected to %1 since ").arg(source)),
                             Patience);
    QVERIFY(terminal.Write(StampedFrame(0, "DATA " + SystLine(7))));
    QTRY_COMPARE_WITH_TIMEOUT(f.ui.Label4->text(), QStringLiteral("SYST: 1   |   MEMS: 0"), Patience);
    QVERIFY(f.ui.Text6->text().contains(QString::fromStdString(SystLine(7))));
    terminal.Close();
    QTRY_VERIFY_WITH_TIMEOUT(f.Status().contains(QStringLiteral("the device hung up")), Patience);
    DisconnectItem(f)->trigger();
    QVERIFY(f.Status().contains(QStringLiteral("Stopped receiving from %1: 1 frame, 1 line").arg(source)));
  }

  // A peer that sends nothing holds nothing up; Disconnect ends the connection at once.
  void aSilentPeerNeverBlocksTheWindowAndDisconnectEndsTheConnection() {
    WindowFixture f;
    Show(f);
    LoopbackServer server;
    ConnectThroughTheDialog(f, QStringLiteral("tcp://127.0.0.1:%1").arg(server.Port()));
    QVERIFY(server.Accept());
    QTRY_VERIFY_WITH_TIMEOUT(f.Status().contains(QStringLiteral("Connected to tcp://127.0.0.1:")), Patience);
    // The window answers the operator meanwhile: a frame step, a channel chosen.
    f.Paste(teska::ui::test::FrameText(3, 0));
    QCOMPARE(f.ui.Label4->text(), QStringLiteral("SYST: 3   |   MEMS: 0"));
    DisconnectItem(f)->trigger();
    QVERIFY(server.WaitForClose());
    QVERIFY(!f.window->Receiving().Link().Active());
    QVERIFY(!DisconnectItem(f)->isEnabled());
    QVERIFY(f.Status().contains(
        QStringLiteral("Stopped receiving from tcp://127.0.0.1:%1: 0 lines").arg(server.Port())));
    QVERIFY(!f.Status().contains(QStringLiteral("Connected to")));
  }

  // A refused address is retried and named; Disconnect stops the waiting too.
  void reconnectingIsToldWithWhatFailedAndDisconnectStopsItAtAnyMoment() {
    WindowFixture f;
    Show(f);
    const std::uint16_t port = ClosedPort(SOCK_STREAM);
    ConnectThroughTheDialog(f, QStringLiteral("tcp://127.0.0.1:%1").arg(port));
    const QString refused =
        QString::fromStdString(std::error_code(ECONNREFUSED, std::generic_category()).message());
    QTRY_VERIFY_WITH_TIMEOUT(
        f.Status().contains(
            QStringLiteral(
                "Reconnecting to tcp://127.0.0.1:%1 in 1 s after connecting to 127.0.0.1 port %1: %2")
                .arg(port)
                .arg(refused)),
        Patience);
    DisconnectItem(f)->trigger();
    QVERIFY(f.Status().contains(QStringLiteral("Stopped receiving from tcp://127.0.0.1:%1").arg(port)));
    QVERIFY(!f.Status().contains(QStringLiteral("Reconnecting")));
    QTest::qWait(1500);  // past the retry the receiver was waiting for: nothing comes back
    QVERIFY(!f.Status().contains(QStringLiteral("Connecting")));
  }

  // Downstream of the station log nothing changes: Archive Every Load adds what arrives.
  void archiveEveryLoadAddsWhatTheReceiverWrites() {
    WindowFixture f;
    Show(f);
    const QString archive = f.Path(QStringLiteral("mission.teska"));
    f.nextArchive = archive;
    f.Archive().EveryLoadAction()->setChecked(true);
    LoopbackServer server;
    ConnectThroughTheDialog(f, Kiss(server.Port()));
    QVERIFY(server.Accept());
    std::string frames;
    for (int i = 1; i <= 3; ++i) frames += StampedFrame(i, "DATA " + SystLine(i));
    QVERIFY(server.Send(frames));
    QTRY_VERIFY_WITH_TIMEOUT(f.window->State().SystCount() == 3, Patience);
    f.Archive().Link().WaitForAdds();
    QTRY_COMPARE_WITH_TIMEOUT(ArchivedSystFrames(archive), 3u, Patience);
  }

  // The window reads the station log when the receiver says a line is in it: every line is
  // told, however many one signal stands for, and the last signal comes after the last line.
  void theLinkTellsOfLinesOnlyOnceTheyAreInTheLogAndNeverLeavesOneUntold() {
    const QTemporaryDir dir;
    ReceiverLink link;
    LoopbackServer server;
    QStringList statuses;
    connect(&link, &ReceiverLink::StatusChanged, this, [&](const QString& text) { statuses << text; });
    QList<int> linesWhenTold;
    connect(&link, &ReceiverLink::LinesWritten, this,
            [&] { linesWhenTold << static_cast<int>(CountLines(link.LogPath())); });
    const auto address =
        teska::receiver::ReadReceiverAddress("tcp://127.0.0.1:" + std::to_string(server.Port()));
    QVERIFY(!link.Start(*address.Address, dir.path().toStdString()));
    QVERIFY(link.Active());
    QVERIFY(server.Accept());
    QVERIFY(server.Send("one\n"));
    QTRY_COMPARE_WITH_TIMEOUT(linesWhenTold.size(), 1, Patience);
    QCOMPARE(linesWhenTold.front(), 1);
    std::string many;
    for (int i = 2; i <= 500; ++i) many += "line " + std::to_string(i) + "\r\n";
    QVERIFY(server.Send(many));
    QTRY_VERIFY_WITH_TIMEOUT(!linesWhenTold.isEmpty() && linesWhenTold.back() == 500, Patience);
    for (int i = 1; i < linesWhenTold.size(); ++i) QVERIFY(linesWhenTold[i] >= linesWhenTold[i - 1]);
    QVERIFY(statuses.size() >= 2);
    QVERIFY(statuses[0].startsWith(QStringLiteral("Connecting to tcp://127.0.0.1:")));
    QVERIFY(statuses[1].startsWith(QStringLiteral("Connected to tcp://127.0.0.1:")));
    link.Stop();
    QVERIFY(statuses.back().startsWith(QStringLiteral("Stopped receiving from tcp://127.0.0.1:")));
    QVERIFY(statuses.back().endsWith(QStringLiteral(": 500 lines")));
    QVERIFY(!link.Active());
  }

  // Connecting again starts a new station log; the old connection is told stopped.
  void connectingAgainStopsTheFirstConnectionAndFollowsANewLog() {
    WindowFixture f;
    Show(f);
    LoopbackServer first;
    LoopbackServer second;
    ConnectThroughTheDialog(f, Kiss(first.Port()));
    QVERIFY(first.Accept());
    const QString firstLog = f.window->Receiving().Link().LogPath();
    ConnectThroughTheDialog(f, QStringLiteral("tcp://127.0.0.1:%1").arg(second.Port()));
    QVERIFY(first.WaitForClose());
    QVERIFY(second.Accept());
    const QString secondLog = f.window->Receiving().Link().LogPath();
    QVERIFY(secondLog != firstLog);
    QCOMPARE(f.window->Following().Path(), secondLog);
    QVERIFY(second.Send(SystLine(4) + "\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(f.window->State().SystCount() == 1, Patience);
  }
};

QTEST_MAIN(ReceiverWindowTest)
#include "tst_receiver_window.moc"
