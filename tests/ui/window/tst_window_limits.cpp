// SPDX-License-Identifier: GPL-3.0-or-later
// Limits in the main window, through the real widgets: the limits file chosen through the
// File menu's dialog seam, each value box's colour, tag, tooltip and accessible
// description, the chart's limit lines, the files written (the same bytes as without
// limits), a refused file, Clear Limits, the file remembered between runs, and the alarm
// list's rows, summary and double click.
#include <QAccessible>
#include <QLineSeries>
#include <QTableView>
#include <QValueAxis>
#include <QtTest>

#include "support/row_double_click.h"
#include "ui/limits/alarm_list.h"
#include "ui/limits/limit_style.h"
#include "ui/limits/value_mark.h"
#include "ui/style/window_style.h"
#include "window_fixture.h"

using namespace teska::ui;
using teska::limits::LimitLevel;
using teska::limits::LimitSide;
using teska::ui::test::FrameText;
using teska::ui::test::MemsLine;
using teska::ui::test::SystLine;
using teska::ui::test::WindowFixture;

namespace {

// Upper bound for the QTRY waits in the followed-log test. The QTRY macros return as soon as their
// condition holds, so a large value costs time only when a check is about to fail.
constexpr int Patience = 20000;  // ms a followed change may take to show on a busy machine

// Against the fixture's frames: Light Sensor 1 is 500 + i in SYST frame i, the X gyro's
// temperature 25.1 + i / 10 in MEMS frame i; the failed sensors read -1 C and 0.
const char* const TestLimits =
    "[\"Light Sensor 1\"]\n"
    "warning = { min = 501.5, max = 502 }\n"
    "critical = { max = 504 }\n"
    "[\"Temp Sensor 6\"]\n"
    "critical = { min = 0 }\n"
    "[\"Light Sensor 6\"]\n"
    "warning = { min = 1 }\n"
    "[\"Melexis Gyro X Temp\"]\n"
    "warning = { min = 25.0, max = 25.35 }\n"
    "critical = { min = 24.0, max = 25.55, max_exclusive = true }\n";

// Indexes into Text1 and Option1 for the two channels the limits name. The accessible descriptions
// expected below confirm that box 6 is SYST channel 6 and box 25 is MEMS channel 25.
constexpr int LightSensor1 = 6;
constexpr int GyroXTemp = 25;

// Writes the limits as limits.toml in the fixture's own folder, which is why the file listing in
// the report test includes it, and returns the path to hand to ChooseLimits. Pass another text to
// write a different or broken file under the same name.
QString WriteLimits(const WindowFixture& f, const char* text = TestLimits) {
  return f.WriteFile(QStringLiteral("limits.toml"), text);
}

// Finds the window's marker for one box by its object name, Text1_<channel>_Limit. Every test that
// reads a tag, a frame or the marker's visibility goes through this name.
ValueMark* Mark(const WindowFixture& f, int channel) {
  return teska::testing::Find<ValueMark>(*f.window, QStringLiteral("Text1_%1_Limit").arg(channel));
}

// The box's background colour. Both the limit colour and the chosen-channel highlight are read
// here, and the test decides between them by which one it expects.
QColor Base(const WindowFixture& f, int channel) {
  return f.ui.Text1[static_cast<std::size_t>(channel)]->palette().color(QPalette::Base);
}

// Reads the Description role through the accessibility interface, as assistive tools see it.
// Accessibility is switched on in initTestCase before any window exists.
QString Description(QObject* object) {
  return QAccessible::queryAccessibleInterface(object)->text(QAccessible::Description);
}

// A failing QCOMPARE here returns only from this helper. The failure is still recorded, and the
// calling test goes on from the next line.
void StepTo(const WindowFixture& f, int frame) {
  f.ui.HScroll1->SetPosition(frame);
  QCOMPARE(f.ui.HScroll1->Position(), frame);
}

// What a window shows of every value box and the chart, to compare two windows.
QStringList Shown(const WindowFixture& f) {
  // Flattens what a window shows into one ordered list: the frame caption, the chart's description
  // and axis ranges, six entries per box, each limit line's visibility and the plotted values. Two
  // windows compare equal only if every entry matches at the same place.
  QStringList shown{f.ui.Frame1->title(),
                    f.ui.MSChart1->accessibleDescription(),
                    QString::number(f.ui.MSChart1->AxisY()->min()),
                    QString::number(f.ui.MSChart1->AxisY()->max()),
                    QString::number(f.ui.MSChart1->AxisX()->min()),
                    QString::number(f.ui.MSChart1->AxisX()->max())};
  // Per box: text, background colour name, tooltip, description, right text margin (non-zero while
  // a tag takes room) and the marker's visibility as "0" or "1".
  for (int k = 0; k < teska::ChannelCount; ++k) {
    QLineEdit* box = f.ui.Text1[static_cast<std::size_t>(k)];
    shown << box->text() << box->palette().color(QPalette::Base).name() << box->toolTip()
          << box->accessibleDescription() << QString::number(box->textMargins().right())
          << QString::number(Mark(f, k)->isVisibleTo(f.window.get()));
  }
  // A window without limits presumably has every line hidden, so this part matches only when the
  // limits window hides its lines too.
  for (const ChannelChart::LimitLine& limit : f.ui.MSChart1->LimitLines())
    shown << QString::number(limit.Line->isVisible());
  // The points are compared as text, so any change in a plotted value makes the lists differ.
  for (double value : f.ui.MSChart1->Model().Values()) shown << QString::number(value);
  return shown;
}

// Returns null until the alarm list has been made. Each caller triggers MenuFileAlarmList before
// using this.
QTableView* AlarmTable(const WindowFixture& f) {
  AlarmList* list = f.window->Alarms();
  return list ? teska::testing::Find<QTableView>(*list, QStringLiteral("AlarmTable")) : nullptr;
}

// Display-role text of one cell, as a user reads it, not the model's underlying value.
QString Cell(QTableView* table, int row, int column) {
  return table->model()->index(row, column).data().toString();
}

// Opens in Append mode so the followed log grows at its end, as a logger writing to it would. It
// checks every byte is written, and the QFile destructor closes the file when the helper returns.
void Append(const QString& path, const std::string& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::Append));
  QCOMPARE(file.write(bytes.data(), static_cast<qint64>(bytes.size())), static_cast<qint64>(bytes.size()));
}

}  // namespace

