// SPDX-License-Identifier: GPL-3.0-or-later
// The mission window's following of its archive, off the window's thread: the archive is
// asked often whether another connection changed it (a question its store answers at once,
// without waiting), and what the window's model holds is then read again through a connection
// of the follower's own, on a thread of its own, while the window goes on drawing what it has.
// One reading runs at a time: changes told while it runs make one more reading after it,
// however many they are. The readings' thread yields to the window's and to other programs.
#pragma once

#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <memory>
#include <optional>

#include "archive/archive_store.h"
#include "mission/mission_model.h"

namespace teska::ui::mission {

class ArchiveFollower : public QObject {
  Q_OBJECT

 public:
  explicit ArchiveFollower(teska::mission::MissionModel& model, QObject* parent = nullptr);
  // Waits for the reading that runs.
  ~ArchiveFollower() override;

  // Follows the archive name names, through a connection of its own; why not where it cannot.
  [[nodiscard]] std::optional<QString> Follow(const QString& name);
  // While on, asks the archive every intervalMs whether it changed.
  void Watch(bool on, int intervalMs = 500);
  // Asks the archive at once, and reads again when another connection changed it.
  void LookForChanges();
  // Reads again for a change known otherwise (this program's own add).
  void ReadAgain();
  // A reading runs.
  bool Reading() const { return running_; }

 signals:
  // The model took in a reading: what the window shows may have changed.
  void ModelChanged();
  // A reading failed; the model holds what it held.
  void ReadingFailed(const QString& message);

 private:
  void Start();
  void Finished();

  teska::mission::MissionModel& model_;
  std::unique_ptr<archive::ArchiveStore> store_;  // used by the reading's thread while one runs
  QThreadPool thread_;                            // the readings' one thread
  QFutureWatcher<teska::mission::Rereading> reading_;
  QTimer watch_;
  bool running_ = false;
  bool again_ = false;  // a change was told while a reading ran
};

}  // namespace teska::ui::mission
