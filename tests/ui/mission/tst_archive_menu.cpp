// SPDX-License-Identifier: GPL-3.0-or-later
// The main window's archive items on real archive files: opening, creating and remembering
// an archive; adding a load (the whole log), every load and every followed update; pasted
// text never added; a failing archive told while the load stays whole; the progress of a
// long add and its Cancel; the mission window gaining a new load; and the items' names.
#include <QDir>
#include <QFile>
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

using teska::ui::test::FormControls;
using teska::ui::test::FrameText;
using teska::ui::test::FullStop;

// Frames of a kind the archive holds.
std::uint64_t ArchivedFrames(const QString& archive, FrameKind kind) {
  const auto store = archive::OpenArchiveStore(archive.toStdString(), archive::OpenMode::Read, {});
  const archive::CheckReport report = store->Check();
  return kind == FrameKind::Syst ? report.SystFrames : report.MemsFrames;
}

struct MenuFixture {
  explicit MenuFixture(QString rememberedArchive = {}) : remembered(std::move(rememberedArchive)) {
    WindowHooks hooks;
    hooks.ChooseLogFile = [this] { return nextLog; };
    hooks.ShowError = [this](const QString& title, const QString& text) {
      errors.append(title + "|" + text);
    };
    hooks.EndProgram = [] {};
    hooks.Archive.ChooseArchive = [this](const QString&) {
      ++archiveRequests;
      return nextArchive;
    };
    hooks.Archive.ChooseServer = [this](const QString& last) {
      serverRequests.append(last);
      return nextServer;
    };
    hooks.Archive.RememberedArchive = [this] { return remembered; };
    hooks.Archive.RememberArchive = [this](const QString& name) { remembered = name; };
    window = std::make_unique<MainWindow>(ProgramFolder{dir.path(), true}, FullStop, hooks);
    ui = std::make_unique<FormControls>(*window);
  }

  QString Path(const QString& name) const { return QDir(dir.path()).filePath(name); }
  QString WriteLog(const QString& name, const std::string& text) const {
    QFile file(Path(name));
    if (!file.open(QIODevice::WriteOnly)) return {};
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.fileName();
  }
  void Open(const QString& log) {
    nextLog = log;
    ui->MenuFileOpen->trigger();
  }
  void OpenArchive(const QString& name) {
    nextArchive = name;
    Menu().OpenArchiveAction()->trigger();
  }
  ArchiveMenu& Menu() const { return window->Archive(); }
  // The whole status line: an elided text keeps it as its tooltip.
  QString Status() const { return ui->Text7->toolTip().isEmpty() ? ui->Text7->text() : ui->Text7->toolTip(); }

  QTemporaryDir dir;
  QString remembered;
  QString nextLog;
  QString nextArchive;
  int archiveRequests = 0;
  QString nextServer;
  QStringList serverRequests;  // the address each request offered
  QStringList errors;
  std::unique_ptr<MainWindow> window;
  // The window's controls under their form names.
  std::unique_ptr<FormControls> ui;
};

}  // namespace

class ArchiveMenuTest : public QObject {
  Q_OBJECT

 private slots:
  // A new name creates the archive; it is remembered, and opened at the next start
  // without a word in the status line.
  void OpenArchiveCreatesAnArchiveAndRemembersIt() {
    MenuFixture first;
    QVERIFY(!first.Menu().Link().IsOpen());
    const QString archive = first.Path(QStringLiteral("mission.teska"));
    first.OpenArchive(archive);
    QVERIFY(first.Menu().Link().IsOpen());
    QVERIFY(QFile::exists(archive));
    QCOMPARE(first.remembered, archive);
    QCOMPARE(first.Status(), QStringLiteral("Archive mission.teska open"));

    MenuFixture next(archive);
    QVERIFY(next.Menu().Link().IsOpen());
    QCOMPARE(next.Menu().Link().Name(), archive);
    QCOMPARE(next.Status(), QString());
    next.Menu().MissionAction()->trigger();
    QCOMPARE(next.archiveRequests, 0);
    QVERIFY(next.Menu().Mission() != nullptr);
    QCOMPARE(next.Menu().Mission()->windowTitle(), QStringLiteral("Mission: mission.teska"));
  }

