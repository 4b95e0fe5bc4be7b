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

  void oneChangeOfAFullPasteBox() {
    WindowFixture f;
    QString a = text_;
    QString b = text_ + QStringLiteral("x");
    bool flip = false;
    QBENCHMARK {
      // Two texts in turn, so that every round is a real change.
      f.window->Text3->setPlainText((flip = !flip) ? a : b);
    }
    QCOMPARE(f.window->State().SystCount(), 2000);
  }

  // The same change as above but only the window's handling, with the paste box's own
  // document update kept out of the measurement.
  void oneLoadThroughTheWindowHandler() {
    WindowFixture f;
    f.window->Text3->setPlainText(text_);
    QBENCHMARK { emit f.window->Text3->textChanged(); }
    QCOMPARE(f.window->State().MemsCount(), 2000);
  }

  // The chart view redrawn with 2000 points, as a display would repaint it.
  void repaintTheChartWith2000Rows() {
    WindowFixture f;
    f.window->Text3->setPlainText(text_);
    f.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.window.get()));
    QBENCHMARK { f.window->MSChart1->grab(); }
  }

 private:
  QString text_;
};

QTEST_MAIN(PasteBenchmark)
#include "bench_paste.moc"
