// SPDX-License-Identifier: GPL-3.0-or-later
// The frame scroll bar as the window logic needs it: a minimum of 1 and a maximum
// that may lie below it (a count of 0), in which case positions 0 and 1 exist.
#pragma once

#include <QScrollBar>

namespace teska::ui {

class FrameScrollBar : public QScrollBar {
  Q_OBJECT

 public:
  explicit FrameScrollBar(QWidget* parent = nullptr);

  int Minimum() const { return 1; }
  int Maximum() const { return maximum_; }
  int Position() const;

  // A maximum that no longer holds the position moves it, and PositionChanged is
  // emitted before this returns, so its handler runs nested in the caller.
  void SetMaximum(int maximum);
  // Moves to position, kept within the range; a move is a change like any other.
  void SetPosition(int position);

 signals:
  // Every change of the position: arrow and track clicks, a released thumb, a new maximum.
  void PositionChanged(int position);

 private:
  // A maximum below the minimum runs the bar from 1 on the left down to 0 on the
  // right; Qt's range cannot run downwards, so it holds the negated positions.
  bool Downwards() const { return maximum_ < 1; }
  void EmitPosition();

  int maximum_ = 1;
  int lastPosition_ = 1;
};

}  // namespace teska::ui