  // A file that is no archive is refused, and the archive open before stays open.
  void AnArchiveThatCannotBeOpenedIsTold() {
    MenuFixture fixture;
    const QString text = fixture.WriteLog(QStringLiteral("notes.txt"), "not an archive\n");
    fixture.OpenArchive(text);
    QVERIFY(!fixture.Menu().Link().IsOpen());
    QVERIFY2(fixture.Status().startsWith(QStringLiteral("Cannot open the archive: ")) &&
                 fixture.Status().contains(QStringLiteral("not a TESKA-5 mission archive")),
             qPrintable(fixture.Status()));
    QCOMPARE(fixture.remembered, QString());

    MenuFixture atStart(text);
    QVERIFY2(atStart.Status().contains(QStringLiteral("The archive of the last run cannot be opened")),
             qPrintable(atStart.Status()));
    // An archive gone since the last run is told at start, not made anew and empty.
    const QString gone = fixture.Path(QStringLiteral("gone.teska"));
    MenuFixture afterItWent(gone);
    QVERIFY(!afterItWent.Menu().Link().IsOpen());
    QVERIFY(!QFile::exists(gone));
    QVERIFY2(afterItWent.Status().contains(QStringLiteral("The archive of the last run cannot be opened")),
             qPrintable(afterItWent.Status()));
  }

  // Refused before any connection is made (nothing listens on port 1): the password is
  // neither used, shown nor remembered, and the archive open before stays open.
  void AnAddressHoldingAPasswordIsRefusedUnusedAndNeverShown() {
    MenuFixture fixture;
    const QString archive = fixture.Path(QStringLiteral("mission.teska"));
    fixture.OpenArchive(archive);
    for (const QString& address :
         {QStringLiteral("postgresql://station:horse%20battery@127.0.0.1:1/mission"),
          QStringLiteral("postgresql://station@127.0.0.1:1/mission?password=horse")}) {
      fixture.nextServer = address;
      fixture.Menu().ConnectToServerAction()->trigger();
      const QString status = fixture.Status();
      QVERIFY2(status.startsWith(QStringLiteral("Cannot open the archive: postgresql://station")) &&
                   status.contains(QStringLiteral("a password does not belong")) &&
                   status.contains(QStringLiteral("~/.pgpass")),
               qPrintable(status));
      QVERIFY2(!status.contains(QStringLiteral("horse")), qPrintable(status));
      QCOMPARE(fixture.remembered, archive);
      QCOMPARE(fixture.Menu().Link().Name(), archive);
    }
    // A file archive is not offered as an address to connect to.
    QCOMPARE(fixture.serverRequests.front(), QString());
  }

  void AnAddressOfNoServerIsTold() {
    MenuFixture fixture;
    fixture.nextServer = fixture.Path(QStringLiteral("mission.teska"));
    fixture.Menu().ConnectToServerAction()->trigger();
    QVERIFY(!fixture.Menu().Link().IsOpen());
    QVERIFY(!QFile::exists(fixture.nextServer));
    QVERIFY2(fixture.Status().contains(QStringLiteral("begins with postgresql://")),
             qPrintable(fixture.Status()));
    const QString before = fixture.Status();
    fixture.nextServer.clear();  // cancelled: nothing more said
    fixture.Menu().ConnectToServerAction()->trigger();
    QCOMPARE(fixture.Status(), before);
    QVERIFY(!fixture.Menu().Link().IsOpen());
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
    MenuFixture fixture;
    const QString archive = fixture.Path(QStringLiteral("mission.teska"));
    fixture.Open(fixture.WriteLog(QStringLiteral("pass.txt"), FrameText(3, 2)));
    fixture.OpenArchive(archive);
    fixture.Menu().AddAction()->trigger();
    fixture.Menu().Link().WaitForAdds();
    QVERIFY(QDir(fixture.dir.path()).mkdir(QStringLiteral("logs")));
    QVERIFY(QFile::link(archive, fixture.Path(QStringLiteral("link.txt"))));
    const QString shared = archive + QStringLiteral("-shm");
    QVERIFY(LockedByThisProcess(shared));
    const QString statusBefore = fixture.Status();
    const QString countsBefore = fixture.ui->Label4->text();

    fixture.Open(fixture.Path(name));
    QCOMPARE(fixture.errors,
             QStringList{QStringLiteral("Cannot read the log|%1 is a file of the open mission "
                                        "archive, not a receiver's log")
                             .arg(fixture.Path(name))});
    QCOMPARE(fixture.Status(), statusBefore);
    QCOMPARE(fixture.ui->Label4->text(), countsBefore);
    QVERIFY(LockedByThisProcess(shared));
  }