class WindowLimitsTest : public QObject {
  Q_OBJECT

 private slots:
  // The C locale fixes the decimal point in strings such as "501.5" and "25.60 C". Accessibility
  // is turned on before any window is built, for the Description and Name queries.
  void initTestCase() {
    QLocale::setDefault(QLocale::c());
    QAccessible::setActive(true);
  }

  // Worked values: Light Sensor 1 reads 500 + frame. Frame 2 gives 502, equal to the inclusive
  // warning max, so it is in limits. Frame 1 gives 501, below 501.5. Frame 3 gives 503, above 502
  // but not 504. Frame 5 gives 505, above 504. The gyro temperature at frame 3 is 25.4, above
  // 25.35. At frame 5 it is 25.6, above the exclusive 25.55, whose wording becomes "at or above".
  void aValueOutOfLimitsIsColouredTaggedAndDescribed_data() {
    QTest::addColumn<int>("frame");
    QTest::addColumn<int>("channel");
    QTest::addColumn<QColor>("colour");
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("description");
    // An in-limits box expects an empty tag and tooltip, and a description without any limit
    // clause.
    QTest::newRow("in limits at a range's end") << 2 << LightSensor1 << White << ""
                                                << ""
                                                << "SYST channel 6, no unit";
    QTest::newRow("warning low") << 1 << LightSensor1 << WarningAmber << "\u25BD"
                                 << "WARNING LOW: below the warning limit 501.5"
                                 << "SYST channel 6, no unit, WARNING LOW: below the warning limit 501.5";
    QTest::newRow("warning high") << 3 << LightSensor1 << WarningAmber << "\u25B3"
                                  << "WARNING HIGH: above the warning limit 502"
                                  << "SYST channel 6, no unit, WARNING HIGH: above the warning limit 502";
    QTest::newRow("critical high") << 5 << LightSensor1 << CriticalRed << "\u25B2"
                                   << "CRITICAL HIGH: above the critical limit 504"
                                   << "SYST channel 6, no unit, CRITICAL HIGH: above the critical limit 504";
    // Channel 15 reads -1 C against Temp Sensor 6's critical min 0. The limit colour replaces the
    // failed-sensor grey, while the tooltip keeps "sensor failed" before the limit text.
    QTest::newRow("a failed sensor's grey gives way, critical")
        << 1 << 15 << CriticalRed << "\u25BC"
        << "sensor failed; CRITICAL LOW: below the critical limit 0 C"
        << "SYST channel 15, unit C, sensor failed, CRITICAL LOW: below the critical limit 0 C";
    // Channel 16 reads 0 against Light Sensor 6's warning min 1: the warning colour replaces the
    // grey in the same way.
    QTest::newRow("a failed sensor's grey gives way, warning")
        << 1 << 16 << WarningAmber << "\u25BD"
        << "sensor failed; WARNING LOW: below the warning limit 1"
        << "SYST channel 16, no unit, sensor failed, WARNING LOW: below the warning limit 1";
    QTest::newRow("the other panel, warning")
        << 3 << GyroXTemp << WarningAmber << "\u25B3"
        << "WARNING HIGH: above the warning limit 25.35 C"
        << "MEMS channel 25, unit C, WARNING HIGH: above the warning limit 25.35 C";
    QTest::newRow("the other panel, at an end left out")
        << 5 << GyroXTemp << CriticalRed << "\u25B2"
        << "CRITICAL HIGH: at or above the critical limit 25.55 C"
        << "MEMS channel 25, unit C, CRITICAL HIGH: at or above the critical limit 25.55 C";
  }

