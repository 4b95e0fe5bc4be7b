// SPDX-License-Identifier: GPL-3.0-or-later
// How long one update of a followed log takes with full 2000 + 2000-frame tables:
// the frame read and tallied, the shown frame, the report, both exports and the
// chart redrawn. Run on demand from a release build; it is no test.
#include <QFile>
#include <QtTest>

#include "ui/following/followed_log.h"
#include "window_fixture.h"

using teska::ui::test::FrameText;
using teska::ui::test::SystLine;
using teska::ui::test::WindowFixture;

class FollowingBenchmark : public QObject {
  Q_OBJECT

 private slots:
  void oneUpdateAddingAFrameToFullTables() {
    WindowFixture f;
    const QString log = f.WriteFile(QStringLiteral("pass.txt"), FrameText(2000, 2000));
    f.OpenThroughMenu(log);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    f.ui.MenuFileFollow->trigger();
    QTRY_VERIFY(f.ui.Text7->text().startsWith(QStringLiteral("Following ")));
    // The operator at the last frame: every update shows the newest frame again.
    f.ui.HScroll1->setValue(2000);
    QFile file(log);
    QVERIFY(file.open(QIODevice::Append | QIODevice::Unbuffered));
    const std::string line = SystLine(2001) + "\r\n";
    int i = 0;
    QBENCHMARK {
      file.write(line.data(), static_cast<qint64>(line.size()));
      f.window->Following().UpdateNow();
      ++i;
    }
    QCOMPARE(f.window->State().SystCount(), 2000);
    QCOMPARE(f.window->State().SystRecords.Dropped(), static_cast<std::int64_t>(i));
    QVERIFY(f.ui.Text7->text().contains(QStringLiteral(": 1 new frames, ")));
  }
};

QTEST_MAIN(FollowingBenchmark)
#include "bench_following.moc"
