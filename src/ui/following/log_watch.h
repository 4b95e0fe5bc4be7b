// SPDX-License-Identifier: GPL-3.0-or-later
// Noticing that a followed log may have changed: change notification where the folder
// offers it, and a look at the log about once a second everywhere.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>

namespace teska::ui {

// Tells when a log may have changed: change notification on the file and on its
// folder (which sees a log replaced, removed or created again), and, for folders
// whose notifications never arrive (network shares), a look at its size and time
// about once a second.
class LogWatch : public QObject {
  Q_OBJECT

 public:
  static constexpr int PollMilliseconds = 1000;

  // Whether the folder's change notification is asked for; without it the watch
  // behaves as on a network share, where notifications never arrive.
  enum class Notification { Used, NotUsed };

  LogWatch(Notification notification, QObject* parent);

  void Start(const QString& path);
  void Stop();
  bool Watching() const { return !path_.isEmpty(); }

 signals:
  void Changed();

 private:
  // What the once-a-second look compares.
  struct Look {
    bool Exists = false;
    std::uint64_t Inode = 0;
    std::int64_t Size = 0;
    std::int64_t ModifiedNanoseconds = 0;
    bool operator==(const Look&) const = default;
  };

  Look LookAtLog() const;
  void Notified(bool aboutTheLog);
  void Poll();
  void WatchPaths();

  Notification notification_;
  QFileSystemWatcher watcher_;
  QTimer poll_;
  QString path_;
  Look last_;
};

}  // namespace teska::ui