  // The whole log goes in, not only the 2000 frames of a table.
  void AddToArchiveAddsTheWholeLogOfTheLoad() {
    MenuFixture fixture;
    const QString archive = fixture.Path(QStringLiteral("mission.teska"));
    QVERIFY(!fixture.Menu().AddAction()->isEnabled());
    fixture.Open(fixture.WriteLog(QStringLiteral("pass.txt"), FrameText(2100, 3)));
    QVERIFY(fixture.Menu().AddAction()->isEnabled());
    fixture.nextArchive = archive;
    fixture.Menu().AddAction()->trigger();  // no archive yet: it is asked for first
    QCOMPARE(fixture.archiveRequests, 1);
    fixture.Menu().Link().WaitForAdds();
    QCOMPARE(ArchivedFrames(archive, FrameKind::Syst), 2100u);
    QCOMPARE(ArchivedFrames(archive, FrameKind::Mems), 3u);
    QVERIFY2(
        fixture.Status().endsWith(QStringLiteral("|  pass.txt: 2103 frames, 2103 new, into mission.teska")),
        qPrintable(fixture.Status()));
    // Again: nothing new.
    fixture.Menu().AddAction()->trigger();
    fixture.Menu().Link().WaitForAdds();
    QVERIFY2(fixture.Status().endsWith(QStringLiteral("pass.txt: already in mission.teska")),
             qPrintable(fixture.Status()));
  }

  // While on, every File/Open and every followed update is added; pasted text never.
  void ArchiveEveryLoadAddsOpenedLogsAndFollowedUpdatesButNeverPastedText() {
    MenuFixture fixture;
    const QString archive = fixture.Path(QStringLiteral("mission.teska"));
    QVERIFY(!fixture.Menu().EveryLoadAction()->isChecked());
    fixture.nextArchive = archive;
    fixture.Menu().EveryLoadAction()->setChecked(true);  // asks for an archive
    QVERIFY(fixture.Menu().EveryLoadAction()->isChecked());
    const QString log = fixture.WriteLog(QStringLiteral("pass.txt"), FrameText(10, 4));
    fixture.Open(log);
    fixture.Menu().Link().WaitForAdds();
    QCOMPARE(ArchivedFrames(archive, FrameKind::Syst), 10u);

    fixture.ui->MenuFileFollow->setChecked(true);
    {
      QFile file(log);
      QVERIFY(file.open(QIODevice::Append));
      for (int i = 11; i <= 15; ++i)
        file.write(QByteArray::fromStdString(teska::ui::test::SystLine(i) + "\r\n"));
    }
    QTRY_VERIFY_WITH_TIMEOUT(fixture.window->State().SystCount() == 15, 20000);
    fixture.Menu().Link().WaitForAdds();
    QTRY_COMPARE_WITH_TIMEOUT(ArchivedFrames(archive, FrameKind::Syst), 15u, 20000);

    // Pasted text has no log to add: nothing goes in, and Add to Archive cannot be chosen.
    fixture.ui->Text3->setPlainText(QString::fromStdString(FrameText(40, 0)));
    QVERIFY(!fixture.Menu().Link().Adding());
    QVERIFY(!fixture.Menu().AddAction()->isEnabled());
    fixture.Menu().AddAction()->trigger();
    fixture.Menu().Link().WaitForAdds();
    QCOMPARE(ArchivedFrames(archive, FrameKind::Syst), 15u);
    QCOMPARE(fixture.Status(), QStringLiteral("Pasted text; files in %1").arg(fixture.dir.path()));
  }

  // An archive gone from under the program fails the add, not the load.
  void AFailingArchiveLeavesTheLoadWhole() {
    MenuFixture fixture;
    const QString archive = fixture.Path(QStringLiteral("mission.teska"));
    fixture.OpenArchive(archive);
    fixture.Menu().EveryLoadAction()->setChecked(true);
    QVERIFY(QFile::remove(archive));
    QVERIFY(QDir().mkdir(archive));
    fixture.Open(fixture.WriteLog(QStringLiteral("pass.txt"), FrameText(10, 4)));
    fixture.Menu().Link().WaitForAdds();
    QVERIFY2(fixture.Status().contains(QStringLiteral("pass.txt not added to mission.teska: ")),
             qPrintable(fixture.Status()));
    QCOMPARE(fixture.window->State().SystCount(), 10);
    QCOMPARE(fixture.window->State().MemsCount(), 4);
    QCOMPARE(fixture.ui->Text2->text(), QStringLiteral("SYST: #1 / 10"));
    QVERIFY(QFile::exists(fixture.Path(QStringLiteral("pass_syst.csv"))));
    QVERIFY(fixture.errors.isEmpty());
  }

