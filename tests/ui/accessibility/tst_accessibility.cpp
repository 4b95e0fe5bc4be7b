// SPDX-License-Identifier: GPL-3.0-or-later
// What the window says to assistive technology, read back through Qt's accessibility
// interfaces as a screen reader's bridge reads it; the keyboard focus order.
#include <QAccessible>
#include <QMenuBar>
#include <QtTest>
#include <functional>
#include <map>

#include "ui/about/about_window.h"
#include "window_fixture.h"

using namespace teska::ui;
using teska::ui::test::FrameText;
using teska::ui::test::WindowFixture;

namespace {

// Checks what the main window exposes to assistive technology by reading it back through
// QAccessible interfaces, and checks the keyboard focus chain. WalkTree collects every interface
// reachable from a shown window's root, keyed by its object. Most tests look controls up in that
// map through Reached, so a control only counts if a bridge walking the tree would reach it. The
// channel tests compare each radio button, caption, unit label and value box with the
// ExpectedChannels table. The focus tests compare the chain and real Tab presses with
// ExpectedTabOrder, which is built from ReadingOrder; each test builds its own WindowFixture, so
// no window state passes between tests.
struct ExpectedChannel {
  // Index into the fixture's Option1, Label1, Label2 and Text1 arrays, and the number spoken at
  // the end of the expected names.
  int Channel;
  const char* Name;  // as an operator reads the caption, without its padding
  // An empty string means the channel has no unit, which the unit label and value description
  // speak as "no unit".
  const char* Unit;
};

// The channel table as the decoder's users know it, one row per channel.
const ExpectedChannel ExpectedChannels[] = {
    {0, "Time", "s"},
    {1, "next command", ""},
    {2, "received commands", ""},
    {3, "TLM intervall", "s"},
    {4, "Sensor Mode", ""},
    {5, "Temp Sensor 1", ""},
    {6, "Light Sensor 1", ""},
    {7, "Temp Sensor 2", "C"},
    {8, "Light Sensor 2", ""},
    {9, "Temp Sensor 3", "C"},
    {10, "Light Sensor 3", ""},
    {11, "Temp Sensor 4", "C"},
    {12, "Light Sensor 4", ""},
    {13, "Temp Sensor 5", "C"},
    {14, "Light Sensor 5", ""},
    {15, "Temp Sensor 6", "C"},
    {16, "Light Sensor 6", ""},
    {17, "not used", ""},
    {18, "Battery Voltage", "V"},
    {19, "Bus Voltage", "V"},
    {20, "Battery Current", "mA"},
    {21, "Time", "s"},
    {22, "Melexis Gyro X axis", "rpm"},
    {23, "Melexis Gyro Y axis", "rpm"},
    {24, "Melexis Gyro Z axis", "rpm"},
    {25, "Melexis Gyro X Temp", "C"},
    {26, "Melexis Gyro Y Temp", "C"},
    {27, "Melexis Gyro Z Temp", "C"},
    {28, "Accelerometer X", "V"},
    {29, "Accelerometer Y", "V"},
    {30, "Accelerometer Z", "V"},
    {31, "AD Gyro X axis", "rpm"},
    {32, "AD Gyro Y Axis", "rpm"},
    {33, "AD Gyro Z Axis", "rpm"},
    {34, "AD Gyro X Temp", "C"},
    {35, "AD Gyro Y Temp", "C"},
    {36, "AD Gyro Z Temp", "C"},
    {37, "AD Gyro V Refp", "V"},
    {38, "PNI Magnetometer X", "uT"},
    {39, "PNI Magnetometer Y", "uT"},
    {40, "PNI Magnetometer Z", "uT"},
};

// The grid read column by column: System Status A, B, C, then MEMS A, B, C, each top to bottom.
const int ReadingOrder[] = {0,  1,  2,  3,  4,  18, 19, 20, 5,  7,  9,  11, 13, 15, 6,  8,  10, 12, 14, 16,
                            21, 22, 25, 28, 31, 34, 37, 38, 23, 26, 29, 32, 35, 39, 24, 27, 30, 33, 36, 40};

// Channels 0 to 20 are SYST and 21 and above MEMS. For example, 20 gives SYST and 21, the second
// Time row, gives MEMS; that difference is what keeps the two Time channels' names apart.
QString Kind(int channel) {
  return channel < 21 ? QStringLiteral("SYST") : QStringLiteral("MEMS");
}

// Every interface reachable from the shown window's, by child index, as a bridge walks the tree.
std::map<QObject*, QAccessibleInterface*> WalkTree(QWidget* window) {
  // If the window is never exposed, the empty map is returned, so every later Reached lookup finds
  // nothing.
  window->show();
  if (!QTest::qWaitForWindowExposed(window)) return {};
  std::map<QObject*, QAccessibleInterface*> found;
  // Depth-first over child indices; it is a std::function rather than a plain lambda because it
  // calls itself.
  std::function<void(QAccessibleInterface*)> visit = [&](QAccessibleInterface* node) {
    // Null or invalid children are skipped rather than read.
    if (!node || !node->isValid()) return;
    // The first interface seen for an object is kept, and an object met again is not descended
    // into a second time. Interfaces with no object are still walked into, but they are not
    // recorded.
    if (node->object() && !found.emplace(node->object(), node).second) return;
    for (int i = 0; i < node->childCount(); ++i) visit(node->child(i));
  };
  visit(QAccessible::queryAccessibleInterface(window));
  return found;
}

// Returns null when the walk never reached the object, so callers can QVERIFY the result.
QAccessibleInterface* Reached(const std::map<QObject*, QAccessibleInterface*>& tree, QObject* object) {
  const auto it = tree.find(object);
  return it == tree.end() ? nullptr : it->second;
}

// Queries the object's interface directly rather than through a walked tree, so it also reads
// controls that a walk might not reach.
QString Name(QObject* object) {
  return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Name);
}