  // No channel is chosen here, so the mark is never framed. A mark shows only when a tag is
  // expected.
  void aValueOutOfLimitsIsColouredTaggedAndDescribed() {
    QFETCH(int, frame);
    QFETCH(int, channel);
    QFETCH(QColor, colour);
    QFETCH(QString, tag);
    QFETCH(QString, tip);
    QFETCH(QString, description);
    WindowFixture f;
    // Counts one use of the limits dialog seam, which this test checks.
    f.ChooseLimits(WriteLimits(f));
    QCOMPARE(f.limitsRequests, 1);
    f.Paste(FrameText(6, 6));
    StepTo(f, frame);
    QLineEdit* box = f.ui.Text1[static_cast<std::size_t>(channel)];
    QCOMPARE(Base(f, channel), colour);
    QCOMPARE(Mark(f, channel)->Tag(), tag);
    QCOMPARE(Mark(f, channel)->isVisibleTo(f.window.get()), !tag.isEmpty());
    QVERIFY(!Mark(f, channel)->Framed());
    QCOMPARE(box->toolTip(), tip);
    QCOMPARE(Description(box), description);
    // The tag takes its room inside the box, which keeps its place and size.
    QCOMPARE(box->textMargins().right() > 0, !tag.isEmpty());
    // The mark covers the whole box, and the tag's room comes from the box's right text margin
    // rather than from resizing the box.
    QCOMPARE(Mark(f, channel)->geometry(), box->rect());
  }

  // Choosing a channel normally paints its box with the highlight. While the value is out of
  // limits, the limit colour stays and the highlight shows as a frame on the mark instead.
  void theLimitColourWinsOverTheHighlightWhichBecomesAFrame() {
    WindowFixture f;
    f.ChooseLimits(WriteLimits(f));
    f.Paste(FrameText(6, 6));
    f.ui.Option1[LightSensor1]->click();
    QCOMPARE(f.window->SelectedChannel(), LightSensor1);
    StepTo(f, 3);
    QCOMPARE(Base(f, LightSensor1), WarningAmber);
    QVERIFY(Mark(f, LightSensor1)->Framed());
    // At frame 2 the value 502 is in limits: the plain highlight returns and the mark hides.
    StepTo(f, 2);
    QCOMPARE(Base(f, LightSensor1), PaleYellow);
    QVERIFY(!Mark(f, LightSensor1)->Framed());
    QVERIFY(!Mark(f, LightSensor1)->isVisibleTo(f.window.get()));
    // Another channel chosen takes the highlight; the box keeps only its limit colour.
    StepTo(f, 5);
    // At frame 5 both boxes are critical (505 and 25.6). Only the newly chosen gyro box is framed,
    // and Light Sensor 1 keeps its colour and tag.
    f.ui.Option1[GyroXTemp]->click();
    QCOMPARE(Base(f, GyroXTemp), CriticalRed);
    QVERIFY(Mark(f, GyroXTemp)->Framed());
    QCOMPARE(Base(f, LightSensor1), CriticalRed);
    QVERIFY(!Mark(f, LightSensor1)->Framed());
    QCOMPARE(Mark(f, LightSensor1)->Tag(), QStringLiteral("\u25B2"));
  }

