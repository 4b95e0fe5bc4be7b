// SPDX-License-Identifier: GPL-3.0-or-later
// The window from the keyboard alone: focus never reaches channel 17, Tab leaves the
// paste box, frames step from anywhere but the paste box, the go-to-frame entry, and
// the menus' shortcuts and access keys.
#include <QtTest>

#include "window_fixture.h"

using namespace teska::ui;
using teska::ui::test::FrameText;
using teska::ui::test::WindowFixture;

namespace {

// A null focus widget never counts as channel 17. The arrow test checks for null on its own.
bool IsChannel17Control(const test::FormControls& ui, const QWidget* widget) {
  return widget != nullptr && (widget == ui.Option1[17] || widget == ui.Label1[17] ||
                               widget == ui.Text1[17] || widget == ui.Label2[17]);
}

// QApplication::focusWidget reports focus only for the active window, so every test waits for
// activation before checking focus or sending keys.
void ShowAndActivate(MainWindow& w) {
  w.show();
  w.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&w));
}

// Returns the widget for a data row's name, or nullptr for any other name. The paste box is not
// listed; the Ctrl+G test picks it itself.
QWidget* FocusTarget(const test::FormControls& ui, const QString& name) {
  if (name == "value box") return ui.Text1[5];
  if (name == "channel button") return ui.Option1[7];
  if (name == "scroll bar") return ui.HScroll1;
  if (name == "chart") return ui.MSChart1;
  if (name == "go-to entry") return ui.GoToFrame;
  if (name == "Clear") return ui.Command1;
  return nullptr;
}

}  // namespace

class KeyboardTest : public QObject {
  Q_OBJECT

