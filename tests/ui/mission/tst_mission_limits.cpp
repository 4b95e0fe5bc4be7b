// SPDX-License-Identifier: GPL-3.0-or-later
// Limits in the mission window on a real archive file, through the real widgets: each
// ticked channel's range ends as lines on its axis, bands coloured where a column's values
// leave the limits, a tick under every column in which an alarm was active (one short alarm
// among thousands of frames, at every zoom step down to the narrowest), the read-out's words
// for both, and a plot without limits drawn exactly as before.
#include <QApplication>
#include <QImage>
#include <QTest>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "core/limits/limits_file.h"
#include "mission/boot_segments.h"
#include "mission/column_readout.h"
#include "mission_fixture.h"
#include "ui/limits/limit_style.h"

namespace teska::ui::mission::test {
namespace {

using limits::AlarmLevel;
using limits::LimitLevel;
using limits::LimitSide;
using limits::ValueState;

constexpr int AlarmStart = 20000;  // mission time of the long pass's first frame
constexpr int LongFrames = 3000;   // ten seconds apart
constexpr int AlarmFrame = 2000;   // this frame and the next are out of limits: an alarm
constexpr int LoneFrame = 1000;    // out of limits alone: no alarm

// Where the long pass's frame i stands on the plot's axis. The pass has no reception times:
// it is a boot of its own, which the mission-time axis lays after the fixture's passes.
double LongTime(const TrendPlot& plot, int i) {
  const teska::mission::BootLayout* layout = plot.SplitLayout();
  return (layout != nullptr ? layout->Segments.back().Offset : 0.0) + AlarmStart + 10.0 * i;
}

// A pass without reception times whose battery voltage stays at one value but for the
// frames out of limits, which take a higher one.
std::string LongPass() {
  std::string log = "AOS TESKA-5\r\n";
  for (int i = 0; i < LongFrames; ++i) {
    const bool out = i == LoneFrame || i == AlarmFrame || i == AlarmFrame + 1;
    log += "DATA " + testing::WithValue(testing::SystLineAt(AlarmStart + 10 * i), 18, out ? "0F00" : "0C00") +
           "\r\n";
  }
  return log;
}

void Wheel(QWidget* widget, QPoint at, int steps) {
  QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, 120 * steps),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

// Battery voltage: critical above a value between the highest the archive holds in limits
// and the one out of limits, warning a little below; two frames in a row raise the alarm.
limits::LimitSet BatteryLimits(const TrendPlot& plot, double& critical) {
  const std::span<const double> values = plot.Series().front().Values;
  std::set<double> distinct;
  for (const double v : values) {
    if (!std::isnan(v)) distinct.insert(v);
  }
  const double out = *distinct.rbegin();
  const double highestIn = *std::next(distinct.rbegin());
  critical = (out + highestIn) / 2;
  const std::string text =
      "[\"Battery Voltage\"]\nwarning = { max = " + TomlNumber(critical - (out - highestIn) / 8) +
      " }\ncritical = { max = " + TomlNumber(critical) + " }\nmin_violations = 2\n";
  limits::LimitsReading reading = limits::ParseLimitsText(text, "limits.toml");
  if (!reading.Read()) qFatal("%s", reading.Failure->Message().c_str());
  return reading.Limits;
}

// The pixel column of the plot a time falls in.
int ColumnAt(const TrendPlot& plot, double time) {
  const trend::Span view = plot.View();
  return teska::mission::PixelColumnOf(time, view.Left, view.Right, plot.PlotArea().width());
}

QPoint PlaceOf(const TrendPlot& plot, double time) {
  return QPoint(plot.PlotArea().left() + ColumnAt(plot, time), plot.PlotArea().center().y());
}

int Marked(const std::vector<AlarmLevel>& columns) {
  return static_cast<int>(std::count_if(columns.begin(), columns.end(),
                                        [](AlarmLevel level) { return level != AlarmLevel::None; }));
}

bool Near(const QColor& a, const QColor& b) {
  return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
}

}  // namespace

class MissionLimitsTest : public QObject {
  Q_OBJECT

