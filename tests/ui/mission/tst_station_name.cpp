// SPDX-License-Identifier: GPL-3.0-or-later
// The station name, a setting of this machine in the main window: File/Station Name... and its
// small dialog, the host name until a name is set, the name remembered for the next run and
// used by every archive, refused as the archive's rule refuses it, and told where adds are; and
// the offer, once a name is set, to refile what the archive open holds under the host name.
#include <QClipboard>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QPushButton>
#include <QTest>

#include "../window_fixture.h"
#include "archive/frame_reading.h"
#include "archive/open_archive.h"
#include "archive/station_rename.h"
#include "ui/mission/archive_link.h"
#include "ui/mission/station_dialog.h"

namespace teska::ui::mission::test {
namespace {

using teska::ui::test::FrameText;
using teska::ui::test::FullStop;
using teska::ui::test::WindowFixture;

// The station each log of the archive was filed under, in the order they came.
QStringList StationsOf(const QString& archive) {
  const auto store = archive::OpenArchiveStore(archive.toStdString(), archive::OpenMode::Read, {});
  QStringList stations;
  for (const archive::LogSummary& log : store->Logs()) stations << QString::fromStdString(log.Log.Station);
  return stations;
}

// File/Station Name...: the dialog it opens.
StationDialog* OpenDialog(const WindowFixture& f) {
  f.Archive().StationNameAction()->trigger();
  for (auto* dialog : f.window->findChildren<StationDialog*>(QStringLiteral("StationDialog"))) {
    if (dialog->isVisible()) return dialog;
  }
  return nullptr;
}

QLineEdit* Entry(const QDialog& dialog) {
  return teska::testing::Find<QLineEdit>(dialog, QStringLiteral("StationName"));
}

QPushButton* Button(const QDialog& dialog, QDialogButtonBox::StandardButton which) {
  return teska::testing::Find<QDialogButtonBox>(dialog, QStringLiteral("StationNameButtons"))->button(which);
}

// The entry's text replaced by text as the operator pastes it, control characters and all.
void PasteOver(QLineEdit& entry, const QString& text) {
  QGuiApplication::clipboard()->setText(text);
  entry.setFocus();
  QTest::keyClick(&entry, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&entry, Qt::Key_V, Qt::ControlModifier);
}

// A name typed over what the dialog offers, and Set clicked: the dialog is gone after.
void SetThroughTheDialog(const WindowFixture& f, const QString& name) {
  StationDialog* dialog = OpenDialog(f);
  QVERIFY(dialog != nullptr);
  QTest::keyClick(Entry(*dialog), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(Entry(*dialog), name);
  QTest::mouseClick(Button(*dialog, QDialogButtonBox::Ok), Qt::LeftButton);
  QTRY_VERIFY(!dialog->isVisible());
}

// The current load's log added to the archive named, opened first.
void AddTo(WindowFixture& f, const QString& archive) {
  f.OpenArchive(archive);
  f.Archive().AddAction()->trigger();
  f.Archive().Link().WaitForAdds();
  QCoreApplication::processEvents();
}

}  // namespace

class StationNameTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  void theHostNameIsTheStationUntilANameIsSet() {
    WindowFixture f;
    f.window->show();
    QVERIFY(f.Archive().StationNameAction()->toolTip().endsWith(QStringLiteral("now ") + ThisStation()));
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("pass.txt"), FrameText(3, 1)));
    const QString archive = f.Path(QStringLiteral("mission.teska"));
    AddTo(f, archive);
    QCOMPARE(StationsOf(archive), QStringList{ThisStation()});
    QVERIFY2(
        f.Status().endsWith(QStringLiteral("pass.txt: 4 frames, 4 new, into mission.teska for station %1")
                                .arg(ThisStation())),
        qPrintable(f.Status()));
    StationDialog* dialog = OpenDialog(f);
    QVERIFY(dialog != nullptr);
    QCOMPARE(Entry(*dialog)->text(), ThisStation());
    QVERIFY(!Entry(*dialog)->accessibleName().isEmpty());
    QTest::mouseClick(Button(*dialog, QDialogButtonBox::Cancel), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(f.rememberedStation, QString());
  }

