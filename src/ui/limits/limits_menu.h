// SPDX-License-Identifier: GPL-3.0-or-later
// The limits items of a window's File menu: Limits... chooses the limits file of this
// machine, Clear Limits forgets it, Alarm List... asks for the list of the load's
// excursions. The file is remembered for the next start; a file with any mistake is
// refused whole, its message shown, and the limits in use stay as they were.
#pragma once

#include <QAction>
#include <QMenu>
#include <QObject>
#include <QString>
#include <functional>

#include "core/limits/limits.h"

namespace teska::ui {

// What the limits items ask of the desktop; tests answer instead of a person.
struct LimitsHooks {
  // The open dialog for a limits file: the chosen path, or empty when cancelled.
  std::function<QString()> ChooseLimitsFile;
  // The limits file of an earlier run, and keeping it for the next (empty: none); without
  // them nothing is remembered.
  std::function<QString()> RememberedLimits;
  std::function<void(const QString& path)> RememberLimits;
};

class LimitsMenu : public QObject {
  Q_OBJECT

 public:
  // Adds the items to menu before the action before. showError tells a refused file.
  LimitsMenu(QMenu& menu, QAction* before, LimitsHooks hooks,
             std::function<void(const QString& title, const QString& text)> showError, QWidget* dialogParent);

  // Reads the file remembered from the last run. A file that cannot be read now is not
  // applied, but stays remembered (it may be mended): what is wrong is returned for the
  // status line. Empty when nothing was remembered or it was read.
  [[nodiscard]] QString OpenRemembered();

  const limits::LimitSet& Limits() const { return limits_; }
  // The file the limits came from; empty while there are none.
  const QString& File() const { return file_; }

  QAction* LimitsAction() const { return limitsAction_; }
  QAction* ClearAction() const { return clearAction_; }
  QAction* AlarmListAction() const { return alarmListAction_; }

 signals:
  // Other limits apply, or none.
  void LimitsChanged();
  void AlarmListAsked();

 private:
  void BuildActions(QMenu& menu, QAction* before);
  void ChooseFile();
  void Clear();
  void Apply(limits::LimitSet limits, const QString& file);

  LimitsHooks hooks_;
  std::function<void(const QString&, const QString&)> showError_;
  QWidget* dialogParent_;
  limits::LimitSet limits_;
  QString file_;
  QAction* limitsAction_ = nullptr;
  QAction* clearAction_ = nullptr;
  QAction* alarmListAction_ = nullptr;
};

}  // namespace teska::ui