  // Lines over the plot only: the rows, axes, caption and points are those of a window
  // without limits.
  void theChartDrawsTheChannelsLimitsAsDashedLinesAndChangesNothingElse() {
    // The window without limits is the reference. Both are shown and exposed so the chart has a
    // real plot area for mapToPosition.
    WindowFixture plain;
    WindowFixture f;
    f.ChooseLimits(WriteLimits(f));
    for (WindowFixture* w : {&plain, &f}) {
      w->window->show();
      QVERIFY(QTest::qWaitForWindowExposed(w->window.get()));
      w->Paste(FrameText(6, 6));
      w->ui.Option1[LightSensor1]->click();
    }
    ChannelChart& chart = *f.ui.MSChart1;
    QCOMPARE(f.ui.Frame1->title(), plain.ui.Frame1->title());
    QCOMPARE(chart.Model().Values(), plain.ui.MSChart1->Model().Values());
    QCOMPARE(chart.Model().Labels(), plain.ui.MSChart1->Model().Labels());
    QCOMPARE(chart.AxisY()->min(), plain.ui.MSChart1->AxisY()->min());
    QCOMPARE(chart.AxisY()->max(), plain.ui.MSChart1->AxisY()->max());
    QCOMPARE(chart.AxisY()->titleText(), plain.ui.MSChart1->AxisY()->titleText());
    QCOMPARE(chart.AxisX()->tickInterval(), plain.ui.MSChart1->AxisX()->tickInterval());

    // One entry per limit line in the order LimitLines returns them: warning low, warning high,
    // critical low, critical high.
    struct Expected {
      LimitLevel Level;
      LimitSide Side;
      bool Drawn;
      double Value;
      Qt::PenStyle Style;
      QString Label;
    };
    // Light Sensor 1 has no critical min, so that line stays hidden and its other fields are not
    // checked. Low lines are dash-dot and high lines dashed.
    const Expected expected[] = {
        {LimitLevel::Warning, LimitSide::Low, true, 501.5, Qt::DashDotLine, "warning low 501.5"},
        {LimitLevel::Warning, LimitSide::High, true, 502, Qt::DashLine, "warning high 502"},
        {LimitLevel::Critical, LimitSide::Low, false, 0, Qt::DashDotLine, ""},
        {LimitLevel::Critical, LimitSide::High, true, 504, Qt::DashLine, "critical high 504"},
    };
    // Each drawn line spans the plot area from its left edge to its right edge.
    const QRectF area = chart.chart()->plotArea();
    for (std::size_t i = 0; i < 4; ++i) {
      const ChannelChart::LimitLine& line = chart.LimitLines()[i];
      QCOMPARE(line.Level, expected[i].Level);
      QCOMPARE(line.Side, expected[i].Side);
      QCOMPARE(line.Line->isVisible(), expected[i].Drawn);
      if (!expected[i].Drawn) continue;
      QCOMPARE(line.Line->pen().style(), expected[i].Style);
      QCOMPARE(line.Line->pen().color(), LimitLineColour(expected[i].Level));
      QCOMPARE(line.Label->text(), expected[i].Label);
      // The value is mapped to a scene y at x = 1. The comparison allows 0.01 because the mapping
      // is floating point, and the line must be horizontal.
      const double y = chart.chart()->mapToPosition(QPointF(1, expected[i].Value), chart.Series()).y();
      QVERIFY(std::abs(line.Line->line().y1() - y) < 0.01);
      QCOMPARE(line.Line->line().y2(), line.Line->line().y1());
      QCOMPARE(line.Line->line().x1(), area.left());
      QCOMPARE(line.Line->line().x2(), area.right());
    }
    // The description is the plain window's text followed by the drawn limits, in line order.
    QCOMPARE(chart.accessibleDescription(),
             plain.ui.MSChart1->accessibleDescription() +
                 QStringLiteral(", limits: warning low 501.5, warning high 502, critical high 504"));
    // A channel without limits draws none.
    f.ui.Option1[19]->click();
    // Channel 19 has no limits, so every line hides.
    for (const ChannelChart::LimitLine& line : chart.LimitLines()) QVERIFY(!line.Line->isVisible());
  }

