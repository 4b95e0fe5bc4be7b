// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/limits/limits_menu.h"

#include <utility>

#include "core/limits/limits_file.h"
#include "ui/dialogs/file_dialogs.h"
#include "ui/dialogs/menu_items.h"

namespace teska::ui {
namespace {

// Filters are separated by ";;", as Qt file dialogs expect.
const QString LimitsFilter = QStringLiteral("Limits Files (*.toml);;All Files (*)");

}  // namespace

LimitsMenu::LimitsMenu(QMenu& menu, QAction* before, LimitsHooks hooks,
                       std::function<void(const QString&, const QString&)> showError, QWidget* dialogParent)
    : QObject(&menu),
      hooks_(std::move(hooks)),
      showError_(std::move(showError)),
      dialogParent_(dialogParent) {
  // A missing hook is the only one filled, so tests can answer with their own chooser. The default
  // opens the file dialog on the limits filter.
  if (!hooks_.ChooseLimitsFile) {
    hooks_.ChooseLimitsFile = [this] {
      // section(";;", 0, 0) picks the first filter, the limits files, as the one the dialog starts
      // on.
      QString filter = LimitsFilter.section(QStringLiteral(";;"), 0, 0);
      return ChooseFileToOpen(dialogParent_, QStringLiteral("Limits"), QString(), LimitsFilter, &filter);
    };
  }
  BuildActions(menu, before);
}

void LimitsMenu::BuildActions(QMenu& menu, QAction* before) {
  // The actions are children of menu, so the menu owns them.
  limitsAction_ = new QAction(QStringLiteral("&Limits..."), &menu);
  clearAction_ = new QAction(QStringLiteral("&Clear Limits"), &menu);
  alarmListAction_ = new QAction(QStringLiteral("Alarm L&ist..."), &menu);
  alarmListAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
  InsertMenuItems(
      menu, before,
      {
          {limitsAction_, "MenuFileLimits",
           "Choose the limits file of this machine: values out of limits are coloured, charted and listed"},
          {clearAction_, "MenuFileClearLimits",
           "Stop checking values against limits and forget the limits file"},
          {alarmListAction_, "MenuFileAlarmList",
           "Lists every time a channel's alarm was raised in the load"},
      });
  // The separator is inserted before the action before, once the three items are in, so it falls
  // between them and that action.
  menu.insertSeparator(before);
  // Nothing is applied yet, so Clear starts disabled. Apply enables it whenever a file is in use.
  clearAction_->setEnabled(false);
  connect(limitsAction_, &QAction::triggered, this, &LimitsMenu::ChooseFile);
  connect(clearAction_, &QAction::triggered, this, &LimitsMenu::Clear);
  connect(alarmListAction_, &QAction::triggered, this, &LimitsMenu::AlarmListAsked);
}

// Unlike ChooseFile, a failure here neither shows a dialog nor forgets the path. The message is
// returned to the caller instead.
QString LimitsMenu::OpenRemembered() {
  if (!hooks_.RememberedLimits) return {};
  const QString path = hooks_.RememberedLimits();
  if (path.isEmpty()) return {};
  limits::LimitsReading reading = limits::ReadLimitsFile(path.toStdString());
  // When Read() fails, Failure holds what went wrong, and the limits in use stay untouched.
  if (!reading.Read()) {
    return QStringLiteral("Limits not applied: %1").arg(QString::fromStdString(reading.Failure->Message()));
  }
  Apply(std::move(reading.Limits), path);
  return {};
}

// A file with a mistake changes nothing: the limits in use, and the file remembered, stay.
void LimitsMenu::ChooseFile() {
  const QString path = hooks_.ChooseLimitsFile();
  if (path.isEmpty()) return;
  limits::LimitsReading reading = limits::ReadLimitsFile(path.toStdString());
  if (!reading.Read()) {
    if (showError_)
      showError_(QStringLiteral("Cannot use the limits file"),
                 QString::fromStdString(reading.Failure->Message()));
    return;
  }
  // The path is remembered only after a successful read, so a refused file never replaces the
  // remembered one.
  if (hooks_.RememberLimits) hooks_.RememberLimits(path);
  Apply(std::move(reading.Limits), path);
}

void LimitsMenu::Clear() {
  // Clearing also forgets the remembered file, so the next start opens with no limits.
  if (hooks_.RememberLimits) hooks_.RememberLimits(QString());
  Apply(limits::LimitSet(), QString());
}

// Every change passes through here, so limits_, file_ and Clear's enabled state agree before
// LimitsChanged is emitted. Listeners read Limits() and File() in response to the signal.
void LimitsMenu::Apply(limits::LimitSet limits, const QString& file) {
  limits_ = std::move(limits);
  file_ = file;
  clearAction_->setEnabled(!file_.isEmpty());
  emit LimitsChanged();
}

}  // namespace teska::ui
