// SPDX-License-Identifier: GPL-3.0-or-later
// The mission window over an archive of 1,000,000 frames (generated once, 1,000 logs of a
// day's passes each, kept between runs): opening it and drawing one channel over the whole
// mission; one zoom step and one pan step; the same over two channels without limits and
// with limits lines, coloured bands and marked alarms; ticking a second channel; the memory it
// adds; zoom steps while another process imports 100 logs, beside the same steps without it.
// Run on demand from a release build with tests:
//   QT_QPA_PLATFORM=offscreen build/release-tests/tests/ui/mission/bench_mission
// TESKA_BENCH_DIR names the folder of the archive (default: a folder under the temp directory).
#include <fcntl.h>
#include <malloc.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>

#include "archive/import_log.h"
#include "archive/open_archive.h"
#include "core/limits/limits_file.h"
#include "mission_fixture.h"
#include "support/program_run.h"
#include "ui/mission/archive_link.h"
#include "ui/mission/mission_window.h"

namespace teska::ui::mission::test {
namespace {

using teska::testing::SystLineAt;
using teska::testing::WithValue;

constexpr int Logs = 1000;
constexpr int FramesPerPass = 60;  // 20 SYST and 40 MEMS frames, 20 s apart
constexpr int PassesPerLog = 17;   // about 1,000 frames a day
constexpr int SecondsBetweenPasses = 6000;
constexpr int Repeats = 9;
// The importer beside the window: another station's 100 logs of passes the archive did not hear, in
// the gaps between its passes of every tenth day from the first on, so that each import changes
// every channel from early in the mission on.
constexpr int ImportedLogs = 100;
constexpr int GapOffset = 2400;
constexpr const char* ImportingStation = "bench-importer";

QString BenchDir() {
  const QByteArray env = qgetenv("TESKA_BENCH_DIR");
  const QString dir = env.isEmpty() ? QDir::temp().filePath(QStringLiteral("teska-bench-mission"))
                                    : QString::fromLocal8Bit(env);
  QDir().mkpath(dir);
  return dir;
}

// One day of passes: SYST, MEMS, MEMS every 20 s; each line stamped with its UTC time. Offset
// moves every pass later by that many seconds, into the gaps between the passes of the day.
void WriteDay(const std::string& path, int day, int offset = 0) {
  std::ofstream out(path, std::ios::binary);
  char line[320];
  long long mission = 1000LL + offset + static_cast<long long>(day) * PassesPerLog * SecondsBetweenPasses;
  for (int pass = 0; pass < PassesPerLog; ++pass) {
    for (int i = 0; i < FramesPerPass; ++i) {
      const long long t = mission + 20LL * i;
      const long long utc = 1'767'225'600LL + t;  // the mission began on 2026-01-01
      const long long clock = utc % 86400;
      const int n = static_cast<int>(t % 997);
      std::snprintf(line, sizeof line, "2026-%02lld-%02lld %02lld:%02lld:%02lld UTC ",
                    (utc / 86400 - 20454) / 31 % 12 + 1, (utc / 86400 - 20454) % 28 + 1, clock / 3600,
                    clock / 60 % 60, clock % 60);
      std::string text = line;
      if (i % 3 == 0) {
        char voltage[5];
        char current[5];
        std::snprintf(voltage, sizeof voltage, "%04X", 0x0C00 + n % 300);
        std::snprintf(current, sizeof current, "%04X", 0x0400 - n % 200);
        const std::string syst = WithValue(WithValue(SystLineAt(t), 18, voltage), 20, current);
        std::snprintf(line, sizeof line, "DATA %s\r\n", syst.c_str());
      } else {
        std::snprintf(
            line, sizeof line,
            "DATA MEMS %lld 0.%02d -1.25 0.11 24.42 24.51 25.15 2.51 2.47 2.54 0.52 -1.25 0.09 24.10 "
            "24.60 23.62 2.50 22.01 -32.31 12.07\r\n",
            t, n % 100);
      }
      out << text << line;
    }
    mission += SecondsBetweenPasses;
  }
}

QString MillionFrameArchive() {
  const QString path = QDir(BenchDir()).filePath(QStringLiteral("mission.teska"));
  if (QFile::exists(path)) return path;
  const QString part = path + QStringLiteral(".part");
  QFile::remove(part);
  QElapsedTimer made;
  made.start();
  {
    const auto store = archive::OpenArchiveStore(part.toStdString(), archive::OpenMode::Create, {});
    for (int day = 0; day < Logs; ++day) {
      const std::string log = QDir(BenchDir()).filePath(QStringLiteral("day%1.txt").arg(day)).toStdString();
      WriteDay(log, day);
      archive::ImportOptions options;
      options.Station = "bench";
      if (archive::ImportLog(*store, log, options).LogFailure) qFatal("cannot import %s", log.c_str());
      std::remove(log.c_str());
    }
  }
  QFile::rename(part, path);
  qInfo("made the archive of %d frames in %lld s", Logs * PassesPerLog * FramesPerPass,
        made.elapsed() / 1000);
  return path;
}

long StatusKilobytes(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::strlen(field)));
  }
  return -1;
}