QString Description(QObject* object) {
  return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Description);
}

// Chooses the channel through its button's toggle action, as the accessibility bus does.
void ToggleThroughAccessibility(QRadioButton* button) {
  // On failure QVERIFY returns only from this helper; the failure is still recorded against the
  // calling test.
  QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(button)->actionInterface();
  QVERIFY(actions);
  QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
  // This is the request an assistive tool sends over the bus. It goes through the accessible
  // action rather than a mouse click, so the window has to react to the toggled state to notice
  // the choice.
  actions->doAction(QAccessibleActionInterface::toggleAction());
}

// What a channel choice changes, as one comparable text.
QStringList ChoiceOutcome(const MainWindow& w, const test::FormControls& ui) {
  // The list holds the selected channel, position text, chart box title and the chart's accessible
  // name and description. After that, for each channel, it holds the value text, Base colour and
  // checked state, and then each chart value. Two windows given the same frames and the same
  // choice should give equal lists.
  QStringList outcome{QString::number(w.SelectedChannel()), ui.Text2->text(), ui.Frame1->title(),
                      Name(ui.MSChart1), Description(ui.MSChart1)};
  // teska::ChannelCount bounds both arrays; Text1 takes a size_t index and Option1 an int.
  for (int k = 0; k < teska::ChannelCount; ++k) {
    const auto i = static_cast<std::size_t>(k);
    outcome << ui.Text1[i]->text() << ui.Text1[i]->palette().color(QPalette::Base).name()
            << QString::number(ui.Option1[k]->isChecked());
  }
  // QString::number keeps six significant digits here, so differences beyond those do not show in
  // the comparison.
  for (double value : ui.MSChart1->Model().Values()) outcome << QString::number(value);
  return outcome;
}

