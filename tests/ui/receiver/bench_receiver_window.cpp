// SPDX-License-Identifier: GPL-3.0-or-later
// How long a frame takes from a KISS server on the loopback address to the window's boxes:
// received, written to the station log, read by the follower, shown in both panels, the
// report and exports written and the chart extended. Run on demand from a release build;
// it is no test.
//
//   QT_QPA_PLATFORM=offscreen ./bench_receiver_window -median 9
//     TESKA_BENCH_SECONDS  how long the paced run at 1,000 frames a second lasts (default 5)
//
// Each benchmark prints the latencies it saw (median, 99th percentile, worst) beside
// QBENCHMARK's time per iteration.
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "support/receiver_test_support.h"
#include "ui/following/followed_log.h"
#include "window_fixture.h"

using namespace teska::ui;
using teska::receiver::testing::Ax25Ui;
using teska::receiver::testing::DataFrame;
using teska::receiver::testing::LoopbackServer;
using teska::receiver::testing::PassTime;
using teska::receiver::testing::StampFrame;
using teska::ui::test::Find;
using teska::ui::test::SystLine;
using teska::ui::test::WindowFixture;
using Clock = std::chrono::steady_clock;

namespace {

std::string StampedSyst(int n) {
  return StampFrame(PassTime + n) + DataFrame(Ax25Ui("DATA " + SystLine(n) + "\r"));
}

// Frames of the load, stored or, beyond a full table, only tallied.
std::int64_t FramesRead(const MainWindow& w) {
  return w.State().SystCount() + w.State().SystRecords.Dropped() + w.State().MemsCount() +
         w.State().MemsRecords.Dropped();
}

// Waits in the window's event loop, as the window waits, until it has read count frames.
void ProcessUntilRead(const MainWindow& w, std::int64_t count) {
  while (FramesRead(w) < count) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

void Report(const char* what, std::vector<double> milliseconds) {
  if (milliseconds.empty()) return;
  std::sort(milliseconds.begin(), milliseconds.end());
  const auto at = [&](double share) {
    return milliseconds[std::min(milliseconds.size() - 1,
                                 static_cast<std::size_t>(share * static_cast<double>(milliseconds.size())))];
  };
  qInfo("%s: %zu frames, latency median %.2f ms, 99%% %.2f ms, worst %.2f ms", what, milliseconds.size(),
        at(0.5), at(0.99), milliseconds.back());
}

// The window connected through its dialog to server, at the newest frame, with frames
// already shown (0: a pass just begun; 2000: full tables, whose files are the largest).
void Connect(WindowFixture& f, LoopbackServer& server, int framesBefore) {
  f.window->show();
  QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
  Find<QAction>(*f.window, QStringLiteral("MenuFileConnectToReceiver"))->trigger();
  auto* dialog = f.window->findChild<QDialog*>(QStringLiteral("ReceiverDialog"));
  QVERIFY(dialog != nullptr);
  Find<QLineEdit>(*dialog, QStringLiteral("ReceiverAddress"))
      ->setText(QStringLiteral("kiss+tcp://127.0.0.1:%1").arg(server.Port()));
  Find<QDialogButtonBox>(*dialog, QStringLiteral("ReceiverButtons"))->button(QDialogButtonBox::Ok)->click();
  QVERIFY(server.Accept());
  std::string frames;
  for (int n = 1; n <= framesBefore; ++n) frames += StampedSyst(n);
  QVERIFY(server.Send(frames));
  ProcessUntilRead(*f.window, framesBefore);
  f.ui.HScroll1->setValue(f.ui.HScroll1->maximum());
}

int PacedSeconds() {
  const QByteArray env = qgetenv("TESKA_BENCH_SECONDS");
  return env.isEmpty() ? 5 : env.toInt();
}

}  // namespace

class ReceiverWindowBenchmark : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QLocale::setDefault(QLocale::c()); }

  // One frame sent, then waited for until the window has read and shown it.
  void oneFrameFromTheServerToTheBoxes_data() {
    QTest::addColumn<int>("framesBefore");
    QTest::newRow("a pass just begun") << 0;
    QTest::newRow("full tables") << 2000;
  }
  void oneFrameFromTheServerToTheBoxes() {
    QFETCH(int, framesBefore);
    WindowFixture f;
    LoopbackServer server;
    Connect(f, server, framesBefore);
    int n = framesBefore;
    std::vector<double> latencies;
    QBENCHMARK {
      ++n;
      const auto sent = Clock::now();
      QVERIFY(server.Send(StampedSyst(n)));
      ProcessUntilRead(*f.window, n);
      latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    QCOMPARE(FramesRead(*f.window), n);
    QVERIFY(f.ui.Text6->text().startsWith(QStringLiteral("SYST ")));
    Report(QTest::currentDataTag(), latencies);
  }

  // The same through the folder's change notification alone: a log another program appends to.
  void oneFrameAppendedByAnotherProgramToTheBoxes() {
    WindowFixture f;
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), "AOS\r\n");
    f.OpenThroughMenu(log);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.ui.MenuFileFollow->trigger();
    QTRY_VERIFY(f.window->Following().BytesRead() > 0);
    QFile file(log);
    QVERIFY(file.open(QIODevice::Append | QIODevice::Unbuffered));
    int n = 0;
    std::vector<double> latencies;
    QBENCHMARK {
      ++n;
      const std::string line = "2026-12-13 09:41:06.118 UTC DATA " + SystLine(n) + "\r\n";
      const auto sent = Clock::now();
      file.write(line.data(), static_cast<qint64>(line.size()));
      ProcessUntilRead(*f.window, n);
      latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - sent).count());
    }
    Report("change notification", latencies);
  }

  // 1,000 frames a second for a while: each frame's time from its sending until the window
  // has read it, the window working as it would on a desk.
  void aThousandFramesASecond() {
    WindowFixture f;
    LoopbackServer server;
    Connect(f, server, 0);
    const int frames = 1000 * PacedSeconds();
    std::vector<Clock::time_point> sentAt(static_cast<std::size_t>(frames) + 1);
    std::atomic<int> sent{0};
    std::vector<double> latencies;
    QBENCHMARK_ONCE {
      const auto start = Clock::now();
      std::thread sender([&] {
        for (int n = 1; n <= frames; ++n) {
          std::this_thread::sleep_until(start + std::chrono::microseconds(1000 * (n - 1)));
          sentAt[static_cast<std::size_t>(n)] = Clock::now();
          sent.store(n, std::memory_order_release);
          if (!server.Send(StampedSyst(n))) return;
        }
      });
      std::int64_t read = 0;
      while (read < frames) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const std::int64_t now = FramesRead(*f.window);
        const auto shown = Clock::now();
        // Every frame read was sent, and its sending time written, before this.
        if (sent.load(std::memory_order_acquire) < now) continue;
        for (std::int64_t n = read + 1; n <= now; ++n)
          latencies.push_back(
              std::chrono::duration<double, std::milli>(shown - sentAt[static_cast<std::size_t>(n)]).count());
        read = now;
      }
      sender.join();
    }
    Report("1000 frames/s", latencies);
  }
};

QTEST_MAIN(ReceiverWindowBenchmark)
#include "bench_receiver_window.moc"
