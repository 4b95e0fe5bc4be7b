// SPDX-License-Identifier: GPL-3.0-or-later
// Where the focus is after a load: a log opened, dropped or named at start gives it to the
// frame scroll bar, so that the frame keys work at once; a paste keeps it in the paste box,
// and a followed log's update never moves it.
#include <QClipboard>
#include <QMimeData>
#include <QtTest>

#include "ui/following/followed_log.h"
#include "window_fixture.h"

using namespace teska::ui;
using teska::ui::test::FrameText;
using teska::ui::test::MemsLine;
using teska::ui::test::SystLine;
using teska::ui::test::WindowFixture;

namespace {

constexpr int Patience = 20000;  // ms a followed change may take to show on a busy machine

void ShowAndActivate(MainWindow& w) {
  w.show();
  w.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w));
}

// Drops a file onto the window's centre, as the drag manager delivers it.
bool DropFile(MainWindow& w, const QString& path) {
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(path)});
  const QPoint centre = w.rect().center();
  QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &enter);
  if (!enter.isAccepted()) return false;
  QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&w, &drop);
  return drop.isAccepted();
}

void Append(const QString& path, const std::string& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::Append));
  QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

}  // namespace

class FocusAfterLoadTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  void aLogOpenedGivesTheFrameKeysTheFocus_data() {
    QTest::addColumn<QString>("road");
    QTest::newRow("File/Open") << "open";
    QTest::newRow("a dropped file") << "drop";
    QTest::newRow("the start argument") << "start";
  }

  void aLogOpenedGivesTheFrameKeysTheFocus() {
    QFETCH(QString, road);
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), FrameText(15, 4));
    if (road == "start") {
      // As the program starts: the window is shown, the log opened, and only then is the window active.
      w.show();
      w.OpenLogPath(log);
      w.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&w));
    } else {
      ShowAndActivate(w);
      QCOMPARE(QApplication::focusWidget(), ui.Text3);  // where the focus is at start
      if (road == "open") {
        f.OpenThroughMenu(log);
      } else {
        QVERIFY(DropFile(w, log));
      }
    }
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 15   |   MEMS: 4"));
    QCOMPARE(QApplication::focusWidget(), ui.HScroll1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #2 / 15"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #15 / 15"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #1 / 15"));
  }

  // Neither a cancelled dialog nor a log that cannot be read is a load: the focus stays.
  void anOpenThatLoadsNothingLeavesTheFocus_data() {
    QTest::addColumn<bool>("cancelled");
    QTest::newRow("cancelled") << true;
    QTest::newRow("a log that cannot be read") << false;
  }

  void anOpenThatLoadsNothingLeavesTheFocus() {
    QFETCH(bool, cancelled);
    WindowFixture f;
    ShowAndActivate(*f.window);
    f.ui.Option1[5]->setFocus();
    f.OpenThroughMenu(cancelled ? QString() : f.Path(QStringLiteral("missing.txt")));
    QCOMPARE(f.errors.size(), cancelled ? 0 : 1);
    QCOMPARE(QApplication::focusWidget(), f.ui.Option1[5]);
  }

  // Pasted text is edited where it is pasted: after a log was opened too.
  void aPasteKeepsTheFocusInThePasteBox() {
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    ShowAndActivate(*f.window);
    f.OpenThroughMenu(f.WriteFile(QStringLiteral("pass.txt"), FrameText(15, 4)));
    QCOMPARE(QApplication::focusWidget(), ui.HScroll1);
    QTest::mouseClick(ui.Text3->viewport(), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), ui.Text3);
    QTest::keyClick(ui.Text3, Qt::Key_A, Qt::ControlModifier);
    QGuiApplication::clipboard()->setText(QString::fromStdString(FrameText(6, 2)));
    QTest::keyClick(ui.Text3, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 6   |   MEMS: 2"));
    QCOMPARE(QApplication::focusWidget(), ui.Text3);
  }

  // New frames and a log read again from its start both leave the focus where the operator put it.
  void aFollowedUpdateNeverMovesTheFocus_data() {
    QTest::addColumn<bool>("replaced");
    QTest::newRow("frames appended") << false;
    QTest::newRow("the log replaced") << true;
  }

  void aFollowedUpdateNeverMovesTheFocus() {
    QFETCH(bool, replaced);
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    ShowAndActivate(w);
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), FrameText(5, 4));
    f.OpenThroughMenu(log);
    ui.MenuFileFollow->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(ui.Text7->text().startsWith(QStringLiteral("Following ")), Patience);
    for (QWidget* focus : std::initializer_list<QWidget*>{ui.Option1[22], ui.GoToFrame}) {
      focus->setFocus();
      const int systBefore = w.State().SystCount();
      if (replaced) {
        const QString next = f.WriteFile(QStringLiteral("next.txt"), FrameText(systBefore + 2, 1));
        QVERIFY(QFile::remove(log));
        QVERIFY(QFile::rename(next, log));
      } else {
        Append(log, SystLine(systBefore + 1) + "\r\n" + MemsLine(9) + "\r\n");
      }
      QTRY_VERIFY_WITH_TIMEOUT(w.State().SystCount() > systBefore, Patience);
      QCOMPARE(QApplication::focusWidget(), focus);
    }
  }
};

QTEST_MAIN(FocusAfterLoadTest)
#include "tst_focus_after_load.moc"
