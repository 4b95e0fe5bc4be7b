// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mission/archive_menu.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QMessageBox>

#include "archive/open_archive.h"
#include "archive/station_name.h"
#include "ui/dialogs/file_dialogs.h"
#include "ui/dialogs/menu_items.h"

namespace teska::ui::mission {
namespace {

// An add that ends sooner shows no progress bar: only its outcome.
constexpr int ProgressAfterMs = 300;
constexpr int ProgressEveryMs = 100;

// Whether name names an archive where location says: the file dialog and the server's
// address each offer and take names of their own location.
bool Names(const QString& name, archive::ArchiveLocation location) {
  return archive::LocationOf(name.toStdString()) == location;
}

QString Counted(std::uint64_t n, const char* one, const char* many) {
  return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
}

}  // namespace

ArchiveMenu::ArchiveMenu(QMenu& menu, QAction* before, QLineEdit& statusLine, NumberStyle style,
                         ArchiveHooks hooks, std::function<void(const QString&)> tell, QWidget* dialogParent)
    : QObject(&menu),
      link_(ThisStation()),
      style_(std::move(style)),
      hooks_(std::move(hooks)),
      tell_(std::move(tell)),
      dialogParent_(dialogParent) {
  if (!hooks_.ChooseArchive) {
    hooks_.ChooseArchive = [this](const QString& last) {
      // A new name creates an archive; choosing one that exists opens it.
      return ChooseFileToOpenOrCreate(dialogParent_, QStringLiteral("Open Archive"), last,
                                      QStringLiteral("Mission archives (*.teska);;All files (*)"));
    };
  }
  if (!hooks_.ChooseServer) {
    hooks_.ChooseServer = [this](const QString& last) {
      return QInputDialog::getText(dialogParent_, QStringLiteral("Connect to Server"),
                                   QStringLiteral("Archive on a PostgreSQL server "
                                                  "(postgresql://user@host/database).\n"
                                                  "The password comes from ~/.pgpass, never from here."),
                                   QLineEdit::Normal,
                                   last.isEmpty() ? QStringLiteral("postgresql://") : last);
    };
  }
  if (!hooks_.Ask) {
    hooks_.Ask = [this](const QString& title, const QString& question) {
      return QMessageBox::question(dialogParent_, title, question, QMessageBox::Yes | QMessageBox::No,
                                   QMessageBox::No) == QMessageBox::Yes;
    };
  }
  BuildActions(menu, before);
  BuildProgress(statusLine);
  TakeRememberedStation();
  connect(&link_, &ArchiveLink::AddStarted, this, &ArchiveMenu::AddStarted);
  connect(&link_, &ArchiveLink::AddFinished, this, &ArchiveMenu::AddFinished);
  connect(&progressTimer_, &QTimer::timeout, this, &ArchiveMenu::ShowProgress);
  EnableActions();
}

ArchiveMenu::~ArchiveMenu() {
  delete mission_.data();
}

void ArchiveMenu::BuildActions(QMenu& menu, QAction* before) {
  menu.insertSeparator(before);
  openArchive_ = new QAction(QStringLiteral("Open &Archive..."), &menu);
  openArchive_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
  connectToServer_ = new QAction(QStringLiteral("Connect to &Server..."), &menu);
  add_ = new QAction(QStringLiteral("Add &to Archive"), &menu);
  everyLoad_ = new QAction(QStringLiteral("Archive &Every Load"), &menu);
  everyLoad_->setCheckable(true);
  everyLoad_->setChecked(false);
  stationName_ = new QAction(QStringLiteral("Station &Name..."), &menu);
  missionAction_ = new QAction(QStringLiteral("&Mission..."), &menu);
  missionAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
  pauseSharing_ = new QAction(QStringLiteral("&Pause Sharing"), &menu);
  pauseSharing_->setCheckable(true);
  pauseSharing_->setVisible(false);
  // Joins the menu only while the window shares, so that without sharing the menu, and what
  // a screen reader finds in it, is as it always was.
  pauseSharing_->setObjectName(QStringLiteral("MenuFilePauseSharing"));
  const QString pauseTip = QStringLiteral(
      "Stops sending the station's queued receptions to the collecting server until unchecked");
  pauseSharing_->setToolTip(pauseTip);
  pauseSharing_->setStatusTip(pauseTip);
  InsertMenuItems(
      menu, before,
      {
          {openArchive_, "MenuFileOpenArchive",
           "Choose or create the mission archive that loads are added to"},
          {connectToServer_, "MenuFileConnectToServer",
           "Opens a station network's shared archive on a PostgreSQL server, by its address"},
          {add_, "MenuFileAddToArchive", "Adds the whole log of the current load to the archive"},
          {everyLoad_, "MenuFileArchiveEveryLoad",
           "Adds every log opened, and every update of a followed log"},
          {stationName_, "MenuFileStationName",
           "The receiving station every archive files this machine's adds under"},
          {missionAction_, "MenuFileMission", "Shows the trends of the whole mission in the archive"},
      });
  menu.insertSeparator(before);
  connect(openArchive_, &QAction::triggered, this, &ArchiveMenu::OpenArchive);
  connect(connectToServer_, &QAction::triggered, this, &ArchiveMenu::ConnectToServer);
  connect(add_, &QAction::triggered, this, &ArchiveMenu::AddCurrentLog);
  connect(everyLoad_, &QAction::toggled, this, &ArchiveMenu::EveryLoadToggled);
  connect(stationName_, &QAction::triggered, this, &ArchiveMenu::OpenStationDialog);
  connect(missionAction_, &QAction::triggered, this, &ArchiveMenu::ShowMission);
  connect(pauseSharing_, &QAction::toggled, &sharing_, &Sharing::SetPaused);
}

// The open archive's queue of this station is sent while it forwards them; the pause item
// shows only then.
void ArchiveMenu::StartSharing() {
  if (link_.IsOpen())
    sharing_.Start(link_.Name(), link_.Station());
  else
    sharing_.Stop();
  ShowPauseItem(sharing_.Active());
}

void ArchiveMenu::ShowPauseItem(bool shown) {
  auto* menu = qobject_cast<QMenu*>(pauseSharing_->parent());
  const QList<QAction*> items = menu->actions();
  if (shown && !items.contains(pauseSharing_)) {
    const qsizetype after = items.indexOf(missionAction_) + 1;
    menu->insertAction(after < items.size() ? items[after] : nullptr, pauseSharing_);
  } else if (!shown && items.contains(pauseSharing_)) {
    menu->removeAction(pauseSharing_);
  }
  pauseSharing_->setVisible(shown);
}

// A bar and a Cancel button laid over the status line while an add runs.
void ArchiveMenu::BuildProgress(QLineEdit& statusLine) {
  progress_ = new QWidget(statusLine.parentWidget());
  progress_->setObjectName(QStringLiteral("ArchiveProgress"));
  progress_->setGeometry(statusLine.geometry());
  progress_->setAutoFillBackground(true);
  auto* layout = new QHBoxLayout(progress_);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(4);
  bar_ = new QProgressBar(progress_);
  bar_->setRange(0, 1000);
  bar_->setAccessibleName(QStringLiteral("Adding to the archive"));
  cancel_ = new QPushButton(QStringLiteral("Cancel"), progress_);
  cancel_->setAccessibleName(QStringLiteral("Cancel adding to the archive"));
  cancel_->setFont(statusLine.font());
  bar_->setFont(statusLine.font());
  layout->addWidget(bar_, 1);
  layout->addWidget(cancel_);
  progress_->hide();
  connect(cancel_, &QPushButton::clicked, &link_, &ArchiveLink::CancelAdds);
}

QString ArchiveMenu::OpenRemembered() {
  if (!hooks_.RememberedArchive) return {};
  const QString name = hooks_.RememberedArchive();
  if (name.isEmpty()) return {};
  // An archive gone since the last run is told, not made anew and empty.
  const auto failure = link_.Open(name, ArchiveLink::IfMissing::Refuse);
  EnableActions();
  StartSharing();
  return failure ? QStringLiteral("The archive of the last run cannot be opened: %1").arg(*failure)
                 : QString();
}

bool ArchiveMenu::OpenArchive() {
  const QString last = Names(link_.Name(), archive::ArchiveLocation::File) ? link_.Name() : QString();
  const QString name = hooks_.ChooseArchive(last);
  if (name.isEmpty()) return false;
  return OpenChosen(name);
}

// The address is typed: a password in it is refused by the store, unused, shown only as
// stars, and never remembered.
bool ArchiveMenu::ConnectToServer() {
  const QString last = Names(link_.Name(), archive::ArchiveLocation::Server) ? link_.Name() : QString();
  const QString name = hooks_.ChooseServer(last).trimmed();
  if (name.isEmpty() || name == QStringLiteral("postgresql://")) return false;
  if (!Names(name, archive::ArchiveLocation::Server)) {
    tell_(
        QStringLiteral("Cannot connect: an archive on a server is named by an address that begins "
                       "with postgresql://"));
    return false;
  }
  return OpenChosen(name);
}

bool ArchiveMenu::OpenChosen(const QString& name) {
  if (const auto failure = link_.Open(name, ArchiveLink::IfMissing::Create)) {
    tell_(QStringLiteral("Cannot open the archive: %1").arg(*failure));
    return false;
  }
  if (hooks_.RememberArchive) hooks_.RememberArchive(name);
  // A mission window shows the archive it was opened on: the next one shows this one.
  if (mission_) mission_->close();
  tell_(QStringLiteral("Archive %1 open").arg(link_.ShortName()));
  EnableActions();
  StartSharing();
  return true;
}

bool ArchiveMenu::EnsureArchive() {
  return link_.IsOpen() || OpenArchive();
}

// Pasted text is never archived: it has no log, and the item cannot be chosen for it.
void ArchiveMenu::AddCurrentLog() {
  if (!log_.isEmpty() && EnsureArchive()) link_.Add(log_);
}

void ArchiveMenu::EveryLoadToggled(bool on) {
  if (on && !EnsureArchive()) everyLoad_->setChecked(false);
}

void ArchiveMenu::LogLoaded(const QString& log) {
  log_ = log;
  EnableActions();
  if (!log.isEmpty() && everyLoad_->isChecked()) link_.Add(log);
}

void ArchiveMenu::LogGrown(const QString& log) {
  if (!log.isEmpty() && log == log_ && everyLoad_->isChecked()) link_.Add(log);
}

void ArchiveMenu::PastedTextLoaded() {
  log_.clear();
  EnableActions();
}

void ArchiveMenu::EnableActions() {
  add_->setEnabled(!log_.isEmpty());
}

void ArchiveMenu::ShowMission() {
  if (!EnsureArchive()) return;
  if (!mission_) {
    mission_ = new MissionWindow(link_, style_, hooks_.Mission);
    mission_->setAttribute(Qt::WA_DeleteOnClose);
    mission_->SetLimits(limits_);
    // Beside the main window, so that its boxes and the mission's status line both stay in view.
    mission_->PlaceOnScreen(dialogParent_);
  }
  mission_->show();
  mission_->raise();
  mission_->activateWindow();
}

void ArchiveMenu::SetLimits(const limits::LimitSet& limits) {
  limits_ = limits;
  if (mission_) mission_->SetLimits(limits_);
}

// A name remembered that the rule refuses (a settings file edited by hand) is passed over
// for the host name, as if none were set.
void ArchiveMenu::TakeRememberedStation() {
  const QString remembered = hooks_.RememberedStation ? hooks_.RememberedStation().trimmed() : QString();
  const bool usable = !remembered.isEmpty() && archive::StationNameProblem(remembered.toStdString()).empty();
  link_.SetStation(usable ? remembered : ThisStation());
  ShowStation();
}

void ArchiveMenu::ShowStation() {
  stationName_->setToolTip(
      QStringLiteral("The receiving station every archive files this machine's adds under: now %1")
          .arg(link_.Station()));
  stationName_->setStatusTip(stationName_->toolTip());
}

// Window-modal and not waited for, as the receiver's dialog: the window goes on meanwhile.
void ArchiveMenu::OpenStationDialog() {
  if (stationDialog_ && stationDialog_->isVisible()) {
    stationDialog_->raise();
    stationDialog_->activateWindow();
    return;
  }
  stationDialog_ = new StationDialog(link_.Station(), ThisStation(), dialogParent_);
  connect(stationDialog_, &QDialog::accepted, this, [this] { SetStation(stationDialog_->Name()); });
  connect(stationDialog_, &QDialog::finished, stationDialog_, &QObject::deleteLater);
  stationDialog_->open();
}

void ArchiveMenu::SetStation(const QString& name) {
  link_.SetStation(name);
  if (hooks_.RememberStation) hooks_.RememberStation(name);
  ShowStation();
  StartSharing();
  tell_(QStringLiteral("Adds are filed under station %1, in every archive").arg(name));
  OfferRefile(name);
}

// What this machine filed under its host name before its station name was set may be filed
// under the name now: in the archive open, the one the command line cannot know of.
void ArchiveMenu::OfferRefile(const QString& name) {
  const QString host = ThisStation();
  if (name == host || !link_.HoldsStation(host)) return;
  const QString question =
      QStringLiteral(
          "%1 holds receptions this machine filed under its host name, %2.\n\n"
          "Refile them as station %3? Where %3 holds a reception of the same frame at the same time "
          "already, the two become one, keeping the lines of both logs.\n\n"
          "No leaves them under %2 (teska-archive station rename can refile them later).")
          .arg(link_.ShortName(), host, name);
  if (!hooks_.Ask(QStringLiteral("Refile Receptions"), question)) return;
  const ArchiveLink::Refiled refiled = link_.RenameStation(host, name);
  const QString archive = link_.ShortName();
  if (!refiled.Failure.isEmpty() || !refiled.Result->Problem.empty()) {
    const QString why =
        refiled.Failure.isEmpty() ? QString::fromStdString(refiled.Result->Problem) : refiled.Failure;
    tell_(QStringLiteral("Receptions under %1 not refiled in %2: %3").arg(host, archive, why));
    return;
  }
  const archive::StationRename& done = *refiled.Result;
  // One arg() for all: a name may hold a % that a later one would take for its place.
  tell_(QStringLiteral("Station %1 refiled as %2 in %3: %4 (%5 merged with those of %2), %6 (%7 merged); "
                       "adds are filed under %2")
            .arg(host, name, archive, Counted(done.Receptions, "reception", "receptions"),
                 QString::number(done.Merged), Counted(done.Logs, "log", "logs"),
                 QString::number(done.LogsMerged)));
}

void ArchiveMenu::AddStarted(const QString&) {
  bar_->setValue(0);
  progressTimer_.start(ProgressAfterMs);
}

void ArchiveMenu::ShowProgress() {
  if (!link_.Adding()) return;
  const auto [done, total] = link_.Progress();
  bar_->setValue(
      total == 0 ? 0 : static_cast<int>(1000.0 * static_cast<double>(done) / static_cast<double>(total)));
  bar_->setFormat(
      QStringLiteral("Adding %1 to %2: %p%").arg(QFileInfo(link_.AddingLog()).fileName(), link_.ShortName()));
  if (!progress_->isVisible()) {
    progress_->show();
    progress_->raise();
    progressTimer_.start(ProgressEveryMs);
  }
}

void ArchiveMenu::AddFinished(const AddReport& report) {
  progressTimer_.stop();
  progress_->hide();
  tell_(report.Summary());
}

}  // namespace teska::ui::mission
