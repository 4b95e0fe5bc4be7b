// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's archive items on real archive files: opening, creating and remembering
// an archive; adding a load (the whole log), every load and every followed update; pasted
// text never added; a failing archive told while the load stays whole; the progress of a
// long add and its Cancel; the mission window gaining a new load; and the items' names.
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "../window_fixture.h"
#include "archive/open_archive.h"
#include "mission_fixture.h"
#include "ui/window/main_window.h"

namespace teska::ui::mission::test {
namespace {

using teska::ui::test::FrameText;
using teska::ui::test::FullStop;
using teska::ui::test::WindowFixture;

// Frames of a kind the archive holds.
std::uint64_t ArchivedFrames(const QString& archive, FrameKind kind) {
  const auto store = archive::OpenArchiveStore(archive.toStdString(), archive::OpenMode::Read, {});
  const archive::CheckReport report = store->Check();
  return kind == FrameKind::Syst ? report.SystFrames : report.MemsFrames;
}

}  // namespace

class ArchiveMenuTest : public QObject {
  Q_OBJECT

 private slots:
  // A new name creates the archive; it is remembered, and opened at the next start
  // without a word in the status line.
  void OpenArchiveCreatesAnArchiveAndRemembersIt() {
    WindowFixture first;
    QVERIFY(!first.Archive().Link().IsOpen());
    const QString archive = first.Path(QStringLiteral("mission.teska"));
    first.OpenArchive(archive);
    QVERIFY(first.Archive().Link().IsOpen());
    QVERIFY(QFile::exists(archive));
    QCOMPARE(first.remembered, archive);
    QCOMPARE(first.Status(), QStringLiteral("Archive mission.teska open"));

    WindowFixture next(FullStop, archive);
    QVERIFY(next.Archive().Link().IsOpen());
    QCOMPARE(next.Archive().Link().Name(), archive);
    QCOMPARE(next.Status(), QString());
    next.Archive().MissionAction()->trigger();
    QCOMPARE(next.archiveRequests, 0);
    QVERIFY(next.Archive().Mission() != nullptr);
    QCOMPARE(next.Archive().Mission()->windowTitle(), QStringLiteral("Mission: mission.teska"));
  }

  // A file that is no archive is refused, and the archive open before stays open.
  void AnArchiveThatCannotBeOpenedIsTold() {
    WindowFixture fixture;
    const QString text = fixture.WriteFile(QStringLiteral("notes.txt"), "not an archive\n");
    fixture.OpenArchive(text);
    QVERIFY(!fixture.Archive().Link().IsOpen());
    QVERIFY2(fixture.Status().startsWith(QStringLiteral("Cannot open the archive: ")) &&
                 fixture.Status().contains(QStringLiteral("not a TESKA-5 mission archive")),
             qPrintable(fixture.Status()));
    QCOMPARE(fixture.remembered, QString());

    WindowFixture atStart(FullStop, text);
    QVERIFY2(atStart.Status().contains(QStringLiteral("The archive of the last run cannot be opened")),
             qPrintable(atStart.Status()));
    // An archive gone since the last run is told at start, not made anew and empty.
    const QString gone = fixture.Path(QStringLiteral("gone.teska"));
    WindowFixture afterItWent(FullStop, gone);
    QVERIFY(!afterItWent.Archive().Link().IsOpen());
    QVERIFY(!QFile::exists(gone));
    QVERIFY2(afterItWent.Status().contains(QStringLiteral("The archive of the last run cannot be opened")),
             qPrintable(afterItWent.Status()));
  }

  // Refused before any connection is made (nothing listens on port 1): the password is
  // neither used, shown nor remembered, and the archive open before stays open.
  void AnAddressHoldingAPasswordIsRefusedUnusedAndNeverShown() {
    WindowFixture fixture;
    const QString archive = fixture.Path(QStringLiteral("mission.teska"));
    fixture.OpenArchive(archive);
    for (const QString& address :
         {QStringLiteral("postgresql://station:horse%20battery@127.0.0.1:1/mission"),
          QStringLiteral("postgresql://station@127.0.0.1:1/mission?password=horse")}) {
      fixture.nextServer = address;
      fixture.Archive().ConnectToServerAction()->trigger();
      const QString status = fixture.Status();
      QVERIFY2(status.startsWith(QStringLiteral("Cannot open the archive: postgresql://station")) &&
                   status.contains(QStringLiteral("a password does not belong")) &&
                   status.contains(QStringLiteral("~/.pgpass")),
               qPrintable(status));
      QVERIFY2(!status.contains(QStringLiteral("horse")), qPrintable(status));
      QCOMPARE(fixture.remembered, archive);
      QCOMPARE(fixture.Archive().Link().Name(), archive);
    }
    // A file archive is not offered as an address to connect to.
    QCOMPARE(fixture.serverRequests.front(), QString());
  }