 private slots:
  // Sets the C locale, so numbers the window formats compare the same as the literal texts below
  // on every machine.
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  // From every channel button, each arrow key moves to a channel the operator can see.
  void arrowKeysNeverReachChannel17() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    f.OpenThroughMenu(f.WriteFile("beacon.txt", FrameText(10, 4)));
    ShowAndActivate(w);
    for (int k = 0; k < teska::ChannelCount; ++k) {
      if (k == 17) continue;
      for (Qt::Key key : {Qt::Key_Right, Qt::Key_Left, Qt::Key_Down, Qt::Key_Up}) {
        // Focus is reset before every key, so each arrow is tried from the same channel button,
        // not from wherever the previous key left it.
        ui.Option1[k]->setFocus();
        QTest::keyClick(ui.Option1[k], key);
        QVERIFY2(!IsChannel17Control(ui, QApplication::focusWidget()), qPrintable(QString::number(k)));
        QVERIFY(QApplication::focusWidget() != nullptr);
        QVERIFY(w.SelectedChannel() != 17);
        // The frame's title must never show channel 17's label, as a second check that the channel
        // was not selected.
        QVERIFY(ui.Frame1->title() != ui.Label1[17]->text());
      }
    }
    // The channel 17 button is hidden and takes no focus, either of which keeps keyboard
    // navigation away from it.
    QVERIFY(!ui.Option1[17]->isVisible());
    QCOMPARE(ui.Option1[17]->focusPolicy(), Qt::NoFocus);
  }

  void tabAndShiftTabNeverReachChannel17() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    ShowAndActivate(w);
    for (Qt::Key key : {Qt::Key_Tab, Qt::Key_Backtab}) {
      ui.Command1->setFocus();
      // A fixed run of 150 presses in each direction, checking every widget the focus lands on.
      for (int i = 0; i < 150; ++i) {
        QTest::keyClick(QApplication::focusWidget(), key);
        QVERIFY(!IsChannel17Control(ui, QApplication::focusWidget()));
      }
    }
  }

  // A Tab is no text of a log: it leaves the paste box and loads nothing.
  void tabAndShiftTabLeaveThePasteBoxWithoutALoad_data() {
    QTest::addColumn<int>("key");
    QTest::newRow("Tab") << int(Qt::Key_Tab);
    QTest::newRow("Shift+Tab") << int(Qt::Key_Backtab);
  }

  void tabAndShiftTabLeaveThePasteBoxWithoutALoad() {
    QFETCH(int, key);
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const QString log = f.WriteFile("beacon.txt", FrameText(10, 4));
    f.OpenThroughMenu(log);
    ShowAndActivate(w);
    // Snapshot of the paste text, so an inserted tab character would show up as a change.
    const QString pasteText = ui.Text3->toPlainText();
    ui.Text3->setFocus();
    QTest::keyClick(ui.Text3, Qt::Key(key));
    QVERIFY(!ui.Text3->hasFocus());
    QCOMPARE(ui.Text3->toPlainText(), pasteText);
    // The loaded log, its count and its summary must be exactly as before the key press, proving
    // nothing was reloaded.
    QCOMPARE(QString::fromStdString(w.State().LogPath), log);
    QCOMPARE(w.State().SystCount(), 10);
    QCOMPARE(ui.Label4->text(), QStringLiteral("SYST: 10   |   MEMS: 4"));
  }

  // Each key moves the frame scroll bar, which shows the frame and writes its text.
  void steppingKeysWorkWhereverTheFocusIs_data() {
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("to");
    // Modifiers are stored as int because the data columns hold ints. They are turned back into
    // Qt::KeyboardModifiers in the test.
    const int none = Qt::NoModifier;
    const int ctrl = Qt::ControlModifier;
    QTest::newRow("Page Down in a value box: next") << "value box" << 1 << int(Qt::Key_PageDown) << none << 2;
    QTest::newRow("Page Up on a channel button: previous")
        << "channel button" << 5 << int(Qt::Key_PageUp) << none << 4;
    // Ctrl+Page moves ten frames: 3 becomes 13 and 15 becomes 5. From 4, a page back stops at
    // frame 1 instead of going below it.
    QTest::newRow("Ctrl+Page Down on the chart: a page on")
        << "chart" << 3 << int(Qt::Key_PageDown) << ctrl << 13;
    QTest::newRow("Ctrl+Page Up on Clear: a page back") << "Clear" << 15 << int(Qt::Key_PageUp) << ctrl << 5;
    QTest::newRow("Ctrl+Page Up near the start stops at 1")
        << "Clear" << 4 << int(Qt::Key_PageUp) << ctrl << 1;
    QTest::newRow("End on the scroll bar: last") << "scroll bar" << 2 << int(Qt::Key_End) << none << 30;
    QTest::newRow("Home in the go-to entry: first") << "go-to entry" << 12 << int(Qt::Key_Home) << none << 1;
    QTest::newRow("Page Down on the last frame stays")
        << "value box" << 30 << int(Qt::Key_PageDown) << none << 30;
  }

  void steppingKeysWorkWhereverTheFocusIs() {
    QFETCH(QString, focus);
    QFETCH(int, from);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, to);
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    f.OpenThroughMenu(f.WriteFile("beacon.txt", FrameText(30, 4)));
    ShowAndActivate(w);
    // The start position is set before the spy is created, so only the key's own move is counted.
    ui.HScroll1->setValue(from);
    QWidget* target = FocusTarget(ui, focus);
    target->setFocus();
    QSignalSpy steps(ui.HScroll1, &FrameScrollBar::PositionChanged);
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(ui.HScroll1->Position(), to);
    // No move at all, as with Page Down on frame 30, must emit no signal.
    QCOMPARE(steps.count(), from == to ? 0 : 1);  // a page is one move, not ten
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #%1 / 30").arg(to));
    // The test expects channel 0's value box to read 725 plus the frame number, so frame 13 shows
    // 738.
    QCOMPARE(ui.Text1[0]->text(), QString::number(725 + to));
  }

  void steppingKeysInsideThePasteBoxStayThere() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    f.OpenThroughMenu(f.WriteFile("beacon.txt", FrameText(30, 4)));
    ShowAndActivate(w);
    // Frame 5 is a position the paste-box keys could move away from in either direction.
    ui.HScroll1->setValue(5);
    ui.Text3->setFocus();
    for (Qt::Key key : {Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_End})
      QTest::keyClick(ui.Text3, key);
    QCOMPARE(ui.HScroll1->Position(), 5);
    QVERIFY(ui.Text3->hasFocus());
  }

  void steppingKeysBeforeAnyLoadDoNothing() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    ShowAndActivate(w);
    ui.Command1->setFocus();
    QTest::keyClick(ui.Command1, Qt::Key_End);
    QTest::keyClick(ui.Command1, Qt::Key_PageDown);
    // With nothing loaded the bar stays at 1, and the empty frame text shows no step was taken.
    QCOMPARE(ui.HScroll1->Position(), 1);
    QVERIFY(ui.Text2->text().isEmpty());
    // The temporary directory must also stay empty, so the keys wrote no file.
    QVERIFY(QDir(f.dir.path()).entryList(QDir::Files).isEmpty());
  }

  // The count of the selected kind bounds the entry: SYST frames, then MEMS frames.
  void theGoToEntryChecksTheNumberAgainstTheCount_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text2");
    QTest::newRow("SYST 17 of 30") << 0 << "17" << 17 << "SYST: #17 / 30";
    QTest::newRow("SYST 30, the last") << 0 << "30" << 30 << "SYST: #30 / 30";
    // A number past the count, or 0, leaves the bar at 1. MEMS numbers are checked against the
    // MEMS count of 4, not the SYST count of 30.
    QTest::newRow("SYST 31 is past the count") << 0 << "31" << 1 << "SYST: #1 / 30";
    QTest::newRow("0 is no frame") << 0 << "0" << 1 << "SYST: #1 / 30";
    QTest::newRow("MEMS 4 of 4") << 21 << "4" << 4 << "MEMS: #4 / 4";
    QTest::newRow("MEMS 5 is past the MEMS count") << 21 << "5" << 1 << "MEMS: #1 / 4";
  }

  void theGoToEntryChecksTheNumberAgainstTheCount() {
    QFETCH(int, channel);
    QFETCH(QString, typed);
    QFETCH(int, position);
    QFETCH(QString, text2);
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    f.OpenThroughMenu(f.WriteFile("beacon.txt", FrameText(30, 4)));
    ShowAndActivate(w);
    ui.Option1[channel]->click();
    ui.GoToFrame->setFocus();
    // The letter x and the minus sign are rejected and the final 1 is accepted, so typing 17x-1
    // leaves 171. The Backspace below then brings it back to the typed number.
    QTest::keyClicks(ui.GoToFrame, typed + QStringLiteral("x-1"));  // only digits get in
    QCOMPARE(ui.GoToFrame->text(), typed + QStringLiteral("1"));
    QTest::keyClick(ui.GoToFrame, Qt::Key_Backspace);
    QTest::keyClick(ui.GoToFrame, Qt::Key_Return);
    QCOMPARE(ui.HScroll1->Position(), position);
    QCOMPARE(ui.Text2->text(), text2);
    // A number that names no frame stays in the entry to be corrected.
    QCOMPARE(ui.GoToFrame->text(), position == 1 ? typed : QString());
  }

  // Ctrl+G reaches the entry from anywhere, the paste box included, ready to type over.
  void ctrlGGoesToTheGoToEntry_data() {
    QTest::addColumn<QString>("from");
    QTest::newRow("a value box") << "value box";
    QTest::newRow("the chart") << "chart";
    QTest::newRow("the paste box") << "paste box";
  }

  void ctrlGGoesToTheGoToEntry() {
    QFETCH(QString, from);
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    f.OpenThroughMenu(f.WriteFile("beacon.txt", FrameText(30, 4)));
    ShowAndActivate(w);
    // A stale 3 sits in the entry. Typing 12 after Ctrl+G must give frame 12, not 312, so the old
    // text is selected to be typed over.
    ui.GoToFrame->setText(QStringLiteral("3"));
    QWidget* start = from == "paste box" ? ui.Text3 : FocusTarget(ui, from);
    start->setFocus();
    QTest::keyClick(start, Qt::Key_G, Qt::ControlModifier);
    QVERIFY(ui.GoToFrame->hasFocus());
    QTest::keyClicks(ui.GoToFrame, QStringLiteral("12"));  // over the old number
    QTest::keyClick(ui.GoToFrame, Qt::Key_Return);
    QCOMPARE(ui.HScroll1->Position(), 12);
    QCOMPARE(ui.Text2->text(), QStringLiteral("SYST: #12 / 30"));
    // With the paste box as the start, Ctrl+G must not be taken as text. A reload would change the
    // count of 30.
    QCOMPARE(w.State().SystCount(), 30);  // the paste box was not changed
  }

  void theGoToEntryHasANameAndFollowsTheStatusLine() {
    WindowFixture f;
    QCOMPARE(f.ui.GoToFrame->accessibleName(), QStringLiteral("Go to frame"));
    // The entry sits between the status line's right edge and the frame text's left edge.
    QVERIFY(f.ui.GoToFrame->x() > f.ui.Text7->geometry().right());
    QVERIFY(f.ui.GoToFrame->geometry().right() < f.ui.Text2->x());
  }

  void ctrlOOpensALogAndCtrlQEnds() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    ShowAndActivate(w);
    // The fixture answers the next Open dialog with this path, so Ctrl+O loads it without a real
    // dialog.
    f.nextChosenFile = f.WriteFile("beacon.txt", FrameText(10, 4));
    ui.Command1->setFocus();
    QTest::keyClick(ui.Command1, Qt::Key_O, Qt::ControlModifier);
    QCOMPARE(w.State().SystCount(), 10);
    QCOMPARE(ui.Text7->text(), f.nextChosenFile);
    QTest::keyClick(ui.Command1, Qt::Key_Q, Qt::ControlModifier);
    // The fixture counts requests to end rather than quitting the test process.
    QCOMPARE(f.endRequests, 1);
  }

  // Alt+F opens the File menu; its access keys choose Open and Exit.
  void theMenusAccessKeysChooseTheirItems() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    ShowAndActivate(w);
    ui.Command1->setFocus();
    QTest::keyClick(ui.Command1, Qt::Key_F, Qt::AltModifier);
    QTRY_VERIFY(ui.MnuFile->isVisible());
    // X is the Exit item's access key. The menu closes and one end request is recorded.
    QTest::keyClick(ui.MnuFile, Qt::Key_X);
    QTRY_VERIFY(!ui.MnuFile->isVisible());
    QCOMPARE(f.endRequests, 1);
  }
};

QTEST_MAIN(KeyboardTest)
#include "tst_keyboard.moc"
