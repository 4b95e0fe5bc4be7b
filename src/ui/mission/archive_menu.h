// SPDX-License-Identifier: GPL-3.0-or-later
// The archive's items in a window's File menu: Open Archive..., Connect to Server..., Add
// to Archive, Archive Every Load, Station Name... and Mission...; an add's progress with Cancel
// over the status line; the last archive and the station name remembered for the next start. The window tells
// it of its loads, and it tells the window what the archive did, in a line for the status line.
#pragma once

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <functional>

#include "core/limits/limits.h"
#include "present/format.h"
#include "ui/mission/archive_link.h"
#include "ui/mission/mission_window.h"
#include "ui/mission/sharing.h"
#include "ui/mission/station_dialog.h"

namespace teska::ui::mission {

// What the archive items ask of the desktop; tests answer instead of a person.
struct ArchiveHooks {
  // The archive to open or create (the last one offered): its name, or empty when cancelled.
  std::function<QString(const QString& last)> ChooseArchive;
  // The URI of an archive on a server, typed by the operator (the last one offered), or
  // empty when cancelled.
  std::function<QString(const QString& last)> ChooseServer;
  // The archive opened last in an earlier run, and keeping it for the next; without them
  // nothing is remembered.
  std::function<QString()> RememberedArchive;
  std::function<void(const QString& name)> RememberArchive;
  // The station name set on this machine in an earlier run, and keeping a new one: one name
  // for every archive. Without them the host name is the station and nothing is remembered.
  std::function<QString()> RememberedStation;
  std::function<void(const QString& name)> RememberStation;
  // A question with a yes and a no: true for yes.
  std::function<bool(const QString& title, const QString& question)> Ask;
  MissionHooks Mission;
};

class ArchiveMenu : public QObject {
  Q_OBJECT

 public:
  // Adds the items to menu before the action before; the progress stands over statusLine;
  // tell writes a line into the status line.
  ArchiveMenu(QMenu& menu, QAction* before, QLineEdit& statusLine, NumberStyle style, ArchiveHooks hooks,
              std::function<void(const QString&)> tell, QWidget* dialogParent);
  ~ArchiveMenu() override;

  // Opens the archive remembered from the last run; a failure is returned for the status line.
  [[nodiscard]] QString OpenRemembered();
  // The window's loads: a log read by File/Open (empty: the dialog was cancelled), a followed
  // log that gained frames, and pasted text, which is never archived.
  void LogLoaded(const QString& log);
  void LogGrown(const QString& log);
  void PastedTextLoaded();

  // The limits file's limits, which a mission window draws: the one open now, and each one
  // opened later.
  void SetLimits(const limits::LimitSet& limits);

  ArchiveLink& Link() { return link_; }
  MissionWindow* Mission() const { return mission_; }
  QAction* OpenArchiveAction() const { return openArchive_; }
  QAction* ConnectToServerAction() const { return connectToServer_; }
  QAction* AddAction() const { return add_; }
  QAction* EveryLoadAction() const { return everyLoad_; }
  QAction* StationNameAction() const { return stationName_; }
  QAction* MissionAction() const { return missionAction_; }
  // Pauses the sending of the archive's queue; shown only while the archive forwards the
  // station's receptions.
  QAction* PauseSharingAction() const { return pauseSharing_; }
  // The queue's state for the status line; empty while nothing is shared.
  QString SharingText() const { return sharing_.Text(); }
  Sharing& SharingSender() { return sharing_; }
  // The add's progress bar and its Cancel button, shown over the status line while adding.
  QWidget* Progress() const { return progress_; }
  QPushButton* CancelButton() const { return cancel_; }

 private:
  void BuildActions(QMenu& menu, QAction* before);
  void BuildProgress(QLineEdit& statusLine);
  [[nodiscard]] bool OpenArchive();
  [[nodiscard]] bool ConnectToServer();
  [[nodiscard]] bool OpenChosen(const QString& name);
  [[nodiscard]] bool EnsureArchive();
  void AddCurrentLog();
  void EveryLoadToggled(bool on);
  void ShowMission();
  void TakeRememberedStation();
  void ShowStation();
  void OpenStationDialog();
  void SetStation(const QString& name);
  void OfferRefile(const QString& name);
  void AddStarted(const QString& log);
  void AddFinished(const AddReport& report);
  void ShowProgress();
  void EnableActions();

  void StartSharing();
  void ShowPauseItem(bool shown);

  ArchiveLink link_;
  Sharing sharing_;
  QAction* pauseSharing_ = nullptr;
  NumberStyle style_;
  ArchiveHooks hooks_;
  std::function<void(const QString&)> tell_;
  QWidget* dialogParent_;
  QString log_;  // the log of the current load; empty for pasted text or none
  QPointer<MissionWindow> mission_;
  limits::LimitSet limits_;
  QAction* openArchive_ = nullptr;
  QAction* connectToServer_ = nullptr;
  QAction* add_ = nullptr;
  QAction* everyLoad_ = nullptr;
  QAction* stationName_ = nullptr;
  QPointer<StationDialog> stationDialog_;
  QAction* missionAction_ = nullptr;
  QWidget* progress_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QTimer progressTimer_;
};

}  // namespace teska::ui::mission