  void AnAddressOfNoServerIsTold() {
    WindowFixture fixture;
    fixture.nextServer = fixture.Path(QStringLiteral("mission.teska"));
    fixture.Archive().ConnectToServerAction()->trigger();
    QVERIFY(!fixture.Archive().Link().IsOpen());
    QVERIFY(!QFile::exists(fixture.nextServer));
    QVERIFY2(fixture.Status().contains(QStringLiteral("begins with postgresql://")),
             qPrintable(fixture.Status()));
    const QString before = fixture.Status();
    fixture.nextServer.clear();  // cancelled: nothing more said
    fixture.Archive().ConnectToServerAction()->trigger();
    QCOMPARE(fixture.Status(), before);
    QVERIFY(!fixture.Archive().Link().IsOpen());
  }

  // The archive's own files are never read as a log: the window keeps its load, and this
  // process keeps its locks on the archive.
  void TheOpenArchiveIsNotReadAsALog_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("the archive") << QStringLiteral("mission.teska");
    QTest::newRow("its write-ahead log") << QStringLiteral("mission.teska-wal");
    QTest::newRow("its shared index") << QStringLiteral("mission.teska-shm");
    QTest::newRow("a link to it") << QStringLiteral("link.txt");
    QTest::newRow("another spelling") << QStringLiteral("logs/.././mission.teska");
  }

  void TheOpenArchiveIsNotReadAsALog() {
    QFETCH(QString, name);
    WindowFixture fixture;
    const QString archive = fixture.Path(QStringLiteral("mission.teska"));
    fixture.OpenThroughMenu(fixture.WriteFile(QStringLiteral("pass.txt"), FrameText(3, 2)));
    fixture.OpenArchive(archive);
    fixture.Archive().AddAction()->trigger();
    fixture.Archive().Link().WaitForAdds();
    QVERIFY(QDir(fixture.dir.path()).mkdir(QStringLiteral("logs")));
    QVERIFY(QFile::link(archive, fixture.Path(QStringLiteral("link.txt"))));
    const QString shared = archive + QStringLiteral("-shm");
    QVERIFY(LockedByThisProcess(shared));
    const QString statusBefore = fixture.Status();
    const QString countsBefore = fixture.ui.Label4->text();

    fixture.OpenThroughMenu(fixture.Path(name));
    QCOMPARE(fixture.errors,
             QStringList{QStringLiteral("Cannot read the log|%1 is a file of the open mission "
                                        "archive, not a receiver's log")
                             .arg(fixture.Path(name))});
    QCOMPARE(fixture.Status(), statusBefore);
    QCOMPARE(fixture.ui.Label4->text(), countsBefore);
    QVERIFY(LockedByThisProcess(shared));
  }

  // The whole log goes in, not only the 2000 frames of a table.
  void AddToArchiveAddsTheWholeLogOfTheLoad() {
    WindowFixture fixture;
    const QString archive = fixture.Path(QStringLiteral("mission.teska"));
    QVERIFY(!fixture.Archive().AddAction()->isEnabled());
    fixture.OpenThroughMenu(fixture.WriteFile(QStringLiteral("pass.txt"), FrameText(2100, 3)));
    QVERIFY(fixture.Archive().AddAction()->isEnabled());
    fixture.nextArchive = archive;
    fixture.Archive().AddAction()->trigger();  // no archive yet: it is asked for first
    QCOMPARE(fixture.archiveRequests, 1);
    fixture.Archive().Link().WaitForAdds();
    QCOMPARE(ArchivedFrames(archive, FrameKind::Syst), 2100u);
    QCOMPARE(ArchivedFrames(archive, FrameKind::Mems), 3u);
    QVERIFY2(fixture.Status().endsWith(
                 QStringLiteral("pass.txt: 2103 frames, 2103 new, into mission.teska for station %1")
                     .arg(ThisStation())),
             qPrintable(fixture.Status()));
    // Again: nothing new.
    fixture.Archive().AddAction()->trigger();
    fixture.Archive().Link().WaitForAdds();
    QVERIFY2(fixture.Status().endsWith(
                 QStringLiteral("pass.txt: already in mission.teska for station %1").arg(ThisStation())),
             qPrintable(fixture.Status()));
  }

