// SPDX-License-Identifier: GPL-3.0-or-later
// File/Open's own dialog, answered as an operator answers it: the filters it offers, and the
// log it opens.
#include <QFileDialog>
#include <QLineEdit>
#include <QtTest>

#include "window_fixture.h"

using namespace teska::ui;
using teska::ui::test::FrameText;

namespace {

struct Offered {
  QStringList Filters;
  QString Selected;
};

// Reads the next file dialog's filters, then types name into it and presses Enter (an empty
// name cancels the dialog).
void AnswerOpenDialog(Offered& offered, const QString& name) {
  QTimer::singleShot(0, [&offered, name] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    offered = {dialog->nameFilters(), dialog->selectedNameFilter()};
    auto* box = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name.isEmpty() || !box) {
      dialog->reject();
      return;
    }
    box->setText(name);
    QTest::keyClick(box, Qt::Key_Return);
  });
}

}  // namespace

class OpenDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  // Mended: the text files' description closes its parenthesis; it stays first, all files second.
  void theOpenDialogOffersTextFilesFirstAndAllFilesSecond_data() {
    QTest::addColumn<QString>("chosen");
    QTest::newRow("cancelled") << QString();
    QTest::newRow("a log chosen") << QStringLiteral("pass.txt");
  }

  void theOpenDialogOffersTextFilesFirstAndAllFilesSecond() {
    QFETCH(QString, chosen);
    QTemporaryDir dir;
    QFile log(dir.filePath(QStringLiteral("pass.txt")));
    QVERIFY(log.open(QIODevice::WriteOnly));
    log.write(QByteArray::fromStdString(FrameText(3, 1)));
    log.close();
    QStringList errors;
    WindowHooks hooks;  // the window's own open dialog
    hooks.ShowError = [&errors](const QString& title, const QString& text) { errors << title + "|" + text; };
    hooks.EndProgram = [] {};
    MainWindow w(ProgramFolder{dir.path(), true}, test::FullStop, hooks);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Offered offered;
    AnswerOpenDialog(offered, chosen.isEmpty() ? QString() : dir.filePath(chosen));
    test::Find<QAction>(w, QStringLiteral("MenuFileOpen"))->trigger();
    QCOMPARE(offered.Filters,
             (QStringList{QStringLiteral("Log Files, Text Files (*.txt)"), QStringLiteral("All Files (*)")}));
    QCOMPARE(offered.Selected, offered.Filters.value(0));
    for (const QString& filter : offered.Filters)
      QCOMPARE(filter.count(QLatin1Char('(')), filter.count(QLatin1Char(')')));
    QVERIFY(errors.isEmpty());
    QCOMPARE(test::Find<QLabel>(w, QStringLiteral("Label4"))->text(),
             chosen.isEmpty() ? QString() : QStringLiteral("SYST: 3   |   MEMS: 1"));
  }
};

QTEST_MAIN(OpenDialogTest)
#include "tst_open_dialog.moc"
