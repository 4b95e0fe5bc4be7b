// SPDX-License-Identifier: GPL-3.0-or-later
// Following the log of the current load while the receiving program writes it:
// the watch that notices a change, and the reading of what the log gained.
#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/log_follower.h"
#include "core/records.h"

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

// Reads what the followed log gained into the load, on the event thread, a bounded
// piece per event: when more remains, the next piece is read in a later event, so
// the window answers the operator in between.
class LogFollowing : public QObject {
  Q_OBJECT

 public:
  // At most this many bytes per event: a few milliseconds of decoding.
  static constexpr std::size_t PieceBytes = std::size_t{4} << 20;

  // afterUpdate is called after every update that read something, failed or found
  // the log gone.
  LogFollowing(LoadState& state, std::function<void(const FollowUpdate&)> afterUpdate,
               QObject* parent = nullptr);
  ~LogFollowing() override;

  // Follows the log at path from its start, as a new load; the first update runs
  // in the next event.
  void Start(const QString& path);
  void Stop();
  bool Active() const { return follower_ != nullptr; }
  const QString& Path() const { return path_; }
  // Bytes of the log read so far; 0 while nothing is followed.
  std::uint64_t BytesRead() const { return follower_ ? follower_->Offset() : 0; }

  // Reads what the log gained since the last update, up to PieceBytes of it.
  void UpdateNow();

 private:
  LoadState& state_;
  std::function<void(const FollowUpdate&)> afterUpdate_;
  std::unique_ptr<LogFollower> follower_;
  LogWatch watch_;
  QTimer nextPiece_;
  QString path_;
};

}  // namespace teska::ui
