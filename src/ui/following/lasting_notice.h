// SPDX-License-Identifier: GPL-3.0-or-later
// A notice the person must have had the chance to read before later news covers it.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace teska::ui {

// Holds for at least MinimumHoldMilliseconds, and after that until the person acts in the
// window: presses a key or a mouse button on any of its widgets. An act in the first
// seconds counts too: the notice then ends as those seconds run out.
class LastingNotice : public QObject {
  Q_OBJECT

 public:
  static constexpr int MinimumHoldMilliseconds = 10000;

  // window: where the person's acts are watched; it outlives the notice.
  LastingNotice(QWidget& window, QObject* parent);
  ~LastingNotice() override;

  // Starts holding, afresh when it already held.
  void Hold();
  // Stops holding without telling: what the notice was about is over.
  void Drop();
  bool Holding() const { return holding_; }

 signals:
  // The notice held its time and the person acted: later news may show.
  void Ended();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void EndIfDue();

  QWidget& window_;
  QTimer minimum_;
  bool holding_ = false;
  bool acted_ = false;
};

}  // namespace teska::ui
