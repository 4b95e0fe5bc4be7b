// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/following/log_watch.h"

#include <sys/stat.h>

#include <QFileInfo>

namespace teska::ui {

LogWatch::LogWatch(Notification notification, QObject* parent)
    : QObject(parent), notification_(notification) {
  poll_.setInterval(PollMilliseconds);
  connect(&poll_, &QTimer::timeout, this, &LogWatch::Poll);
  connect(&watcher_, &QFileSystemWatcher::fileChanged, this, [this] { Notified(true); });
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { Notified(false); });
}

void LogWatch::Start(const QString& path) {
  Stop();
  path_ = path;
  last_ = LookAtLog();
  WatchPaths();
  poll_.start();
}

void LogWatch::Stop() {
  poll_.stop();
  if (!watcher_.files().isEmpty()) watcher_.removePaths(watcher_.files());
  if (!watcher_.directories().isEmpty()) watcher_.removePaths(watcher_.directories());
  path_.clear();
}

LogWatch::Look LogWatch::LookAtLog() const {
  struct stat info {};
  if (::stat(QFile::encodeName(path_).constData(), &info) != 0) return {};
  return {true, static_cast<std::uint64_t>(info.st_ino), static_cast<std::int64_t>(info.st_size),
          static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// A log replaced or created again is a new file, which the watcher does not know yet.
void LogWatch::WatchPaths() {
  if (notification_ == Notification::NotUsed) return;
  const QString folder = QFileInfo(path_).absolutePath();
  if (!watcher_.directories().contains(folder)) watcher_.addPath(folder);
  if (!watcher_.files().contains(path_) && QFileInfo::exists(path_)) watcher_.addPath(path_);
}

// A notice about the log itself always counts: a rewrite in place can keep its size
// and, within the clock's granularity, its time. Other files of the folder change
// too (the report and exports are written there), so a notice about the folder
// counts only when the log looks different.
void LogWatch::Notified(bool aboutTheLog) {
  if (!Watching()) return;
  WatchPaths();
  const Look now = LookAtLog();
  if (!aboutTheLog && now == last_) return;
  last_ = now;
  emit Changed();
}

void LogWatch::Poll() {
  const Look now = LookAtLog();
  if (now == last_) return;
  last_ = now;
  WatchPaths();
  emit Changed();
}

}  // namespace teska::ui