  // Limits show only on the screen: the report and both exports hold the same bytes as a
  // window's without them, after the same steps through a log whose values leave their limits.
  void theReportAndExportsAreTheSameBytesWithLimits() {
    // Both windows open a log of the same name in their own folders and take the same steps, so
    // their files can be compared byte for byte.
    WindowFixture plain;
    WindowFixture f;
    f.ChooseLimits(WriteLimits(f));
    for (WindowFixture* w : {&plain, &f}) {
      w->OpenThroughMenu(w->WriteFile(QStringLiteral("pass.txt"), FrameText(6, 6)));
      StepTo(*w, 5);
      w->ui.Option1[GyroXTemp]->click();
      StepTo(*w, 4);
    }
    // At MEMS frame 4 the gyro reads 25.5, a warning, which confirms that limits were applied on
    // screen while the files were written.
    QCOMPARE(Base(f, GyroXTemp), WarningAmber);
    for (const char* name : {"pass.info", "pass_syst.csv", "pass_mems.csv"}) {
      QFile withLimits(f.Path(QString::fromLatin1(name)));
      QFile without(plain.Path(QString::fromLatin1(name)));
      QVERIFY2(withLimits.open(QIODevice::ReadOnly) && without.open(QIODevice::ReadOnly), name);
      const QByteArray bytes = without.readAll();
      QVERIFY2(!bytes.isEmpty(), name);
      QCOMPARE(withLimits.readAll(), bytes);
    }
    // Applying limits adds no file next to the log: only the limits file itself and the three
    // written files appear.
    QDir folder(f.dir.path());
    QCOMPARE(folder.entryList(QDir::Files, QDir::Name),
             (QStringList{"limits.toml", "pass.info", "pass.txt", "pass_mems.csv", "pass_syst.csv"}));
  }

  void aFileWithAMistakeIsRefusedWholeAndTheLimitsInUseStay() {
    WindowFixture f;
    const QString good = WriteLimits(f);
    f.ChooseLimits(good);
    f.Paste(FrameText(6, 6));
    StepTo(f, 3);
    const QString bad =
        f.WriteFile(QStringLiteral("bad.toml"),
                    "[\"Light Sensor 1\"]\nwarning = { max = 400 }\n\n[\"Light Sensor 1\"]\n");
    f.ChooseLimits(bad);
    QCOMPARE(f.errors.size(), 1);
    QVERIFY2(f.errors.front().startsWith(QStringLiteral("Cannot use the limits file|") + bad +
                                         QStringLiteral(":4:")),
             qPrintable(f.errors.front()));
    // Frame 3 reads 503, still a warning under the good limits.
    QCOMPARE(Base(f, LightSensor1), WarningAmber);
    QCOMPARE(f.rememberedLimits, good);
    QCOMPARE(f.window->Limits().File(), good);
    // A cancelled dialog changes nothing either.
    f.ChooseLimits(QString());
    QCOMPARE(f.window->Limits().File(), good);
    QCOMPARE(f.errors.size(), 1);
  }

  // The Clear Limits action is enabled only while a limits file is in use.
  void clearLimitsForgetsTheFileAndShowsAllAsWithoutLimits() {
    WindowFixture plain;
    WindowFixture f;
    auto* clear = teska::testing::Find<QAction>(*f.window, QStringLiteral("MenuFileClearLimits"));
    QVERIFY(!clear->isEnabled());
    f.ChooseLimits(WriteLimits(f));
    QVERIFY(clear->isEnabled());
    for (WindowFixture* w : {&plain, &f}) {
      w->Paste(FrameText(6, 6));
      w->ui.Option1[LightSensor1]->click();
      StepTo(*w, 5);
    }
    // At frame 5 the value 505 is critical, so the windows differ before clearing.
    QVERIFY(Shown(f) != Shown(plain));
    // Clearing must forget the remembered file and make everything in Shown match a window that
    // never had limits.
    clear->trigger();
    QCOMPARE(f.rememberedLimits, QString());
    QVERIFY(!clear->isEnabled());
    QCOMPARE(Shown(f), Shown(plain));
  }

