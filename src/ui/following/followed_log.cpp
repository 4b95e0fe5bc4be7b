// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/following/followed_log.h"

#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <utility>

namespace teska::ui {

FollowedLog::FollowedLog(LoadState& state, std::function<void(const FollowUpdate&)> afterUpdate,
                         QObject* parent)
    : QObject(parent),
      state_(state),
      afterUpdate_(std::move(afterUpdate)),
      watch_(LogWatch::Notification::Used, this) {
  nextPiece_.setSingleShot(true);
  nextPiece_.setInterval(0);
  connect(&nextPiece_, &QTimer::timeout, this, &FollowedLog::UpdateNow);
  connect(&watch_, &LogWatch::Changed, this, &FollowedLog::UpdateNow);
}

FollowedLog::~FollowedLog() = default;

void FollowedLog::Start(const QString& path) {
  Stop();
  path_ = path;
  follower_ = std::make_unique<LogFollower>(state_, QFile::encodeName(path).toStdString());
  watch_.Start(path);
  nextPiece_.start();
}

void FollowedLog::Stop() {
  nextPiece_.stop();
  watch_.Stop();
  follower_.reset();
  path_.clear();
  readFromStart_ = false;
  readAgain_ = false;
}

void FollowedLog::UpdateNow() {
  if (!follower_) return;
  const FollowUpdate update = follower_->Update(PieceBytes);
  // The first update reads the log from its start as following begins; any later read
  // from the start means the receiver replaced or emptied the log.
  readAgain_ = update.Restarted && readFromStart_;
  if (update.Restarted) readFromStart_ = true;
  if (update.MoreToRead) nextPiece_.start();
  const bool worthShowing =
      update.TablesChanged() || update.Vanished || update.LogFailure || update.ReportFailure;
  if (worthShowing) afterUpdate_(update);
}

QString FollowedLog::StatusOf(const FollowUpdate& update) const {
  const QString file = QFileInfo(path_).fileName();
  const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
  if (update.Vanished)
    return QStringLiteral("Following %1: the log is gone, %2; waiting for it to come back").arg(file, time);
  if (!readAgain_)
    return QStringLiteral("Following %1: %2 new frames, %3").arg(file).arg(update.NewFrames).arg(time);
  if (BytesRead() == 0 && !update.MoreToRead)
    return QStringLiteral("Following %1: the log was emptied; read again from its start, %2").arg(file, time);
  return QStringLiteral("Following %1: the log was replaced; read again from its start: %2 frames, %3")
      .arg(file)
      .arg(update.NewFrames)
      .arg(time);
}

}  // namespace teska::ui
