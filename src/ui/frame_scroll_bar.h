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
  int Position() const { return value(); }

  // A maximum that no longer holds the position moves it, and PositionChanged is
  // emitted before this returns, so its handler runs nested in the caller.
  void SetMaximum(int maximum);

 signals:
  // Every change of the position: arrow and track clicks, a released thumb, a new maximum.
  void PositionChanged(int position);

 private:
  int maximum_ = 1;
};

}  // namespace teska::ui
