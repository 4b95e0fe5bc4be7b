// SPDX-License-Identifier: GPL-3.0-or-later
// How long one change of the paste box takes with full tables: a whole load,
// the shown frame, report and export rewritten, the chart redrawn. Run on demand
// from a release build; it is no test.
#include <QtTest>

#include "window_fixture.h"

using teska::ui::test::FrameText;
using teska::ui::test::WindowFixture;

class PasteBenchmark : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { text_ = QString::fromStdString(FrameText(2000, 2000)); }

  // Typing into a box that already holds 2000 + 2000 frames: every keystroke is such a change.
  void oneChangeOfAFullPasteBox() {
    WindowFixture f;
    const QString other = text_ + QStringLiteral("x");
    f.ui.Text3->setPlainText(other);
    bool flip = false;
    QBENCHMARK {
      // Two texts in turn, so that every round is a real change.
      f.ui.Text3->setPlainText((flip = !flip) ? text_ : other);
    }
    QCOMPARE(f.window->State().SystCount(), 2000);
    QCOMPARE(f.ui.MSChart1->Model().RowCount(), 2000);
  }

  // The first such change in a fresh window, the chart's first layout included.
  void theFirstChangeInAFreshWindow() {
    QBENCHMARK_ONCE {
      WindowFixture f;
      f.ui.Text3->setPlainText(text_);
    }
  }

  // The window's share: its handling of a change, without the paste box's document update.
  void theWindowHandlerAlone() {
    WindowFixture f;
    f.ui.Text3->setPlainText(text_);
    QBENCHMARK {
      emit f.ui.Text3->textChanged();
    }
    QCOMPARE(f.window->State().MemsCount(), 2000);
  }

  // The paste box's own share: the same change with the window's handler disconnected.
  void thePasteBoxAlone() {
    WindowFixture f;
    f.ui.Text3->disconnect(f.window.get());
    bool flip = false;
    QBENCHMARK {
      f.ui.Text3->setPlainText((flip = !flip) ? text_ : text_ + QStringLiteral("x"));
    }
  }

  // File/Open of a log of about 100 MB, under the busy pointer; compare with the core's ingest benchmark.
  void openA100MegabyteLog() {
    WindowFixture f;
    const std::string block = FrameText(500, 500);
    QFile log(f.Path(QStringLiteral("big.txt")));
    QVERIFY(log.open(QIODevice::WriteOnly));
    while (log.size() < 100'000'000) log.write(block.data(), static_cast<qint64>(block.size()));
    log.close();
    QBENCHMARK_ONCE {
      f.OpenThroughMenu(log.fileName());
    }
    QCOMPARE(f.window->State().SystCount(), 2000);
    QVERIFY(f.window->State().SystRecords.Dropped() > 0);
  }

  // The chart view repainted with 2000 points, as a display would draw it.
  void repaintTheChartWith2000Rows() {
    WindowFixture f;
    f.ui.Text3->setPlainText(text_);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QBENCHMARK {
      f.ui.MSChart1->grab();
    }
  }

 private:
  QString text_;
};

QTEST_MAIN(PasteBenchmark)
#include "bench_paste.moc"
