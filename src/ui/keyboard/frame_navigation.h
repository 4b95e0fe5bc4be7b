// SPDX-License-Identifier: GPL-3.0-or-later
// Frame stepping without the mouse: keys that step wherever the focus is, except
// inside the paste box, and the go-to-frame entry. Each moves the frame scroll bar,
// so every step takes the same road as a click on the bar.
#pragma once

#include <QLineEdit>
#include <QObject>
#include <optional>

#include "ui/form/frame_scroll_bar.h"

class QKeyEvent;

namespace teska::ui {

// What a key asks of the frame position.
enum class FrameStep { Next, Previous, PageForward, PageBack, First, Last };

// Page Down/Up step one frame, Ctrl+Page Down/Up a page, Home and End go to the
// first and the last frame; any other key asks for nothing.
std::optional<FrameStep> StepForKey(const QKeyEvent& event);

class FrameNavigation : public QObject {
  Q_OBJECT

 public:
  static constexpr int FramesPerPage = 10;

  // Watches every widget of window but exempt (the paste box, whose keys edit text).
  FrameNavigation(QWidget* window, QWidget* exempt, FrameScrollBar* bar, QLineEdit* entry);

  // Moves the position as a step does; nothing while the bar cannot be used.
  void Step(FrameStep step);
  // Goes to the frame typed in the entry when it lies within the count; false otherwise.
  bool GoToTypedFrame();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool Exempt(QObject* watched) const;
  void RejectEntry(const QString& why);

  QWidget* exempt_;
  FrameScrollBar* bar_;
  QLineEdit* entry_;
};

}  // namespace teska::ui