// Matches what Tab can land on: visible relative to the window, which also works before the window
// is shown, enabled, and with TabFocus in its policy. StrongFocus includes TabFocus, so it passes
// too.
bool TakesTabFocus(QWidget* widget, QWidget* window) {
  return widget->isVisibleTo(window) && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

// The paste box and Clear come first, then the 40 channel buttons in ReadingOrder, then the go-to
// entry and the scroll bar. Channel 17 is absent from ReadingOrder, so its button is expected to
// be skipped.
QList<QWidget*> ExpectedTabOrder(const test::FormControls& ui) {
  QList<QWidget*> order{ui.Text3, ui.Command1};
  for (int k : ReadingOrder) order << ui.Option1[k];
  order << ui.GoToFrame << ui.HScroll1;
  return order;
}

// Keyboard focus only moves within an active window, so tests that press keys or read focus wait
// here until the window is active.
void ShowActive(MainWindow& w) {
  w.show();
  QApplication::setActiveWindow(&w);
  QVERIFY(QTest::qWaitForWindowActive(&w));
}

}  // namespace

class AccessibilityTest : public QObject {
  Q_OBJECT

 private slots:
  // The C locale makes number texts such as chart ranges use a full stop. setActive makes Qt treat
  // accessibility as in use, as it would with a screen reader attached.
  void initTestCase() {
    QLocale::setDefault(QLocale::c());
    QAccessible::setActive(true);
  }