  // The fourth fixture argument is the limits path remembered from an earlier run. It is applied
  // at start without opening the dialog, so limitsRequests stays 0.
  void theLimitsFileOfThisMachineAppliesAtTheNextStart() {
    QTemporaryDir machine;
    const QString path = QDir(machine.path()).filePath(QStringLiteral("limits.toml"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(TestLimits);
    file.close();
    WindowFixture f(test::FullStop, {}, {}, path);
    QCOMPARE(f.window->Limits().File(), path);
    f.Paste(FrameText(6, 6));
    StepTo(f, 5);
    QCOMPARE(Base(f, LightSensor1), CriticalRed);
    QCOMPARE(f.limitsRequests, 0);

    // Mended or spoiled meanwhile: a file that cannot be used now is said, not applied, and
    // stays the machine's file.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[\"Light Sensor 1\"]\nwarning = { max = \"high\" }\n");
    file.close();
    // The unusable file is reported in the status, not applied, and still remembered, so a mended
    // file applies at the next start.
    WindowFixture spoiled(test::FullStop, {}, {}, path);
    QVERIFY2(spoiled.Status().contains(QStringLiteral("Limits not applied: ") + path + QStringLiteral(":2:")),
             qPrintable(spoiled.Status()));
    QCOMPARE(spoiled.window->Limits().File(), QString());
    QCOMPARE(spoiled.rememberedLimits, path);
    spoiled.Paste(FrameText(6, 6));
    StepTo(spoiled, 5);
    // With no limits applied, 505 shows plain white.
    QCOMPARE(Base(spoiled, LightSensor1), White);
  }

  // Gyro values over the nine MEMS frames are 25.2, 25.3, 25.4, 25.5, 25.6, 25.2, 25.2, 25.5,
  // 25.6. Against the warning range up to 25.35, frames 3 to 5 and 8 to 9 are out. An excursion
  // reaching 25.6 is listed as CRITICAL, its worst level.
  void theAlarmListListsTheLoadsExcursionsAndADoubleClickGoesToTheFirstFrame() {
    WindowFixture f;
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    const QSize size = f.window->size();
    f.ChooseLimits(WriteLimits(f));
    // The X gyro's temperature leaves its limits at MEMS frames 3 to 5 and again from 8 on.
    std::string text = FrameText(2, 0);
    for (const int i : {1, 2, 3, 4, 5, 1, 1, 4, 5}) text += MemsLine(i) + "\r\n";
    f.Paste(text);
    teska::testing::Find<QAction>(*f.window, QStringLiteral("MenuFileAlarmList"))->trigger();
    AlarmList* list = f.window->Alarms();
    QVERIFY(list);
    QVERIFY(list->isWindow());
    QVERIFY(QTest::qWaitForWindowExposed(list));
    // Opening the list as its own window must not resize the main window, whose minimum size
    // equals its maximum.
    QCOMPARE(f.window->size(), size);
    QCOMPARE(f.window->minimumSize(), f.window->maximumSize());

    QTableView* table = AlarmTable(f);
    const QStringList header{"Channel",    "Level",       "Side",  "First frame",
                             "Last frame", "Worst value", "Frames"};
    for (int column = 0; column < header.size(); ++column)
      QCOMPARE(table->model()->headerData(column, Qt::Horizontal).toString(), header[column]);
    // By channel, then first frame: Light Sensor 1 at frame 1, the failed sensors all
    // along, then the X gyro's two.
    const QList<QStringList> rows{
        {"Light Sensor 1", "WARNING", "low", "1", "1", "501", "1"},
        {"Temp Sensor 6", "CRITICAL", "low", "1", "2, still raised", "-1.00 C", "2"},
        {"Light Sensor 6", "WARNING", "low", "1", "2, still raised", "0", "2"},
        {"Melexis Gyro X Temp", "CRITICAL", "high", "3", "5", "25.60 C", "3"},
        {"Melexis Gyro X Temp", "CRITICAL", "high", "8", "9, still raised", "25.60 C", "2"},
    };
    // "still raised" marks an excursion that lasts to the load's last frame of its kind: SYST
    // frame 2 and MEMS frame 9.
    QCOMPARE(table->model()->rowCount(), static_cast<int>(rows.size()));
    for (int row = 0; row < rows.size(); ++row) {
      QStringList cells;
      for (int column = 0; column < header.size(); ++column) cells << Cell(table, row, column);
      QCOMPARE(cells, rows[row]);
    }
    // The alarms raised now, named at the top with the file they were judged by.
    QCOMPARE(
        list->Summary()->text(),
        QStringLiteral("5 excursions over the load; 3 alarms still raised at its last frame: Temp Sensor 6 "
                       "CRITICAL, Light Sensor 6 WARNING, Melexis Gyro X Temp CRITICAL; limits from ") +
            f.window->Limits().File());
    // The summary's accessible name repeats its text, so assistive tools read the whole sentence.
    QCOMPARE(QAccessible::queryAccessibleInterface(list->Summary())->text(QAccessible::Name),
             list->Summary()->text());

    // Double-clicking row 4 chooses the gyro channel and goes to the excursion's first frame, 8,
    // which holds MemsLine(4), 25.50.
    QCOMPARE(f.window->SelectedChannel(), 0);
    teska::testing::DoubleClickRow(*table, table->model()->index(4, 0));
    QCOMPARE(f.window->SelectedChannel(), GyroXTemp);
    QCOMPARE(f.ui.HScroll1->Position(), 8);
    QCOMPARE(f.ui.Text2->text(), QStringLiteral("MEMS: #8 / 9"));
    QCOMPARE(f.ui.Text1[GyroXTemp]->text(), QStringLiteral("25.50"));
    QCOMPARE(f.window->size(), size);

    // Enter on a row goes there too.
    table->setCurrentIndex(table->model()->index(3, 0));
    // Return on the current row goes to row 3's first frame, 3.
    QTest::keyClick(table, Qt::Key_Return);
    QCOMPARE(f.ui.HScroll1->Position(), 3);
    QCOMPARE(f.ui.Text2->text(), QStringLiteral("MEMS: #3 / 9"));
    list->close();
  }

  // With no limits the table is empty, the summary begins "No limits in use" and no box shows a
  // mark.
  void withoutLimitsTheListSaysSoAndNothingIsMarked() {
    WindowFixture f;
    f.Paste(FrameText(6, 6));
    teska::testing::Find<QAction>(*f.window, QStringLiteral("MenuFileAlarmList"))->trigger();
    QCOMPARE(AlarmTable(f)->model()->rowCount(), 0);
    QVERIFY(teska::testing::Find<QLabel>(*f.window->Alarms(), QStringLiteral("AlarmSummary"))
                ->text()
                .startsWith(QStringLiteral("No limits in use")));
    for (int k = 0; k < teska::ChannelCount; ++k) QVERIFY(!Mark(f, k)->isVisibleTo(f.window.get()));
    f.window->Alarms()->close();
  }

  // A followed log's new frames are counted on, in the boxes and in the open list.
  void theAlarmListCountsOnAsAFollowedLogGrows() {
    // The log starts with two SYST frames and one MEMS frame at 25.2, which is in limits. That
    // gives three rows at first: Light Sensor 1 and the two failed sensors.
    WindowFixture f;
    f.ChooseLimits(WriteLimits(f));
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), FrameText(2, 0) + MemsLine(1) + "\r\n");
    f.OpenThroughMenu(log);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.ui.MenuFileFollow->trigger();
    teska::testing::Find<QAction>(*f.window, QStringLiteral("MenuFileAlarmList"))->trigger();
    QTableView* table = AlarmTable(f);
    // Waits until following has started before the log is appended to.
    QTRY_VERIFY_WITH_TIMEOUT(f.ui.Text7->text().startsWith(QStringLiteral("Following ")), Patience);
    QCOMPARE(table->model()->rowCount(), 3);  // Light Sensor 1 at frame 1, the failed sensors
    // MEMS frames 2 and 3 read 25.5 and 25.6, opening a gyro excursion from frame 2 that is still
    // raised at frame 3.
    Append(log, MemsLine(4) + "\r\n" + MemsLine(5) + "\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(table->model()->rowCount(), 4, Patience);
    QCOMPARE(Cell(table, 3, AlarmList::ChannelColumn), QStringLiteral("Melexis Gyro X Temp"));
    QCOMPARE(Cell(table, 3, AlarmList::FirstColumn), QStringLiteral("2"));
    QCOMPARE(Cell(table, 3, AlarmList::LastColumn), QStringLiteral("3, still raised"));
    // Frame 4 reads 25.2, back in limits, so the excursion ends at frame 3 and loses "still
    // raised".
    Append(log, MemsLine(1) + "\r\n");
    QTRY_COMPARE_WITH_TIMEOUT(Cell(table, 3, AlarmList::LastColumn), QStringLiteral("3"), Patience);
    f.window->Alarms()->close();
  }
};

// QTEST_MAIN supplies main() for this test object. The moc include is needed because the Q_OBJECT
// class is declared in this .cpp file.
QTEST_MAIN(WindowLimitsTest)
#include "tst_window_limits.moc"