  // A long add shows its progress over the status line; the window answers meanwhile; Cancel
  // leaves the archive as it was.
  void ALongAddShowsItsProgressAndCancelLeavesTheArchiveAsItWas() {
    MenuFixture fixture;
    const QString archive = fixture.Path(QStringLiteral("mission.teska"));
    fixture.OpenArchive(archive);
    fixture.Open(fixture.WriteLog(QStringLiteral("long.txt"), FrameText(120000, 0)));
    fixture.Menu().AddAction()->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(fixture.Menu().Progress()->isVisibleTo(fixture.window.get()), 10000);
    QVERIFY(fixture.Menu().Link().Adding());
    fixture.ui->HScroll1->SetPosition(7);
    QCOMPARE(fixture.ui->Text2->text(), QStringLiteral("SYST: #7 / 2000"));
    fixture.Menu().CancelButton()->click();
    fixture.Menu().Link().WaitForAdds();
    QVERIFY(!fixture.Menu().Progress()->isVisibleTo(fixture.window.get()));
    QVERIFY2(fixture.Status().endsWith(
                 QStringLiteral("long.txt: adding to mission.teska cancelled; the archive is as it was")),
             qPrintable(fixture.Status()));
    QCOMPARE(ArchivedFrames(archive, FrameKind::Syst), 0u);
  }

  // The mission window gains a load archived while it is open.
  void TheMissionWindowGainsANewLoad() {
    MenuFixture fixture;
    fixture.nextArchive = fixture.Path(QStringLiteral("mission.teska"));
    fixture.Menu().MissionAction()->trigger();
    MissionWindow* mission = fixture.Menu().Mission();
    QVERIFY(mission != nullptr);
    mission->Channels()->SetTicked(18, true);
    QVERIFY(mission->Plot()->Series().front().Frames->X.empty());
    fixture.Menu().EveryLoadAction()->setChecked(true);
    fixture.Open(fixture.WriteLog(QStringLiteral("pass.txt"), PassLog(0, 9, 0)));
    fixture.Menu().Link().WaitForAdds();
    QTRY_COMPARE(mission->Plot()->Series().front().Frames->X.size(), 10u);
    QTRY_COMPARE(mission->Logs().rowCount(), 1);
    // One mission window, brought to the front again.
    fixture.Menu().MissionAction()->trigger();
    QCOMPARE(fixture.Menu().Mission(), mission);
  }

  void TheNewItemsHaveAccessKeysShortcutsAndNames() {
    MenuFixture fixture;
    const ArchiveMenu& menu = fixture.Menu();
    const QList<QAction*> actions = fixture.ui->MnuFile->actions();
    QStringList texts;
    for (QAction* action : actions) {
      if (!action->isSeparator()) texts.append(action->text());
    }
    QCOMPARE(texts, (QStringList{QStringLiteral("&Open"), QStringLiteral("&Follow Log"),
                                 QStringLiteral("Open &Archive..."), QStringLiteral("Connect to &Server..."),
                                 QStringLiteral("Add &to Archive"), QStringLiteral("Archive &Every Load"),
                                 QStringLiteral("&Mission..."), QStringLiteral("E&xit")}));
    QCOMPARE(menu.OpenArchiveAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    QCOMPARE(menu.MissionAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    for (QAction* action : {menu.OpenArchiveAction(), menu.ConnectToServerAction(), menu.AddAction(),
                            menu.EveryLoadAction(), menu.MissionAction()}) {
      QVERIFY(!action->objectName().isEmpty());
      QVERIFY(!action->toolTip().isEmpty());
    }
    QVERIFY(menu.EveryLoadAction()->isCheckable());
    for (QWidget* control : fixture.Menu().Progress()->findChildren<QWidget*>())
      QVERIFY2(!control->accessibleName().isEmpty(), control->metaObject()->className());
  }
};

}  // namespace teska::ui::mission::test

QTEST_MAIN(teska::ui::mission::test::ArchiveMenuTest)
#include "tst_archive_menu.moc"