void ForgetPeak() {
  std::ofstream("/proc/self/clear_refs") << "5";
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void Report(const char* what, const std::vector<double>& ms, double goal) {
  std::printf("%-58s median %8.1f ms (min %.1f, max %.1f; goal <= %.0f ms)\n", what, Median(ms),
              *std::min_element(ms.begin(), ms.end()), *std::max_element(ms.begin(), ms.end()), goal);
  std::fflush(stdout);
}

void Wheel(QWidget* widget, QPoint at, int steps) {
  QWheelEvent event(QPointF(at), QPointF(widget->mapToGlobal(at)), QPoint(), QPoint(0, 120 * steps),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(widget, &event);
}

double Percentile(std::vector<double> values, double share) {
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1,
                         static_cast<std::size_t>(share * static_cast<double>(values.size())))];
}

// Zoom steps (in and out by turns, at the middle of the plot) as an operator's wheel makes
// them: each step's wheel event is posted and waits its turn in the window's event loop, and a
// step lasts until the plot has taken it and drawn itself anew. Between steps the loop runs on
// for a moment. Beside them, the worst lateness of a 10 ms timer: how long the window's thread
// was held by anything else.
struct StepFigures {
  std::vector<double> Steps;
  double WorstLateness = 0;
};

StepFigures ZoomSteps(TrendPlot& plot, int most, const std::function<bool()>& goOn) {
  StepFigures figures;
  QElapsedTimer clock;
  clock.start();
  qint64 last = clock.nsecsElapsed();
  QTimer tick;
  tick.setTimerType(Qt::PreciseTimer);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const qint64 now = clock.nsecsElapsed();
    figures.WorstLateness = std::max(figures.WorstLateness, static_cast<double>(now - last) / 1e6 - 10.0);
    last = now;
  });
  bool moved = false;
  const QMetaObject::Connection view =
      QObject::connect(&plot, &TrendPlot::ViewChanged, [&] { moved = true; });
  tick.start(10);
  for (int i = 0; i < most && goOn(); ++i) {
    QElapsedTimer timer;
    timer.start();
    moved = false;
    const QPoint at = plot.PlotArea().center();
    QCoreApplication::postEvent(&plot, new QWheelEvent(QPointF(at), QPointF(plot.mapToGlobal(at)), QPoint(),
                                                       QPoint(0, i % 2 == 0 ? 120 : -120), Qt::NoButton,
                                                       Qt::NoModifier, Qt::NoScrollPhase, false));
    while (!moved) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    plot.repaint();
    figures.Steps.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    QTest::qWait(15);
  }
  QObject::disconnect(view);
  return figures;
}

void ReportSteps(const char* what, const StepFigures& figures) {
  const std::vector<double>& ms = figures.Steps;
  std::printf(
      "%-58s median %6.1f ms, 95th percentile %6.1f ms, max %6.1f ms over %zu steps "
      "(goals <= 16, <= 50 ms); a 10 ms timer at most %.1f ms late (goal <= 100 ms)\n",
      what, Median(ms), Percentile(ms, 0.95), *std::max_element(ms.begin(), ms.end()), ms.size(),
      figures.WorstLateness);
  std::fflush(stdout);
}