  // Walks the tree once, then checks each table row. For the radio button it checks the role, the
  // name (channel 18 reads "Battery Voltage, SYST channel 18") and that only channel 0 starts
  // checked. It also checks the names of the caption and unit labels and the name and description
  // of the value box.
  void everyChannelIsNamedAfterItsNameKindAndNumber() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    const auto tree = WalkTree(&w);
    for (const ExpectedChannel& row : ExpectedChannels) {
      // Channel 17 is hidden, and its state is checked separately in
      // channel17IsNotReportedAsShowing.
      if (row.Channel == 17) continue;  // below
      const auto k = static_cast<std::size_t>(row.Channel);
      const QString where = QStringLiteral("channel %1").arg(row.Channel);
      QAccessibleInterface* button = Reached(tree, ui.Option1[row.Channel]);
      QVERIFY2(button, qPrintable(where));
      QCOMPARE(button->role(), QAccessible::RadioButton);
      QCOMPARE(button->text(QAccessible::Name),
               QStringLiteral("%1, %2 channel %3").arg(row.Name, Kind(row.Channel)).arg(row.Channel));
      QCOMPARE(button->state().checked, row.Channel == 0);
      QVERIFY2(!button->state().invisible, qPrintable(where));

      // The table's names carry no padding, so the caption's accessible name must be its text
      // without the padding that the label itself shows.
      QCOMPARE(Reached(tree, ui.Label1[k])->text(QAccessible::Name), QString::fromUtf8(row.Name));
      QCOMPARE(Reached(tree, ui.Label2[k])->text(QAccessible::Name),
               *row.Unit ? QString::fromUtf8(row.Unit) : QStringLiteral("no unit"));

      QAccessibleInterface* value = Reached(tree, ui.Text1[k]);
      QVERIFY2(value, qPrintable(where));
      QCOMPARE(value->text(QAccessible::Name), QStringLiteral("%1 value").arg(row.Name));
      // Channel 7 gives "SYST channel 7, unit C", and channel 16 gives "SYST channel 16, no unit,
      // sensor failed".
      QString description = QStringLiteral("%1 channel %2, ").arg(Kind(row.Channel)).arg(row.Channel);
      description += *row.Unit ? QStringLiteral("unit %1").arg(row.Unit) : QStringLiteral("no unit");
      // Only channels 15 and 16 are expected to carry the failed-sensor note.
      if (row.Channel == 15 || row.Channel == 16) description += QStringLiteral(", sensor failed");
      QCOMPARE(value->text(QAccessible::Description), description);
    }
  }

  // Each row names a control by its objectName and gives the exact name and description a bridge
  // reads; an empty description means none is expected.
  void theOtherControlsAreNamedForWhatTheyAre_data() {
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("paste box") << "Text3"
                               << "Paste telemetry here"
                               << "Every change decodes the whole text";
    QTest::newRow("Clear") << "Command1"
                           << "Clear"
                           << "Empties the paste box";
    QTest::newRow("picture") << "Image1"
                             << "Satellite"
                             << "";
    QTest::newRow("raw line") << "Text6"
                              << "Raw frame line"
                              << "The shown frame's line as received";
    QTest::newRow("SYST elapsed time") << "Text4"
                                       << "SYST elapsed time"
                                       << "Mission time of the shown SYST frame";
    QTest::newRow("MEMS elapsed time") << "Text5"
                                       << "MEMS elapsed time"
                                       << "Mission time of the shown MEMS frame";
    // Label4 and MSChart1 are read before anything is loaded; their texts after a load are checked
    // in other tests.
    QTest::newRow("counts before a load") << "Label4"
                                          << "Frame counts"
                                          << "Of the current load";
    QTest::newRow("position") << "Text2"
                              << "Frame position"
                              << "Kind, number and count of the shown frame";
    QTest::newRow("status line") << "Text7"
                                 << "Status"
                                 << "";
    QTest::newRow("go-to entry") << "GoToFrame"
                                 << "Go to frame"
                                 << "Number of the frame to show, from 1 to the frame count";
    QTest::newRow("scroll bar") << "HScroll1"
                                << "Frame"
                                << "Steps through the frames of the selected channel's kind";
    QTest::newRow("chart before a load") << "MSChart1"
                                         << "Chart"
                                         << "No points";
    QTest::newRow("System Status box") << "Frame2"
                                       << "System Status"
                                       << "";
    QTest::newRow("MEMS box") << "Frame3"
                              << "MEMS"
                              << "";
    QTest::newRow("Graph box") << "Frame1"
                               << "Graph"
                               << "";
  }

  // A fresh window for each row. The control must be found by objectName and must also be reached
  // in the walked tree, not merely be queryable.
  void theOtherControlsAreNamedForWhatTheyAre() {
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QString, description);
    WindowFixture f;
    const auto tree = WalkTree(f.window.get());
    QWidget* widget = f.window->findChild<QWidget*>(control);
    QVERIFY(widget);
    QAccessibleInterface* node = Reached(tree, widget);
    QVERIFY(node);
    QCOMPARE(node->text(QAccessible::Name), name);
    QCOMPARE(node->text(QAccessible::Description), description);
    // A control reached in the tree but marked invisible would still be skipped by a reader, so
    // that state is checked as well.
    QVERIFY(!node->state().invisible);
  }

  // An elided status line keeps its whole text in the tooltip, which is its description.
  void aLongStatusIsDescribedInFull() {
    WindowFixture f;
    // A 150-character file name makes the path long enough that the status line has to elide it.
    // FrameText(2, 1) gives the file two SYST frames and one MEMS frame to load.
    const QString log =
        f.WriteFile(QStringLiteral("%1.txt").arg(QString(150, QLatin1Char('n'))), FrameText(2, 1));
    f.OpenThroughMenu(log);
    // The shown text must differ from the path, so the test only passes when elision really took
    // place.
    QVERIFY(f.ui.Text7->text() != log);
    QCOMPARE(Description(f.ui.Text7), log);
  }

  void theCountLabelSaysTheCountsOnceALoadHasRun() {
    WindowFixture f;
    f.Paste(FrameText(10, 4));
    // 10 SYST and 4 MEMS frames must appear in the label's name with the label's own separators.
    QCOMPARE(Name(f.ui.Label4), QStringLiteral("Frame counts: SYST: 10   |   MEMS: 4"));
  }

  void everyShowingControlAnOperatorUsesHasAName() {
    WindowFixture f;
    const auto tree = WalkTree(f.window.get());
    int checked = 0;
    for (const auto& [object, node] : tree) {
      auto* widget = qobject_cast<QWidget*>(object);
      if (!widget || node->state().invisible) continue;
      // Only direct children of the client area and the three group boxes are held to the rule, so
      // the inner parts of composite widgets need no names.
      if (widget->parentWidget() != f.ui.ClientArea && widget->parentWidget() != f.ui.Frame1 &&
          widget->parentWidget() != f.ui.Frame2 && widget->parentWidget() != f.ui.Frame3)
        continue;  // the parts of a control, such as the paste box's own scroll bars
      const auto* label = qobject_cast<QLabel*>(widget);
      if (label && label->text().isEmpty() && label->pixmap().isNull())
        continue;  // says nothing until written
      // Horizontal-line frames are separators and say nothing.
      if (qobject_cast<QFrame*>(widget) && static_cast<QFrame*>(widget)->frameShape() == QFrame::HLine)
        continue;
      ++checked;
      QVERIFY2(!node->text(QAccessible::Name).trimmed().isEmpty(), qPrintable(widget->objectName()));
    }
    // Guards against the filters above skipping nearly every widget and letting the loop pass
    // without checking anything.
    QVERIFY(checked > 150);
  }

  void noTwoChannelButtonsShareAName() {
    WindowFixture f;
    QSet<QString> names;
    for (int k = 0; k < teska::ChannelCount; ++k) names.insert(Name(f.ui.Option1[k]));
    // A set drops duplicates, so its size equals ChannelCount only if every name is distinct. Kind
    // is what separates channels 0 and 21, which are both Time.
    QCOMPARE(names.size(), teska::ChannelCount);
  }

  void channel17IsNotReportedAsShowing() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    ShowActive(w);
    const auto tree = WalkTree(&w);
    for (QWidget* widget : {static_cast<QWidget*>(ui.Option1[17]), static_cast<QWidget*>(ui.Label1[17]),
                            static_cast<QWidget*>(ui.Text1[17]), static_cast<QWidget*>(ui.Label2[17])}) {
      // Queried directly rather than through the tree, because a hidden widget need not be reached
      // by the walk.
      QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
      QVERIFY2(node->state().invisible, qPrintable(widget->objectName()));
    }
    // A neighbouring channel must not be invisible, which shows the flag is not simply set on
    // every button.
    QVERIFY(!Reached(tree, ui.Option1[18])->state().invisible);
    // It still holds its caption, as every channel does.
    QCOMPARE(ui.Label1[17]->text(), QStringLiteral("not used           "));
  }

  void menusSayTheirTexts() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    // The menu bar's accessible children are its top-level menu items.
    QAccessibleInterface* bar = QAccessible::queryAccessibleInterface(w.menuBar());
    QStringList barItems;
    for (int i = 0; i < bar->childCount(); ++i) barItems << bar->child(i)->text(QAccessible::Name);
    QCOMPARE(barItems, (QStringList{"File", "Info"}));
    QAccessibleInterface* file = QAccessible::queryAccessibleInterface(ui.MnuFile);
    QCOMPARE(file->text(QAccessible::Name), QStringLiteral("File"));
    QStringList fileItems;
    for (int i = 0; i < file->childCount(); ++i) {
      // Separators carry no name, so they are left out of the comparison.
      if (file->child(i)->role() != QAccessible::Separator)
        fileItems << file->child(i)->text(QAccessible::Name);
    }
    QCOMPARE(fileItems, (QStringList{"Open", "Follow Log", "Connect to Receiver...", "Disconnect",
                                     "Open Archive...", "Connect to Server...", "Add to Archive",
                                     "Archive Every Load", "Station Name...", "Mission...", "Exit"}));
  }

  void theAboutWindowSaysItsTexts() {
    WindowFixture f;
    // Running the Info action must leave an about window that About then returns.
    f.ui.MnuInfo->trigger();
    AboutWindow* about = f.window->About();
    QVERIFY(about);
    const auto tree = WalkTree(about);
    // The window title is expected with its leading space.
    QCOMPARE(Reached(tree, about)->text(QAccessible::Name), QStringLiteral(" Info"));
    for (const char* name :
         {"Label1", "Label2", "Label3", "Label4", "Label5", "Label6", "Label7", "Label8"}) {
      QLabel* label = test::Find<QLabel>(*about, QString::fromLatin1(name));
      QVERIFY(Reached(tree, label));
      // Each label's accessible name must equal the text it shows.
      QCOMPARE(Reached(tree, label)->text(QAccessible::Name), label->text());
    }
    QCOMPARE(Reached(tree, test::Find<QLabel>(*about, QStringLiteral("Label2")))->text(QAccessible::Name),
             QStringLiteral("Version 1.0.1    (14 Aug 2009)"));
    QCOMPARE(Reached(tree, test::Find<QLabel>(*about, QStringLiteral("Image1")))->text(QAccessible::Name),
             QStringLiteral("Satellite"));
    QCOMPARE(Reached(tree, test::Find<QFrame>(*about, QStringLiteral("Frame1")))->text(QAccessible::Name),
             QStringLiteral("Version"));
    about->close();
  }

  // Why the window listens to toggles: Qt's accessible action for a radio button
  // is a toggle, which checks the button without a click.
  void theAccessibleToggleOfARadioButtonIsNoClick() {
    // A bare widget and group, apart from MainWindow, so the test pins down Qt's own behaviour.
    QWidget box;
    QButtonGroup group;
    auto* first = new QRadioButton(QStringLiteral("first"), &box);
    auto* second = new QRadioButton(QStringLiteral("second"), &box);
    group.addButton(first);
    group.addButton(second);
    first->setChecked(true);
    // buttonClicked fires only for clicks, while toggled fires for any change of the checked
    // state, so the two counts tell a click from a toggle.
    QSignalSpy clicks(&group, &QButtonGroup::buttonClicked);
    QSignalSpy toggles(second, &QAbstractButton::toggled);
    // The toggle is the first action Qt lists for a radio button.
    QCOMPARE(QAccessible::queryAccessibleInterface(second)->actionInterface()->actionNames().first(),
             QAccessibleActionInterface::toggleAction());
    QAccessible::queryAccessibleInterface(second)->actionInterface()->doAction(
        QAccessibleActionInterface::toggleAction());
    QVERIFY(second->isChecked());
    QCOMPARE(toggles.count(), 1);
    // No click signal arrives, so a handler connected only to clicks would miss a choice made this
    // way.
    QCOMPARE(clicks.count(), 0);
  }

  void theAccessibleActionChoosesAChannelAsAClickDoes_data() {
    QTest::addColumn<int>("channel");
    QTest::newRow("Battery Voltage") << 18;
    QTest::newRow("Temp Sensor 1") << 5;
    QTest::newRow("a MEMS channel") << 25;
    // Channel 16 is one of the two channels whose value description marks a failed sensor.
    QTest::newRow("a failed sensor") << 16;
  }

  // Two windows load the same frames. One has the channel chosen by a click and the other by an
  // accessible toggle, and their ChoiceOutcome lists must match.
  void theAccessibleActionChoosesAChannelAsAClickDoes() {
    QFETCH(int, channel);
    WindowFixture clicked;
    clicked.Paste(FrameText(10, 4));
    clicked.ui.Option1[channel]->click();

    WindowFixture toggled;
    toggled.Paste(FrameText(10, 4));
    const QStringList beforeChoice = ChoiceOutcome(*toggled.window, toggled.ui);
    ToggleThroughAccessibility(toggled.ui.Option1[channel]);

    QCOMPARE(toggled.window->SelectedChannel(), channel);
    QCOMPARE(toggled.SelectedButtons(), 1);
    // The outcome must change from before the toggle, so the final comparison cannot pass just
    // because neither window changed.
    QVERIFY(ChoiceOutcome(*toggled.window, toggled.ui) != beforeChoice);
    QCOMPARE(ChoiceOutcome(*toggled.window, toggled.ui), ChoiceOutcome(*clicked.window, clicked.ui));
  }

  void eachChoiceRunsTheHandlerOnceAndTheProgramsOwnSelectionNever() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    f.Paste(FrameText(10, 4));
    // Counts Chosen emissions from the ChannelOptions object named Option1.
    QSignalSpy chosen(test::Find<ChannelOptions>(w, QStringLiteral("Option1")), &ChannelOptions::Chosen);
    // A click and an accessible toggle each count as one choice.
    ui.Option1[25]->click();
    QCOMPARE(chosen.count(), 1);
    ToggleThroughAccessibility(ui.Option1[7]);
    QCOMPARE(chosen.count(), 2);
    // Every load selects channel 0 by itself; that selection is no choice.
    f.Paste(FrameText(3, 2));
    QCOMPARE(chosen.count(), 2);
    QCOMPARE(w.SelectedChannel(), 0);
    // A toggle of the selected button cannot deselect it, and chooses nothing.
    ToggleThroughAccessibility(ui.Option1[0]);
    QCOMPARE(chosen.count(), 2);
    QVERIFY(ui.Option1[0]->isChecked());
  }

  // The ranges follow from FrameText(10, 4): 10 SYST times from 726 to 735 and 4 MEMS times from
  // 3601 to 3604.
  void theChartSaysWhatItPlots_data() {
    QTest::addColumn<int>("channel");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::newRow("SYST mission time") << 0 << "Chart of Time, SYST channel 0"
                                       << "10 points, smallest 726, largest 735";
    QTest::newRow("MEMS mission time") << 21 << "Chart of Time, MEMS channel 21"
                                       << "4 points, smallest 3601, largest 3604";
    QTest::newRow("a MEMS temperature") << 25 << "Chart of Melexis Gyro X Temp, MEMS channel 25"
                                        << "4 points, smallest 25.2, largest 25.5";
  }

  void theChartSaysWhatItPlots() {
    QFETCH(int, channel);
    QFETCH(QString, name);
    QFETCH(QString, description);
    WindowFixture f;
    const test::FormControls& ui = f.ui;
    f.Paste(FrameText(10, 4));
    ui.Option1[channel == 0 ? 25 : 0]->click();  // another series first: the description follows each redraw
    ui.Option1[channel]->click();
    QCOMPARE(Name(ui.MSChart1), name);
    QCOMPARE(Description(ui.MSChart1), description);
  }

  // With no MEMS frames loaded, a MEMS channel's chart keeps its name but says it has no points.
  void aKindWithoutFramesChartsNoPoints() {
    WindowFixture f;
    f.Paste(FrameText(3, 0));
    f.ui.Option1[22]->click();
    QCOMPARE(Name(f.ui.MSChart1), QStringLiteral("Chart of Melexis Gyro X axis, MEMS channel 22"));
    QCOMPARE(Description(f.ui.MSChart1), QStringLiteral("No points"));
  }

  // One frame gives the singular word, and its one value is both the smallest and the largest.
  void aSinglePointChartSaysPoint() {
    WindowFixture f;
    f.Paste(FrameText(1, 0));
    QCOMPARE(Description(f.ui.MSChart1), QStringLiteral("1 point, smallest 726, largest 726"));
  }

  void theFocusChainRunsInReadingOrder() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    f.Paste(FrameText(10, 4));  // enables the scroll bar
    QList<QWidget*> chain;
    QWidget* widget = ui.Text3;
    // Follows nextInFocusChain from the paste box round the ring and keeps only widgets that Tab
    // could land on. The 500 cap stops the loop if the chain never comes back to Text3.
    do {
      if (TakesTabFocus(widget, &w)) chain << widget;
      widget = widget->nextInFocusChain();
    } while (widget != ui.Text3 && chain.size() < 500);
    QCOMPARE(chain, ExpectedTabOrder(ui));
  }

  void tabVisitsEveryChannelInReadingOrderAndChoosesNone() {
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    f.Paste(FrameText(10, 4));
    ShowActive(w);
    ui.Text3->setFocus(Qt::TabFocusReason);
    // Kept so the test can check afterwards that the Tab presses left the pasted text unchanged.
    const QString pasted = ui.Text3->toPlainText();
    QList<QWidget*> visited{ui.Text3};
    // Presses Tab once more than there are expected stops, so the last press must wrap back to the
    // paste box.
    while (visited.size() < ExpectedTabOrder(ui).size() + 1) {
      // Keys go to whichever widget holds focus, as keys from a real keyboard would.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << QApplication::focusWidget();
    }
    QCOMPARE(visited.mid(0, visited.size() - 1), ExpectedTabOrder(ui));
    QCOMPARE(visited.last(), ui.Text3);  // round to the start
    QCOMPARE(w.SelectedChannel(), 0);
    QCOMPARE(ui.Text3->toPlainText(), pasted);
    // Backtab from the first channel button must land on Clear, the stop just before the buttons
    // in ExpectedTabOrder.
    ui.Option1[0]->setFocus(Qt::TabFocusReason);
    QTest::keyClick(ui.Option1[0], Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), ui.Command1);
  }

  void aControlTheKeyboardReachesShowsItsFocus_data() {
    QTest::addColumn<QString>("control");
    // Option1_18 and Option1_40 are object names; channel 40 is the last button in ReadingOrder.
    QTest::newRow("option button") << "Option1_18";
    QTest::newRow("MEMS option button") << "Option1_40";
    QTest::newRow("scroll bar") << "HScroll1";
    QTest::newRow("Clear") << "Command1";
  }

  // Grabs the control unfocused, moves focus to it by keyboard, and requires its picture to
  // change, which means a focus mark is drawn.
  void aControlTheKeyboardReachesShowsItsFocus() {
    QFETCH(QString, control);
    WindowFixture f;
    MainWindow& w = *f.window;
    const test::FormControls& ui = f.ui;
    f.Paste(FrameText(10, 4));
    ShowActive(w);
    auto* widget = w.findChild<QWidget*>(control);
    QVERIFY(widget);
    const QImage unfocused = widget->grab().toImage();
    // Backwards from the scroll bar, so that the paste box, which keeps a Tab as text, is not passed.
    const bool last = widget == ui.HScroll1;
    (last ? static_cast<QWidget*>(ui.Option1[40]) : ui.HScroll1)->setFocus(Qt::TabFocusReason);
    // At most 50 presses; a control that is never reached fails the hasFocus check below.
    for (int presses = 0; presses < 50 && QApplication::focusWidget() != widget; ++presses)
      QTest::keyClick(QApplication::focusWidget(), last ? Qt::Key_Tab : Qt::Key_Backtab);
    QVERIFY(widget->hasFocus());
    QVERIFY(widget->grab().toImage() != unfocused);
  }

  void aBoxThatOnlyShowsTakesTheFocusByAClickAndShowsIt_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("value box") << "Text1_18";
    QTest::newRow("raw line") << "Text6";
    QTest::newRow("elapsed time") << "Text4";
  }

  void aBoxThatOnlyShowsTakesTheFocusByAClickAndShowsIt() {
    QFETCH(QString, control);
    WindowFixture f;
    MainWindow& w = *f.window;
    f.Paste(FrameText(10, 4));
    ShowActive(w);
    auto* box = w.findChild<QLineEdit*>(control);
    QVERIFY(box);
    // These boxes are outside the Tab order, yet a click must still focus them and show a focus
    // mark.
    QVERIFY(!(box->focusPolicy() & Qt::TabFocus));
    const QImage unfocused = box->grab().toImage();
    QTest::mouseClick(box, Qt::LeftButton);
    QVERIFY(box->hasFocus());
    QVERIFY(box->grab().toImage() != unfocused);
  }

  // The focus mark is the only change: without the focus, the controls look as the style draws them.
  void withoutTheFocusTheControlsLookAsBefore_data() {
    QTest::addColumn<QString>("control");
    QTest::newRow("selected option button") << "Option1_0";
    QTest::newRow("option button") << "Option1_18";
    QTest::newRow("scroll bar") << "HScroll1";
  }

  void withoutTheFocusTheControlsLookAsBefore() {
    QFETCH(QString, control);
    WindowFixture f;
    MainWindow& w = *f.window;
    f.Paste(FrameText(10, 4));
    ShowActive(w);
    auto* widget = w.findChild<QWidget*>(control);
    const QImage marked = widget->grab().toImage();
    // Giving the widget the application style makes it draw as the plain style draws it; without
    // focus, its picture must not change.
    widget->setStyle(QApplication::style());
    QCOMPARE(widget->grab().toImage(), marked);
  }
};

// Creates the QApplication the widgets need and runs each private slot in turn.
QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
