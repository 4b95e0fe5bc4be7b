// SPDX-License-Identifier: GPL-3.0-or-later
// The program's file dialogs: what they give back, and that listing a folder never costs this
// process its locks on an archive it holds open there.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <functional>

#include "../mission/mission_fixture.h"
#include "ui/dialogs/file_dialogs.h"

namespace teska::ui::test {
namespace {

using mission::test::LockedByThisProcess;
using mission::test::MissionFixture;

// Answers the next file dialog once its list shows every file named, with the type of each
// told (which is when a dialog that looks into files has done so).
void AnswerWhenListed(const QStringList& files, std::function<void(QFileDialog&)> answer) {
  QTimer::singleShot(0, [files, answer] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    auto* model = dialog->findChild<QFileSystemModel*>();
    const bool listed = model && QTest::qWaitFor([&] {
                          return std::all_of(files.begin(), files.end(), [&](const QString& file) {
                            const QModelIndex index = model->index(file);
                            return index.isValid() && !model->type(index).isEmpty();
                          });
                        });
    if (!listed) qWarning("the dialog did not list %s", qPrintable(files.join(", ")));
    answer(*dialog);
  });
}

// Types a name into the dialog's name box (none: keeps what it shows) and presses Enter, as
// an operator does.
void TypeName(QFileDialog& dialog, const QString& name) {
  auto* box = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!box) {
    dialog.reject();
    return;
  }
  // Set whole: typed key by key, the name box's completer would offer names as it goes.
  if (!name.isEmpty()) box->setText(name);
  QTest::keyClick(box, Qt::Key_Return);
}

class FileDialogs : public QObject {
  Q_OBJECT

 private slots:
  void listingTheArchivesFolderKeepsItsLocks_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QString>("filter");
    QTest::newRow("open, text files") << false << QStringLiteral("Text Files (*.txt);;All Files (*)");
    QTest::newRow("open, all files") << false << QStringLiteral("All Files (*)");
    QTest::newRow("save, archives") << true << QStringLiteral("Mission archives (*.teska);;All files (*)");
    QTest::newRow("save, all files") << true << QStringLiteral("All files (*)");
  }

  void listingTheArchivesFolderKeepsItsLocks() {
    QFETCH(bool, save);
    QFETCH(QString, filter);
    MissionFixture archive;  // holds the archive open, as the window does
    const QString shared = archive.archiveName + QStringLiteral("-shm");
    QVERIFY(QFileInfo::exists(shared));
    QVERIFY(LockedByThisProcess(shared));

    bool lockedWhileShown = false;
    AnswerWhenListed({archive.archiveName, archive.archiveName + QStringLiteral("-wal"), shared},
                     [&](QFileDialog& dialog) {
                       lockedWhileShown = LockedByThisProcess(shared);
                       dialog.reject();
                     });
    const QString folder = archive.dir.path() + QLatin1Char('/');
    const QString chosen = save ? ChooseFileToSave(nullptr, QStringLiteral("Save"), folder, filter)
                                : ChooseFileToOpen(nullptr, QStringLiteral("Open"), folder, filter);
    QVERIFY(chosen.isEmpty());
    QVERIFY(lockedWhileShown);
    QVERIFY(LockedByThisProcess(shared));
  }

  void openGivesTheChosenFileAndFilter() {
    MissionFixture archive;
    const QString filters = QStringLiteral("Text Files (*.txt);;All Files (*)");
    QString filter = QStringLiteral("All Files (*)");
    AnswerWhenListed({archive.Path(QStringLiteral("pass1.txt"))},
                     [](QFileDialog& dialog) { TypeName(dialog, QStringLiteral("pass1.txt")); });
    QCOMPARE(ChooseFileToOpen(nullptr, QStringLiteral("Open"), archive.dir.path(), filters, &filter),
             archive.Path(QStringLiteral("pass1.txt")));
    QCOMPARE(filter, QStringLiteral("All Files (*)"));
  }

  void saveGivesTheSuggestedOrTypedPath_data() {
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expected");
    QTest::newRow("suggested name kept") << "chart.png"
                                         << ""
                                         << "chart.png";
    QTest::newRow("another name typed") << "chart.png"
                                        << "trend.svg"
                                        << "trend.svg";
    QTest::newRow("an archive there, no question asked") << "new.teska"
                                                         << "mission.teska"
                                                         << "mission.teska";
  }

  void saveGivesTheSuggestedOrTypedPath() {
    QFETCH(QString, suggested);
    QFETCH(QString, typed);
    QFETCH(QString, expected);
    MissionFixture archive;
    AnswerWhenListed({archive.archiveName}, [typed](QFileDialog& dialog) { TypeName(dialog, typed); });
    QCOMPARE(ChooseFileToSave(nullptr, QStringLiteral("Save"), archive.Path(suggested),
                              QStringLiteral("All files (*)"), QFileDialog::DontConfirmOverwrite),
             archive.Path(expected));
  }

  // The archive's dialog opens an archive that exists or names a new one, under an "Open"
  // button, asking nothing of a file that is there.
  void anArchiveIsOpenedOrCreatedUnderOneOpenButton_data() {
    QTest::addColumn<QString>("typed");
    QTest::newRow("an archive there") << "mission.teska";
    QTest::newRow("a new name") << "new.teska";
  }

  void anArchiveIsOpenedOrCreatedUnderOneOpenButton() {
    QFETCH(QString, typed);
    MissionFixture archive;
    QStringList captions;
    AnswerWhenListed({archive.archiveName}, [&](QFileDialog& dialog) {
      auto* buttons = dialog.findChild<QDialogButtonBox*>();
      if (buttons) {
        for (QAbstractButton* button : buttons->buttons()) {
          if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) captions.append(button->text());
        }
      }
      TypeName(dialog, typed);
    });
    QCOMPARE(ChooseFileToOpenOrCreate(nullptr, QStringLiteral("Open Archive"), archive.dir.path() + "/",
                                      QStringLiteral("Mission archives (*.teska);;All files (*)")),
             archive.Path(typed));
    QCOMPARE(captions, QStringList{QStringLiteral("&Open")});
    QVERIFY(!QFileInfo::exists(archive.Path(QStringLiteral("new.teska"))));
  }
};

}  // namespace
}  // namespace teska::ui::test

QTEST_MAIN(teska::ui::test::FileDialogs)
#include "tst_file_dialogs.moc"