QStringList ImporterLogs() {
  QStringList logs;
  for (int day = 0; day < Logs; day += Logs / ImportedLogs) {
    const QString log = QDir(BenchDir()).filePath(QStringLiteral("gaps%1.txt").arg(day));
    if (!QFile::exists(log)) WriteDay(log.toStdString(), day, GapOffset);
    logs.append(log);
  }
  return logs;
}

// teska-archive run with arguments, its output dropped; started, or run to its end.
pid_t StartArchiveProgram(const QStringList& arguments) {
  std::vector<std::string> args;
  for (const QString& argument : arguments) args.push_back(argument.toStdString());
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  const pid_t child = teska::testing::StartProgram(TESKA_ARCHIVE_PROGRAM, args, null, null, null);
  ::close(null);
  return child;
}

int RunArchiveProgram(const QStringList& arguments) {
  int status = 0;
  ::waitpid(StartArchiveProgram(arguments), &status, 0);
  return teska::testing::ExitCodeOf(status);
}

// Zoom steps in from the whole mission, pan steps, and zoom steps out to it again, each
// until the plot has drawn itself anew: the time that passed, and the processor time the
// window's thread took, which others sharing the machine change less.
struct Steps {
  std::vector<double> ZoomIn;
  std::vector<double> Pan;
  std::vector<double> ZoomOut;
  std::vector<double> ZoomInCpu;
  std::vector<double> PanCpu;
  std::vector<double> ZoomOutCpu;
};

double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

Steps ZoomPanZoom(TrendPlot& plot) {
  Steps steps;
  auto timed = [&](std::vector<double>& into, std::vector<double>& cpu, const std::function<void()>& step) {
    QElapsedTimer timer;
    timer.start();
    const double cpuBefore = ThreadCpuMs();
    step();
    plot.repaint();
    into.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    cpu.push_back(ThreadCpuMs() - cpuBefore);
  };
  for (int i = 0; i < Repeats * 3; ++i)
    timed(steps.ZoomIn, steps.ZoomInCpu, [&] { Wheel(&plot, plot.PlotArea().center(), 1); });
  for (int i = 0; i < Repeats * 3; ++i)
    timed(steps.Pan, steps.PanCpu,
          [&] { QTest::keyClick(&plot, i % 2 == 0 ? Qt::Key_Left : Qt::Key_Right); });
  for (int i = 0; i < Repeats * 3; ++i)
    timed(steps.ZoomOut, steps.ZoomOutCpu, [&] { Wheel(&plot, plot.PlotArea().center(), -1); });
  return steps;
}

}  // namespace