  // While on, every File/Open and every followed update is added; pasted text never.
  void ArchiveEveryLoadAddsOpenedLogsAndFollowedUpdatesButNeverPastedText() {
    WindowFixture fixture;
    const QString archive = fixture.Path(QStringLiteral("mission.teska"));
    QVERIFY(!fixture.Archive().EveryLoadAction()->isChecked());
    fixture.nextArchive = archive;
    fixture.Archive().EveryLoadAction()->setChecked(true);  // asks for an archive
    QVERIFY(fixture.Archive().EveryLoadAction()->isChecked());
    const QString log = fixture.WriteFile(QStringLiteral("pass.txt"), FrameText(10, 4));
    fixture.OpenThroughMenu(log);
    fixture.Archive().Link().WaitForAdds();
    QCOMPARE(ArchivedFrames(archive, FrameKind::Syst), 10u);

    fixture.ui.MenuFileFollow->setChecked(true);
    {
      QFile file(log);
      QVERIFY(file.open(QIODevice::Append));
      for (int i = 11; i <= 15; ++i)
        file.write(QByteArray::fromStdString(teska::ui::test::SystLine(i) + "\r\n"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(fixture.window->State().SystCount() == 15, 20000);
    fixture.Archive().Link().WaitForAdds();
    QTRY_COMPARE_WITH_TIMEOUT(ArchivedFrames(archive, FrameKind::Syst), 15u, 20000);

    // Pasted text has no log to add: nothing goes in, and Add to Archive cannot be chosen.
    fixture.ui.Text3->setPlainText(QString::fromStdString(FrameText(40, 0)));
    QVERIFY(!fixture.Archive().Link().Adding());
    QVERIFY(!fixture.Archive().AddAction()->isEnabled());
    fixture.Archive().AddAction()->trigger();
    fixture.Archive().Link().WaitForAdds();
    QCOMPARE(ArchivedFrames(archive, FrameKind::Syst), 15u);
    QCOMPARE(fixture.Status(), QStringLiteral("Pasted text; files in %1").arg(fixture.dir.path()));
  }

  // An archive gone from under the program fails the add, not the load.
  void AFailingArchiveLeavesTheLoadWhole() {
    WindowFixture fixture;
    const QString archive = fixture.Path(QStringLiteral("mission.teska"));
    fixture.OpenArchive(archive);
    fixture.Archive().EveryLoadAction()->setChecked(true);
    QVERIFY(QFile::remove(archive));
    QVERIFY(QDir().mkdir(archive));
    fixture.OpenThroughMenu(fixture.WriteFile(QStringLiteral("pass.txt"), FrameText(10, 4)));
    fixture.Archive().Link().WaitForAdds();
    QVERIFY2(fixture.Status().contains(QStringLiteral("pass.txt not added to mission.teska: ")),
             qPrintable(fixture.Status()));
    QCOMPARE(fixture.window->State().SystCount(), 10);
    QCOMPARE(fixture.window->State().MemsCount(), 4);
    QCOMPARE(fixture.ui.Text2->text(), QStringLiteral("SYST: #1 / 10"));
    QVERIFY(QFile::exists(fixture.Path(QStringLiteral("pass_syst.csv"))));
    QVERIFY(fixture.errors.isEmpty());
  }

  // A long add shows its progress over the status line; the window answers meanwhile; Cancel
  // leaves the archive as it was.
  void ALongAddShowsItsProgressAndCancelLeavesTheArchiveAsItWas() {
    WindowFixture fixture;
    const QString archive = fixture.Path(QStringLiteral("mission.teska"));
    fixture.OpenArchive(archive);
    fixture.OpenThroughMenu(fixture.WriteFile(QStringLiteral("long.txt"), FrameText(120000, 0)));
    fixture.Archive().AddAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(fixture.Archive().Progress()->isVisibleTo(fixture.window.get()), 10000);
    QVERIFY(fixture.Archive().Link().Adding());
    fixture.ui.HScroll1->SetPosition(7);
    QCOMPARE(fixture.ui.Text2->text(), QStringLiteral("SYST: #7 / 2000"));
    fixture.Archive().CancelButton()->click();
    fixture.Archive().Link().WaitForAdds();
    QVERIFY(!fixture.Archive().Progress()->isVisibleTo(fixture.window.get()));
    QVERIFY2(fixture.Status().endsWith(
                 QStringLiteral("long.txt: adding to mission.teska cancelled; the archive is as it was")),
             qPrintable(fixture.Status()));
    QCOMPARE(ArchivedFrames(archive, FrameKind::Syst), 0u);
  }

  // The mission window gains a load archived while it is open.
  void TheMissionWindowGainsANewLoad() {
    WindowFixture fixture;
    fixture.nextArchive = fixture.Path(QStringLiteral("mission.teska"));
    fixture.Archive().MissionAction()->trigger();
    MissionWindow* mission = fixture.Archive().Mission();
    QVERIFY(mission != nullptr);
    const MissionControls ui(*mission);
    ui.Channels->SetTicked(18, true);
    QVERIFY(ui.Plot->Series().front().Frames->X.empty());
    fixture.Archive().EveryLoadAction()->setChecked(true);
    fixture.OpenThroughMenu(fixture.WriteFile(QStringLiteral("pass.txt"), PassLog(0, 9, 0)));
    fixture.Archive().Link().WaitForAdds();
    QTRY_COMPARE(ui.Plot->Series().front().Frames->X.size(), 10u);
    QTRY_COMPARE(ui.LogRows(), 1);
    // One mission window, brought to the front again.
    fixture.Archive().MissionAction()->trigger();
    QCOMPARE(fixture.Archive().Mission(), mission);
  }

  // The mission window draws this machine's limits file, as the main window keeps it, and
  // follows File/Limits... and Clear Limits while it is open; one opened later takes them too.
  void TheMissionWindowDrawsThisMachinesLimits() {
    QTemporaryDir limitsDir;
    auto write = [&](const QString& name, const QByteArray& text) {
      QFile file(QDir(limitsDir.path()).filePath(name));
      if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) return QString();
      return file.fileName();
    };
    const QString first =
        write(QStringLiteral("first.toml"), "[\"Battery Voltage\"]\ncritical = { max = 9.5 }\n");
    const QString second =
        write(QStringLiteral("second.toml"), "[\"Battery Voltage\"]\nwarning = { min = 6.0 }\n");
    WindowFixture fixture(FullStop, {}, {}, first);
    fixture.nextArchive = fixture.Path(QStringLiteral("mission.teska"));
    fixture.Archive().MissionAction()->trigger();
    QPointer<MissionWindow> mission = fixture.Archive().Mission();
    QVERIFY(mission);
    auto shown = [&] {
      const MissionControls ui(*fixture.Archive().Mission());
      if (ui.Channels->Ticked().empty()) ui.Channels->SetTicked(18, true);
      return ui.Plot->Series().front().Limits;
    };
    QVERIFY(shown() && shown()->Critical);
    QCOMPARE(shown()->Critical->Max, 9.5);
    fixture.ChooseLimits(second);
    QVERIFY(shown() && !shown()->Critical && shown()->Warning);
    QCOMPARE(shown()->Warning->Min, 6.0);
    testing::Find<QAction>(*fixture.window, QStringLiteral("MenuFileClearLimits"))->trigger();
    QVERIFY(!shown());
    mission->close();
    QTRY_VERIFY(!mission);
    fixture.ChooseLimits(first);
    fixture.Archive().MissionAction()->trigger();
    QVERIFY(fixture.Archive().Mission() != nullptr);
    QVERIFY(shown() && shown()->Critical);
    QCOMPARE(shown()->Critical->Max, 9.5);
  }

  void TheNewItemsHaveAccessKeysShortcutsAndNames() {
    WindowFixture fixture;
    const ArchiveMenu& menu = fixture.Archive();
    const QList<QAction*> actions = fixture.ui.MnuFile->actions();
    QStringList texts;
    // The pause of sharing stays hidden unless the archive forwards the station's receptions.
    QVERIFY(!menu.PauseSharingAction()->isVisible());
    for (QAction* action : actions) {
      if (!action->isSeparator() && action != menu.PauseSharingAction()) texts.append(action->text());
    }
    QCOMPARE(texts, (QStringList{QStringLiteral("&Open"), QStringLiteral("&Follow Log"),
                                 QStringLiteral("Connect to &Receiver..."), QStringLiteral("&Disconnect"),
                                 QStringLiteral("Open &Archive..."), QStringLiteral("Connect to &Server..."),
                                 QStringLiteral("Add &to Archive"), QStringLiteral("Archive &Every Load"),
                                 QStringLiteral("Station &Name..."), QStringLiteral("&Mission..."),
                                 QStringLiteral("&Limits..."), QStringLiteral("&Clear Limits"),
                                 QStringLiteral("Alarm L&ist..."), QStringLiteral("E&xit")}));
    QCOMPARE(menu.OpenArchiveAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    QCOMPARE(menu.MissionAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    for (QAction* action : {menu.OpenArchiveAction(), menu.ConnectToServerAction(), menu.AddAction(),
                            menu.EveryLoadAction(), menu.StationNameAction(), menu.MissionAction()}) {
      QVERIFY(!action->objectName().isEmpty());
      QVERIFY(!action->toolTip().isEmpty());
    }
    QVERIFY(menu.EveryLoadAction()->isCheckable());
    for (QWidget* control : fixture.Archive().Progress()->findChildren<QWidget*>())
      QVERIFY2(!control->accessibleName().isEmpty(), control->metaObject()->className());
  }
};

}  // namespace teska::ui::mission::test

QTEST_MAIN(teska::ui::mission::test::ArchiveMenuTest)
#include "tst_archive_menu.moc"
