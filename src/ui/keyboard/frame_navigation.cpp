// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/keyboard/frame_navigation.h"

#include <QKeyEvent>
#include <QRegularExpressionValidator>
#include <QShortcut>
#include <QToolTip>
#include <algorithm>

namespace teska::ui {

// The keypad flag is dropped so that the number pad's Page Up, Page Down, Home and End count like
// the main keys. Any modifiers other than none or exactly Ctrl, such as Shift or Ctrl+Shift, give
// no step.
std::optional<FrameStep> StepForKey(const QKeyEvent& event) {
  const Qt::KeyboardModifiers modifiers = event.modifiers() & ~Qt::KeypadModifier;
  const bool ctrl = modifiers == Qt::ControlModifier;
  if (modifiers != Qt::NoModifier && !ctrl) return std::nullopt;
  switch (event.key()) {
    case Qt::Key_PageDown:
      return ctrl ? FrameStep::PageForward : FrameStep::Next;
    case Qt::Key_PageUp:
      return ctrl ? FrameStep::PageBack : FrameStep::Previous;
    case Qt::Key_Home:
      // Ctrl+Home and Ctrl+End give no step, so the filter passes them on to the focused widget.
      return ctrl ? std::nullopt : std::optional(FrameStep::First);
    case Qt::Key_End:
      return ctrl ? std::nullopt : std::optional(FrameStep::Last);
    default:
      return std::nullopt;
  }
}

// The window owns this object. The validator accepts up to five digits and also empty text, which
// GoToTypedFrame then refuses.
FrameNavigation::FrameNavigation(QWidget* window, QWidget* exempt, FrameScrollBar* bar, QLineEdit* entry)
    : QObject(window), exempt_(exempt), bar_(bar), entry_(entry) {
  entry_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), entry_));
  entry_->setPlaceholderText(QStringLiteral("Go to #"));
  entry_->setToolTip(QStringLiteral("Go to frame (Ctrl+G): type its number and press Enter"));
  entry_->setAccessibleName(QStringLiteral("Go to frame"));
  entry_->setAccessibleDescription(QStringLiteral("Number of the frame to show, from 1 to the frame count"));
  connect(entry_, &QLineEdit::returnPressed, this, &FrameNavigation::GoToTypedFrame);
  // Any typing takes back the red text that RejectEntry set.
  connect(entry_, &QLineEdit::textEdited, this, [this] { entry_->setPalette(QPalette()); });
  // Ctrl+G, as in editors and browsers: straight to the entry, ready to type over.
  auto* goTo = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), window);
  // Selecting all lets the next digits replace a number left in the entry.
  connect(goTo, &QShortcut::activated, this, [this] {
    entry_->setFocus(Qt::ShortcutFocusReason);
    entry_->selectAll();
  });
  // Every key reaches the focus widget first; the window's own widgets are watched
  // one by one, so other windows and the menus' pop-ups keep their keys.
  window->installEventFilter(this);
  // Only widgets that exist at this point are watched, so the window's controls must be made
  // before this object.
  for (QWidget* widget : window->findChildren<QWidget*>()) widget->installEventFilter(this);
}

// True when watched is the exempt widget or lies anywhere below it in the object tree. A null
// exempt_ exempts nothing.
bool FrameNavigation::Exempt(QObject* watched) const {
  for (QObject* object = watched; object != nullptr; object = object->parent()) {
    if (object == exempt_) return true;
  }
  return false;
}

bool FrameNavigation::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress && event->type() != QEvent::ShortcutOverride) return false;
  if (Exempt(watched)) return false;
  // Both event types let through are key events, so the cast holds.
  const auto step = StepForKey(*static_cast<QKeyEvent*>(event));
  if (!step) return false;
  // Accepting the override keeps a focused editor from taking the key as its own.
  if (event->type() == QEvent::ShortcutOverride) {
    // An accepted override makes Qt deliver the key as a KeyPress, which this filter catches next
    // and turns into the single step.
    event->accept();
    return true;
  }
  Step(*step);
  return true;
}

// Does nothing while the bar is disabled. triggerAction and setValue keep the value inside Qt's
// range and emit valueChanged, which the bar turns into PositionChanged. On a downward bar, Next
// raises Qt's value from -1 to 0, which moves position 1 to 0.
void FrameNavigation::Step(FrameStep step) {
  if (!bar_->isEnabled()) return;
  switch (step) {
    case FrameStep::Next:
      bar_->triggerAction(QAbstractSlider::SliderSingleStepAdd);
      break;
    case FrameStep::Previous:
      bar_->triggerAction(QAbstractSlider::SliderSingleStepSub);
      break;
    // One move of a page, not ten steps: the frame is shown once, where the page ends.
    case FrameStep::PageForward:
      // A page past either end stops at that end, because QAbstractSlider clamps setValue to its
      // range.
      bar_->setValue(bar_->value() + FramesPerPage);
      break;
    case FrameStep::PageBack:
      bar_->setValue(bar_->value() - FramesPerPage);
      break;
    case FrameStep::First:
      bar_->triggerAction(QAbstractSlider::SliderToMinimum);
      break;
    case FrameStep::Last:
      bar_->triggerAction(QAbstractSlider::SliderToMaximum);
      break;
  }
}

// Returns whether the bar moved. A disabled bar is refused before the text is judged. With a count
// of 250, typing 300 shows "Frames run from 1 to 250". With a count below 1 no number can pass, so
// SetPosition is reached only on the upward range.
bool FrameNavigation::GoToTypedFrame() {
  bool ok = false;
  const int frame = entry_->text().toInt(&ok);
  const int count = bar_->Maximum();
  if (!bar_->isEnabled()) {
    RejectEntry(QStringLiteral("No frames loaded yet"));
    return false;
  }
  if (!ok || frame < 1 || frame > count) {
    RejectEntry(count < 1 ? QStringLiteral("This load holds no frame of this kind")
                          : QStringLiteral("Frames run from 1 to %1").arg(count));
    return false;
  }
  entry_->clear();
  bar_->SetPosition(frame);
  return true;
}

// The red text stays until the next edit, and selecting all lets retyping replace it. The reason
// shows as a tooltip at the entry's lower-left corner, but only while the entry is visible.
void FrameNavigation::RejectEntry(const QString& why) {
  QPalette palette = entry_->palette();
  palette.setColor(QPalette::Text, Qt::red);
  entry_->setPalette(palette);
  entry_->selectAll();
  if (entry_->isVisible()) QToolTip::showText(entry_->mapToGlobal(QPoint(0, entry_->height())), why, entry_);
}

}  // namespace teska::ui