 private slots:
  void AnAlarmAmongThousandsOfFramesIsMarkedAtEveryZoom() {
    MissionFixture fixture;
    fixture.ImportElsewhere(fixture.WriteLog(QStringLiteral("long.txt"), LongPass()));
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    ui.Channels->SetTicked(18, true);
    TrendPlot& plot = *ui.Plot;
    const QImage without = plot.grab().toImage();
    const QStringList readoutWithout = plot.ReadoutAt(PlaceOf(plot, LongTime(plot, AlarmFrame)));
    QVERIFY(plot.LimitLines().empty());
    QCOMPARE(Marked(plot.AlarmColumnsShown()), 0);
    double critical = 0;
    window.SetLimits(BatteryLimits(plot, critical));

    // The whole mission: the two ends drawn, the alarm's column ticked red, and the lone
    // value's column coloured but not ticked (it raised no alarm).
    const std::vector<TrendPlot::LimitLine> lines = plot.LimitLines();
    QCOMPARE(lines.size(), 2u);
    QCOMPARE(lines[1].Level, LimitLevel::Critical);
    QCOMPARE(lines[1].Side, LimitSide::High);
    QCOMPARE(lines[1].Value, critical);
    QVERIFY(lines[0].Y > lines[1].Y);  // the warning end lies below the critical one
    QVERIFY(lines[1].Y > plot.PlotArea().top() && lines[1].Y < plot.PlotArea().bottom());
    const std::vector<AlarmLevel>& whole = plot.AlarmColumnsShown();
    QCOMPARE(whole[static_cast<std::size_t>(ColumnAt(plot, LongTime(plot, AlarmFrame)))],
             AlarmLevel::Critical);
    QVERIFY(Marked(whole) <= 2);
    const std::vector<ValueState> bands = plot.BandStates(0);
    const std::vector<trend::Column>& columns = plot.ColumnsShown(0);
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const bool lone = columns[k].Index == ColumnAt(plot, LongTime(plot, LoneFrame));
      const bool alarm = columns[k].Index == ColumnAt(plot, LongTime(plot, AlarmFrame));
      QCOMPARE(bands[k], lone || alarm ? ValueState::CriticalHigh : ValueState::InLimits);
      if (lone) QCOMPARE(whole[static_cast<std::size_t>(columns[k].Index)], AlarmLevel::None);
    }
    // Drawn: a red tick under the alarm's column, where the time axis stands.
    const QImage with = plot.grab().toImage();
    const int tickX = plot.PlotArea().left() + ColumnAt(plot, LongTime(plot, AlarmFrame));
    QVERIFY(Near(with.pixelColor(tickX, plot.PlotArea().bottom() + 3), CriticalLine));
    QVERIFY(!Near(without.pixelColor(tickX, plot.PlotArea().bottom() + 3), CriticalLine));

    // Zoomed in step by step about the alarm down to the narrowest view: always ticked.
    int steps = 0;
    for (; steps < 100 && plot.View().Right - plot.View().Left > plot.NarrowestView(); ++steps) {
      Wheel(&plot, PlaceOf(plot, LongTime(plot, AlarmFrame)), 1);
      const std::vector<AlarmLevel>& marks = plot.AlarmColumnsShown();
      QCOMPARE(marks.size(), static_cast<std::size_t>(plot.PlotArea().width()));
      QCOMPARE(marks[static_cast<std::size_t>(ColumnAt(plot, LongTime(plot, AlarmFrame)))],
               AlarmLevel::Critical);
      QCOMPARE(marks[static_cast<std::size_t>(ColumnAt(plot, LongTime(plot, AlarmFrame + 1)))],
               AlarmLevel::Critical);
    }
    QVERIFY(steps > 20);
    QCOMPARE(plot.View().Right - plot.View().Left, plot.NarrowestView());
    QCOMPARE(Marked(plot.AlarmColumnsShown()),
             ColumnAt(plot, LongTime(plot, AlarmFrame + 1)) - ColumnAt(plot, LongTime(plot, AlarmFrame)) + 1);

