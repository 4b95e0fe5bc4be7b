// SPDX-License-Identifier: GPL-3.0-or-later
// The frame scroll bar: it shows the frame session's position, with a minimum of 1 and
// a maximum that may lie below it (a count of 0), when positions 0 and 1 exist, and
// tells when the operator moves it.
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

  // Shows a maximum and a position within it; nothing is signalled, as the window set them.
  void ShowRange(int maximum, int position);
  // Moves to position, kept within the range, as a thumb released there does.
  void SetPosition(int position);

 signals:
  // The position was moved: arrow and track clicks, a released thumb, a key, SetPosition.
  void PositionChanged(int position);

 private:
  // A maximum below the minimum runs the bar from 1 on the left down to 0 on the
  // right; Qt's range cannot run downwards, so it holds the negated positions.
  bool Downwards() const { return maximum_ < 1; }

  int maximum_ = 1;
};

}  // namespace teska::ui
