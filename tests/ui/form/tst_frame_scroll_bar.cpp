// SPDX-License-Identifier: GPL-3.0-or-later
// The frame scroll bar on its own, without a window around it.
#include <QSignalSpy>
#include <QtTest>

#include "ui/form/frame_scroll_bar.h"

using namespace teska::ui;

class FrameScrollBarTest : public QObject {
  Q_OBJECT

 private slots:
  // A count of 0 puts the maximum below the minimum: positions 0 and 1 exist, and the
  // bar runs from 1 at its left end down to 0 at its right end. (Where a new count puts
  // the position is the frame session's rule, tested with it.)
  void aMaximumBelowTheMinimumKeepsPositionsZeroAndOne() {
    FrameScrollBar bar;
    QSignalSpy changes(&bar, &FrameScrollBar::PositionChanged);
    bar.ShowRange(0, 1);
    QCOMPARE(bar.Maximum(), 0);
    QCOMPARE(bar.Minimum(), 1);
    QCOMPARE(bar.Position(), 1);
    QCOMPARE(changes.count(), 0);
    bar.triggerAction(QAbstractSlider::SliderToMaximum);  // the right end
    QCOMPARE(bar.Position(), 0);
    bar.triggerAction(QAbstractSlider::SliderToMinimum);  // the left end
    QCOMPARE(bar.Position(), 1);
    bar.triggerAction(QAbstractSlider::SliderSingleStepAdd);  // the right arrow
    QCOMPARE(bar.Position(), 0);
    QCOMPARE(changes.count(), 3);
    bar.ShowRange(3, 1);
    QCOMPARE(bar.Position(), 1);
    bar.setValue(3);
    QCOMPARE(bar.Position(), 3);
    changes.clear();
    bar.ShowRange(2, 2);  // what the window shows is no move of the operator's
    QCOMPARE(bar.Position(), 2);
    QCOMPARE(changes.count(), 0);
  }
};

QTEST_MAIN(FrameScrollBarTest)
#include "tst_frame_scroll_bar.moc"