    // The read-out names the value's state and the column's alarm.
    const QString atAlarm = plot.ReadoutAt(PlaceOf(plot, LongTime(plot, AlarmFrame))).value(1);
    QVERIFY2(atAlarm.contains(QStringLiteral(" | CRITICAL HIGH: above the critical limit ")) &&
                 atAlarm.endsWith(QStringLiteral(" | CRITICAL alarm in this column")),
             qPrintable(atAlarm));
    const QString beside = plot.ReadoutAt(PlaceOf(plot, LongTime(plot, AlarmFrame - 1))).value(1);
    QVERIFY2(beside.endsWith(QStringLiteral(" | in limits | no alarm in this column")), qPrintable(beside));
    plot.ZoomAt(LongTime(plot, LoneFrame), 1);
    plot.PanBy(LongTime(plot, LoneFrame) - (plot.View().Left + plot.View().Right) / 2);
    const QString lone = plot.ReadoutAt(PlaceOf(plot, LongTime(plot, LoneFrame))).value(1);
    QVERIFY2(lone.contains(QStringLiteral("CRITICAL HIGH")) &&
                 lone.endsWith(QStringLiteral("no alarm in this column")),
             qPrintable(lone));

    // Without limits again: drawn and read out exactly as before any were set.
    window.SetLimits(limits::LimitSet());
    plot.ShowWhole();
    QVERIFY(plot.LimitLines().empty());
    QCOMPARE(Marked(plot.AlarmColumnsShown()), 0);
    QCOMPARE(plot.grab().toImage(), without);
    QCOMPARE(plot.ReadoutAt(PlaceOf(plot, LongTime(plot, AlarmFrame))), readoutWithout);
  }

  // Each ticked channel with limits has its own lines, on its own axis; one without has none.
  void EachTickedChannelDrawsItsOwnLimits() {
    MissionFixture fixture;
    MissionWindow& window = fixture.OpenWindow();
    const MissionControls ui(window);
    ui.Channels->SetTicked(18, true);
    ui.Channels->SetTicked(20, true);  // battery current, on the right axis
    ui.Channels->SetTicked(19, true);
    TrendPlot& plot = *ui.Plot;
    const std::vector<ValueAxis> axes = plot.ValueAxes();
    QCOMPARE(axes.size(), 2u);
    // Each channel's limits in the middle of its own axis's range.
    auto middle = [](const ValueAxis& axis) {
      return (axis.Bottom + axis.Top) / 2 * std::pow(10.0, axis.Exponent);
    };
    const std::string text = "[\"Battery Voltage\"]\ncritical = { min = " + TomlNumber(middle(axes[0])) +
                             " }\n[\"Battery Current\"]\nwarning = { max = " + TomlNumber(middle(axes[1])) +
                             " }\n";
    limits::LimitsReading reading = limits::ParseLimitsText(text, "limits.toml");
    QVERIFY2(reading.Read(), reading.Read() ? "" : reading.Failure->Message().c_str());
    window.SetLimits(reading.Limits);
    const std::vector<TrendPlot::LimitLine> lines = plot.LimitLines();
    QCOMPARE(lines.size(), 2u);
    QCOMPARE(lines[0].Channel, 18);
    QCOMPARE(lines[0].Level, LimitLevel::Critical);
    QCOMPARE(lines[0].Side, LimitSide::Low);
    QCOMPARE(lines[1].Channel, 20);
    QCOMPARE(lines[1].Level, LimitLevel::Warning);
    QCOMPARE(lines[1].Side, LimitSide::High);
    const QRect area = plot.PlotArea();
    for (const TrendPlot::LimitLine& line : lines) QVERIFY(std::abs(line.Y - area.center().y()) <= 2);
    // Unticked, a channel's lines go with it.
    ui.Channels->SetTicked(20, false);
    QCOMPARE(plot.LimitLines().size(), 1u);
  }
};

}  // namespace teska::ui::mission::test

QTEST_MAIN(teska::ui::mission::test::MissionLimitsTest)
#include "tst_mission_limits.moc"