class MissionBench : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    name_ = MillionFrameArchive();
    if (const auto failure = link_.Open(name_, ArchiveLink::IfMissing::Refuse)) QFAIL(qPrintable(*failure));
    // The first reading keeps the series copies a later opening finds.
    MissionWindow warm(link_, {"."});
    const MissionControls warmUi(warm);
    warmUi.Channels->SetTicked(18, true);
    warmUi.Channels->SetTicked(19, true);
    warmUi.Channels->SetTicked(23, true);
  }

  void OpenAndDrawOneChannel() {
    std::vector<double> open;
    std::vector<double> draw;
    std::vector<double> table;
    for (int i = 0; i < Repeats; ++i) {
      QElapsedTimer timer;
      timer.start();
      MissionWindow window(link_, {"."});
      const MissionControls ui(window);
      window.resize(1280, 800);
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      const double shown = static_cast<double>(timer.nsecsElapsed()) / 1e6;
      ui.Channels->SetTicked(18, true);
      ui.Plot->repaint();
      open.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
      draw.push_back(open.back() - shown);
      QVERIFY(QTest::qWaitFor([&] { return window.LogsRead(); }, 60000));
      table.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
      QCOMPARE(ui.Plot->Series().front().Frames->X.size(),
               static_cast<std::size_t>(Logs * PassesPerLog * 20));
    }
    Report("open the window, draw Battery Voltage (340,000 points)", open, 300);
    Report("  of which reading and drawing the channel", draw, 300);
    Report("  ...and its table of 1,000 logs filled (off its thread)", table, 0);
  }

  // The same on an archive whose series copies are not kept yet (a new archive, or the first
  // opening after an older version changed it): the channel is read from every frame.
  void OpenAndDrawOneChannelWithoutKeptCopies() {
    std::vector<double> draw;
    for (int i = 0; i < Repeats; ++i) {
      ForgetKeptCopies();
      MissionWindow window(link_, {"."});
      const MissionControls ui(window);
      window.resize(1280, 800);
      window.show();
      QVERIFY(QTest::qWaitForWindowExposed(&window));
      QElapsedTimer timer;
      timer.start();
      ui.Channels->SetTicked(18, true);
      ui.Plot->repaint();
      draw.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
      QCOMPARE(ui.Plot->Series().front().Frames->X.size(),
               static_cast<std::size_t>(Logs * PassesPerLog * 20));
      QVERIFY(QTest::qWaitFor([&] { return window.LogsRead(); }, 60000));
    }
    Report("draw Battery Voltage without its kept copy", draw, 300);
  }

  void ZoomAndPanSteps() {
    MissionWindow window(link_, {"."});
    const MissionControls ui(window);
    window.resize(1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ui.Channels->SetTicked(23, true);  // a MEMS channel: 680,000 points
    TrendPlot& plot = *ui.Plot;
    plot.repaint();
    std::vector<double> zoomIn;
    std::vector<double> zoomOut;
    std::vector<double> pan;
    for (int i = 0; i < Repeats * 3; ++i) {
      QElapsedTimer timer;
      timer.start();
      Wheel(&plot, plot.PlotArea().center(), 1);
      plot.repaint();
      zoomIn.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    for (int i = 0; i < Repeats * 3; ++i) {
      QElapsedTimer timer;
      timer.start();
      QTest::keyClick(&plot, i % 2 == 0 ? Qt::Key_Left : Qt::Key_Right);
      plot.repaint();
      pan.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    for (int i = 0; i < Repeats * 3; ++i) {
      QElapsedTimer timer;
      timer.start();
      Wheel(&plot, plot.PlotArea().center(), -1);
      plot.repaint();
      zoomOut.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    Report("zoom step in (from the whole mission)", zoomIn, 16);
    Report("pan step (a tenth of the view)", pan, 16);
    Report("zoom step out (to the whole mission)", zoomOut, 16);
  }

  // Zoom and pan steps over both kinds at once (Battery Voltage, 340,000 points, and a MEMS
  // channel, 680,000), without limits and then with limits on both that a tenth of their
  // values leave (warning) and a fiftieth (critical): limit lines, bands coloured and tens of
  // thousands of alarms to mark in the columns at each step.
  void ZoomStepsWithLimits() {
    MissionWindow window(link_, {"."});
    const MissionControls ui(window);
    window.resize(1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ui.Channels->SetTicked(18, true);
    ui.Channels->SetTicked(22, true);
    TrendPlot& plot = *ui.Plot;
    // The table of logs is read on another thread, which would share the processor with the steps.
    // Filled, it takes room from the plot, which a wider window gives back.
    QVERIFY(QTest::qWaitFor([&] { return window.LogsRead(); }, 60000));
    window.resize(1920, 800);
    QApplication::processEvents();
    plot.repaint();
    const Steps without = ZoomPanZoom(plot);
    std::string text;
    for (const PlotSeries& s : plot.Series()) {
      std::vector<double> sorted;
      for (const double v : s.Values) {
        if (!std::isnan(v)) sorted.push_back(v);
      }
      std::sort(sorted.begin(), sorted.end());
      auto at = [&](double share) {
        return sorted[static_cast<std::size_t>(share * static_cast<double>(sorted.size()))];
      };
      text += "[\"" + limits::LimitsNameOf(s.Channel) + "\"]\nwarning = { max = " + TomlNumber(at(0.9)) +
              " }\ncritical = { max = " + TomlNumber(at(0.98)) + " }\n";
    }
    limits::LimitsReading reading = limits::ParseLimitsText(text, "bench.toml");
    QVERIFY(reading.Read());
    std::vector<double> set;
    for (int i = 0; i < Repeats; ++i) {
      QElapsedTimer timer;
      timer.start();
      window.SetLimits(i % 2 == 0 ? reading.Limits : limits::LimitSet());
      plot.repaint();
      if (i % 2 == 0) set.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::size_t alarms = 0;
    for (const PlotSeries& s : plot.Series()) alarms += s.Alarms ? s.Alarms->size() : 0;
    const std::vector<limits::AlarmLevel>& marks = plot.AlarmColumnsShown();
    const auto marked = std::count_if(marks.begin(), marks.end(), [](limits::AlarmLevel level) {
      return level != limits::AlarmLevel::None;
    });
    const Steps with = ZoomPanZoom(plot);
    std::printf(
        "with limits: %zu alarm runs, %td of %zu columns marked at the whole mission, %zu limit lines\n",
        alarms, marked, marks.size(), plot.LimitLines().size());
    Report("limits set: alarms found on 2 channels (1,020,000 points)", set, 0);
    Report("zoom step in, 2 channels, no limits", without.ZoomIn, 16);
    Report("zoom step in, 2 channels, limits", with.ZoomIn, 16);
    Report("  processor time, no limits", without.ZoomInCpu, 16);
    Report("  processor time, limits", with.ZoomInCpu, 16);
    Report("pan step, 2 channels, no limits", without.Pan, 16);
    Report("pan step, 2 channels, limits", with.Pan, 16);
    Report("  processor time, no limits", without.PanCpu, 16);
    Report("  processor time, limits", with.PanCpu, 16);
    Report("zoom step out, 2 channels, no limits", without.ZoomOut, 16);
    Report("zoom step out, 2 channels, limits", with.ZoomOut, 16);
    Report("  processor time, no limits", without.ZoomOutCpu, 16);
    Report("  processor time, limits", with.ZoomOutCpu, 16);
  }

  void TickASecondChannel() {
    MissionWindow window(link_, {"."});
    const MissionControls ui(window);
    window.resize(1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ui.Channels->SetTicked(18, true);
    ui.Plot->repaint();
    std::vector<double> tick;
    for (int i = 0; i < Repeats; ++i) {
      QElapsedTimer timer;
      timer.start();
      ui.Channels->SetTicked(19, true);
      ui.Plot->repaint();
      tick.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
      ui.Channels->SetTicked(19, false);
    }
    Report("tick a second channel (Bus Voltage)", tick, 200);
  }

  // Zoom steps while another process imports 100 logs into the archive (each its own
  // transaction) and until the window shows all of it, beside the same steps without the import. The
  // archive is left as it was: the imported logs are taken out again.
  void ZoomStepsBesideAnImport() {
    const QStringList logs = ImporterLogs();
    const QStringList removal =
        QStringList{QStringLiteral("remove"), name_} + logs +
        QStringList{QStringLiteral("--station"), QString::fromLatin1(ImportingStation)};
    RunArchiveProgram(removal);  // a run stopped before its end left them in
    MissionWindow window(link_, {"."});
    const MissionControls ui(window);
    window.resize(1280, 800);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ui.Channels->SetTicked(23, true);  // a MEMS channel: 680,000 points
    TrendPlot& plot = *ui.Plot;
    plot.repaint();
    const std::size_t before = plot.Series().front().Frames->X.size();
    const StepFigures alone = ZoomSteps(plot, 300, [] { return true; });

    const pid_t importer =
        StartArchiveProgram(QStringList{QStringLiteral("add"), name_} + logs +
                            QStringList{QStringLiteral("--station"), QString::fromLatin1(ImportingStation)});
    // Until the import has ended and the window shows all of it.
    const std::size_t imported = static_cast<std::size_t>(ImportedLogs) * PassesPerLog * 40;
    int status = 0;
    bool importing = true;
    QElapsedTimer took;
    took.start();
    double importSeconds = 0;
    const StepFigures beside = ZoomSteps(plot, 100000, [&] {
      if (importing && ::waitpid(importer, &status, WNOHANG) != 0) {
        importing = false;
        importSeconds = static_cast<double>(took.elapsed()) / 1000.0;
      }
      return (importing || plot.Series().front().Frames->X.size() != before + imported) &&
             took.elapsed() < 120000;
    });
    const double followSeconds = static_cast<double>(took.elapsed()) / 1000.0;
    QVERIFY(!importing);
    QCOMPARE(teska::testing::ExitCodeOf(status), 0);
    QCOMPARE(plot.Series().front().Frames->X.size(), before + imported);
    std::printf("import of %d logs beside the window: %.1f s; the window showed all of it after %.1f s\n",
                ImportedLogs, importSeconds, followSeconds);
    ReportSteps("zoom step, alone", alone);
    ReportSteps("zoom step, beside an import of 100 logs", beside);
    QCOMPARE(RunArchiveProgram(removal), 0);
  }

  // Resident memory the window adds at its peak while it opens, draws and zooms through
  // channels: a MEMS channel alone (the longest), then a SYST channel beside it.
  void MemoryItAdds() {
    for (const std::vector<int>& channels : {std::vector<int>{23}, std::vector<int>{18, 23}}) {
      QApplication::processEvents();
      // Memory freed before goes back to the system, so that reusing it is not counted as nothing.
      malloc_trim(0);
      ForgetPeak();
      const long before = StatusKilobytes("VmRSS:");
      const long anonBefore = StatusKilobytes("RssAnon:");
      long anon = 0;
      {
        MissionWindow window(link_, {"."});
        const MissionControls ui(window);
        window.resize(1280, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const long shown = StatusKilobytes("RssAnon:") - anonBefore;
        for (const int channel : channels) ui.Channels->SetTicked(channel, true);
        const long ticked = StatusKilobytes("RssAnon:") - anonBefore;
        const long tickPeak = StatusKilobytes("VmHWM:") - before;
        QVERIFY(QTest::qWaitFor([&] { return window.LogsRead(); }, 60000));
        std::printf(
            "   (window shown %.1f MiB, channels read %.1f MiB, peak so far %.1f MiB, table read %.1f MiB)\n",
            static_cast<double>(shown) / 1024.0, static_cast<double>(ticked) / 1024.0,
            static_cast<double>(tickPeak) / 1024.0,
            static_cast<double>(StatusKilobytes("RssAnon:") - anonBefore) / 1024.0);
        for (int i = 0; i < 10; ++i) {
          Wheel(ui.Plot, ui.Plot->PlotArea().center(), 1);
          ui.Plot->repaint();
        }
        anon = StatusKilobytes("RssAnon:") - anonBefore;
      }
      const long peak = StatusKilobytes("VmHWM:");
      std::printf(
          "%-58s %8.1f MiB at its peak (goal <= 64 MiB); anonymous memory added while open %.1f MiB\n",
          channels.size() == 1 ? "memory added: one MEMS channel (680,000 points)"
                               : "memory added: a SYST and a MEMS channel",
          static_cast<double>(peak - before) / 1024.0, static_cast<double>(anon) / 1024.0);
    }
  }

 private:
  // Drops the archive's kept series copies behind the window's back, as another program's
  // change of every frame would.
  void ForgetKeptCopies() const {
    sqlite3* db = nullptr;
    const bool dropped =
        sqlite3_open_v2(name_.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "DELETE FROM series_cache", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    if (!dropped) qFatal("cannot drop the kept series copies of %s", qPrintable(name_));
  }

  QString name_;
  ArchiveLink link_{QStringLiteral("bench")};
};

}  // namespace teska::ui::mission::test

QTEST_MAIN(teska::ui::mission::test::MissionBench)
#include "bench_mission.moc"