  // One name for the machine: every archive files under it, this run and the next.
  void aNameSetInTheDialogIsRememberedAndFilesEveryArchivesAdds() {
    WindowFixture f;
    f.window->show();
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("pass.txt"), FrameText(3, 1)));
    SetThroughTheDialog(f, QStringLiteral("  Vorlan ground 2 "));
    QCOMPARE(f.rememberedStation, QStringLiteral("Vorlan ground 2"));
    QVERIFY2(
        f.Status().endsWith(QStringLiteral("Adds are filed under station Vorlan ground 2, in every archive")),
        qPrintable(f.Status()));
    QVERIFY(f.Archive().StationNameAction()->toolTip().endsWith(QStringLiteral("now Vorlan ground 2")));
    const QString first = f.Path(QStringLiteral("first.teska"));
    const QString second = f.Path(QStringLiteral("second.teska"));
    AddTo(f, first);
    QVERIFY2(f.Status().endsWith(QStringLiteral("into first.teska for station Vorlan ground 2")),
             qPrintable(f.Status()));
    AddTo(f, second);
    QCOMPARE(StationsOf(first), QStringList{QStringLiteral("Vorlan ground 2")});
    QCOMPARE(StationsOf(second), QStringList{QStringLiteral("Vorlan ground 2")});

    WindowFixture next(FullStop, {}, f.rememberedStation);
    next.window->show();
    next.OpenThroughMenu(next.WriteFile(QStringLiteral("later.txt"), FrameText(2, 0)));
    AddTo(next, first);
    QCOMPARE(StationsOf(first),
             (QStringList{QStringLiteral("Vorlan ground 2"), QStringLiteral("Vorlan ground 2")}));
    StationDialog* dialog = OpenDialog(next);
    QVERIFY(dialog != nullptr);
    QCOMPARE(Entry(*dialog)->text(), QStringLiteral("Vorlan ground 2"));
    // The host name is one click away.
    QTest::mouseClick(teska::testing::Find<QPushButton>(*dialog, QStringLiteral("StationHostName")),
                      Qt::LeftButton);
    QCOMPARE(Entry(*dialog)->text(), ThisStation());
    QTest::mouseClick(Button(*dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    QTRY_VERIFY(!dialog->isVisible());
    QCOMPARE(next.rememberedStation, ThisStation());
  }

  void aNameTheRuleRefusesKeepsTheDialogOpenWithTheReason_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    const QString blank = QStringLiteral("The station name cannot be empty or blank");
    const QString control = QStringLiteral("The station name cannot hold a control character");
    QTest::newRow("empty") << QString() << blank;
    QTest::newRow("spaces") << QStringLiteral("   ") << blank;
    QTest::newRow("no-break spaces") << QStringLiteral("\u00A0\u3000") << blank;
    QTest::newRow("tab") << QStringLiteral("vorlan\t2") << control;
    QTest::newRow("tab at the end") << QStringLiteral("vorlan\t") << control;
    QTest::newRow("terminal escape") << QStringLiteral("\x1B[31mvorlan") << control;
    QTest::newRow("delete") << QStringLiteral("vor\x7Flan") << control;
    QTest::newRow("next line of C1") << QStringLiteral("vorlan\u0085") << control;
  }

  void aNameTheRuleRefusesKeepsTheDialogOpenWithTheReason() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    StationDialog* dialog = OpenDialog(f);
    QVERIFY(dialog != nullptr);
    QLineEdit* entry = Entry(*dialog);
    if (name.isEmpty()) {
      QTest::keyClick(entry, Qt::Key_A, Qt::ControlModifier);
      QTest::keyClick(entry, Qt::Key_Delete);
    } else {
      PasteOver(*entry, name);
    }
    QCOMPARE(entry->text(), name);
    QTest::mouseClick(Button(*dialog, QDialogButtonBox::Ok), Qt::LeftButton);
    QVERIFY(dialog->isVisible());
    auto* problem = teska::testing::Find<QLabel>(*dialog, QStringLiteral("StationNameProblem"));
    QVERIFY(problem->isVisible());
    QCOMPARE(problem->text(), reason);
    QCOMPARE(f.rememberedStation, QString());
    QCOMPARE(f.Archive().Link().Station(), ThisStation());
    // Typing again takes the stale reason away.
    QTest::keyClick(entry, Qt::Key_X);
    QVERIFY(!problem->isVisible());
  }

  // A settings file edited by hand cannot bring in a name the dialog would refuse.
  void aRememberedNameTheRuleRefusesIsPassedOverForTheHostName() {
    WindowFixture f(FullStop, {}, QStringLiteral("vorlan\x1B[2J"));
    QCOMPARE(f.Archive().Link().Station(), ThisStation());
    WindowFixture fine(FullStop, {}, QStringLiteral("vorlan-2"));
    QCOMPARE(fine.Archive().Link().Station(), QStringLiteral("vorlan-2"));
  }

  // An add asked for keeps the name it was asked under, whatever is set while it waits.
  void anAddWaitingKeepsTheStationItWasAskedUnder() {
    WindowFixture f;
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("a.txt"), FrameText(2100, 0)));
    const QString archive = f.Path(QStringLiteral("mission.teska"));
    f.OpenArchive(archive);
    f.Archive().AddAction()->trigger();
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("b.txt"), FrameText(1, 1)));
    f.Archive().AddAction()->trigger();
    SetThroughTheDialog(f, QStringLiteral("vorlan-2"));
    // Offered for the adds under the host name, and declined: they keep it.
    QCOMPARE(f.questions.size(), 1);
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("c.txt"), FrameText(2, 2)));
    f.Archive().AddAction()->trigger();
    f.Archive().Link().WaitForAdds();
    QCOMPARE(StationsOf(archive), (QStringList{ThisStation(), ThisStation(), QStringLiteral("vorlan-2")}));
  }

  // The same log added under the name before and under the host name after: one reception
  // of each frame, in one log, once refiled.
  void yesRefilesTheHostNamesReceptionsInTheArchiveOpenAndSaysWhatItDid() {
    WindowFixture f;
    f.window->show();
    const QString pass = f.WriteFile(QStringLiteral("pass.txt"), FrameText(3, 1));
    const QString archive = f.Path(QStringLiteral("mission.teska"));
    {
      const auto store = archive::OpenArchiveStore(archive.toStdString(), archive::OpenMode::Create);
      archive::ImportOptions options;
      options.Station = "vorlan-2";
      QVERIFY(archive::ImportLog(*store, pass.toStdString(), options).Result);
    }
    f.OpenThroughMenu(pass);
    AddTo(f, archive);
    QCOMPARE(StationsOf(archive), (QStringList{QStringLiteral("vorlan-2"), ThisStation()}));
    f.nextAnswer = true;
    SetThroughTheDialog(f, QStringLiteral("vorlan-2"));
    QCOMPARE(f.questions.size(), 1);
    QVERIFY2(
        f.questions[0].startsWith(
            QStringLiteral("Refile Receptions|mission.teska holds receptions this machine filed under its "
                           "host name, %1.\n\nRefile them as station vorlan-2? ")
                .arg(ThisStation())),
        qPrintable(f.questions[0]));
    QVERIFY2(f.Status().endsWith(
                 QStringLiteral("Station %1 refiled as vorlan-2 in mission.teska: 4 receptions (4 merged "
                                "with those of vorlan-2), 1 log (1 merged); adds are filed under vorlan-2")
                     .arg(ThisStation())),
             qPrintable(f.Status()));
    QCOMPARE(StationsOf(archive), QStringList{QStringLiteral("vorlan-2")});
    const auto store = archive::OpenArchiveStore(archive.toStdString(), archive::OpenMode::Read, {});
    QCOMPARE(archive::CheckArchive(*store).Receptions, std::uint64_t{4});
    QVERIFY(!archive::HoldsStation(*store, ThisStation().toStdString()));
  }

  void noLeavesThemUnderTheHostName() {
    WindowFixture f;
    f.window->show();
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("pass.txt"), FrameText(3, 1)));
    const QString archive = f.Path(QStringLiteral("mission.teska"));
    AddTo(f, archive);
    SetThroughTheDialog(f, QStringLiteral("vorlan-2"));
    QCOMPARE(f.questions.size(), 1);
    QVERIFY2(f.Status().endsWith(QStringLiteral("Adds are filed under station vorlan-2, in every archive")),
             qPrintable(f.Status()));
    QCOMPARE(StationsOf(archive), QStringList{ThisStation()});
  }

  // Asked only where there is something to refile: an archive open that holds the host name's
  // receptions, and a name that is not the host name.
  void nothingIsAskedWithoutReceptionsUnderTheHostName() {
    WindowFixture f;
    f.window->show();
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("pass.txt"), FrameText(3, 1)));
    SetThroughTheDialog(f, QStringLiteral("vorlan-2"));
    f.OpenArchive(f.Path(QStringLiteral("mission.teska")));
    SetThroughTheDialog(f, QStringLiteral("vorlan-3"));
    f.Archive().AddAction()->trigger();
    f.Archive().Link().WaitForAdds();
    QCoreApplication::processEvents();
    SetThroughTheDialog(f, ThisStation());
    QCOMPARE(f.questions, QStringList());
    QVERIFY2(f.Status().endsWith(
                 QStringLiteral("Adds are filed under station %1, in every archive").arg(ThisStation())),
             qPrintable(f.Status()));
  }

  // A yes refiles the adds asked for under the host name too, once they are in.
  void yesWaitsForTheAddsAskedUnderTheHostName() {
    WindowFixture f;
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("long.txt"), FrameText(2100, 0)));
    const QString archive = f.Path(QStringLiteral("mission.teska"));
    f.OpenArchive(archive);
    f.Archive().AddAction()->trigger();
    // Waiting behind the first.
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("short.txt"), FrameText(0, 2)));
    f.Archive().AddAction()->trigger();
    f.nextAnswer = true;
    SetThroughTheDialog(f, QStringLiteral("vorlan-2"));
    QCOMPARE(f.questions.size(), 1);
    QVERIFY2(
        f.Status().endsWith(QStringLiteral(": 2102 receptions (0 merged with those of vorlan-2), 2 logs (0 "
                                           "merged); adds are filed under vorlan-2")),
        qPrintable(f.Status()));
    QCOMPARE(StationsOf(archive), (QStringList{QStringLiteral("vorlan-2"), QStringLiteral("vorlan-2")}));
  }
};

}  // namespace teska::ui::mission::test

QTEST_MAIN(teska::ui::mission::test::StationNameTest)
#include "tst_station_name.moc"
