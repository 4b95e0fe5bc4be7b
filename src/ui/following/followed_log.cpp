// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/following/followed_log.h"

#include <QFile>
#include <QFileInfo>
#include <QTime>
#include <utility>

namespace teska::ui {
namespace {

QString TimeOfDay() {
  return QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
}

}  // namespace

FollowedLog::FollowedLog(LoadState& state, std::function<void(const FollowUpdate&)> afterUpdate,
                         QWidget& window)
    : QObject(&window),
      state_(state),
      afterUpdate_(std::move(afterUpdate)),
      watch_(LogWatch::Notification::Used, this),
      notice_(window, this) {
  nextPiece_.setSingleShot(true);
  nextPiece_.setInterval(0);
  connect(&nextPiece_, &QTimer::timeout, this, &FollowedLog::UpdateNow);
  connect(&watch_, &LogWatch::Changed, this, &FollowedLog::UpdateNow);
  connect(&notice_, &LastingNotice::Ended, this, &FollowedLog::NoticeEnded);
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
  lastReadAgain_.reset();
  notice_.Drop();
  newsSinceNotice_.clear();
}

// Frames of the load, stored or, beyond a full table, only tallied.
std::int64_t FollowedLog::FramesRead() const {
  return state_.SystCount() + state_.SystRecords.Dropped() + state_.MemsCount() +
         state_.MemsRecords.Dropped();
}

void FollowedLog::UpdateNow() {
  if (!follower_) return;
  const std::int64_t framesBefore = FramesRead();
  const FollowUpdate update = follower_->Update(PieceBytes);
  // The first update reads the log from its start as following begins; any later read
  // from the start means the receiver replaced or emptied the log.
  readAgain_ = update.Restarted && readFromStart_;
  if (update.Restarted) readFromStart_ = true;
  if (readAgain_) {
    lastReadAgain_ = ReadAgain{TimeOfDay(), BytesRead() == 0 && !update.MoreToRead, framesBefore};
    newsSinceNotice_.clear();
    notice_.Hold();
  } else if (notice_.Holding() && update.TablesChanged()) {
    newsSinceNotice_ = News(update);
  }
  if (update.MoreToRead) nextPiece_.start();
  const bool worthShowing =
      update.TablesChanged() || update.Vanished || update.LogFailure || update.ReportFailure;
  if (worthShowing) afterUpdate_(update);
}

QString FollowedLog::StatusOf(const FollowUpdate& update) const {
  if (!update.Vanished && notice_.Holding()) return Notice();
  return News(update);
}

QString FollowedLog::News(const FollowUpdate& update) const {
  const QString file = QFileInfo(path_).fileName();
  if (update.Vanished)
    return QStringLiteral("Following %1: the log is gone, %2; waiting for it to come back")
        .arg(file, TimeOfDay());
  return QStringLiteral("Following %1: %2 new frames, %3").arg(file).arg(update.NewFrames).arg(TimeOfDay());
}

// "the log was replaced; read again from its start: 4 frames, 12:00:01; the old log held 34
// frames": the frames of the new log read so far, counted anew as more of it is read.
QString FollowedLog::Notice() const {
  const QString file = QFileInfo(path_).fileName();
  const std::int64_t frames = FramesRead();
  const QString what = lastReadAgain_->Emptied ? QStringLiteral("emptied") : QStringLiteral("replaced");
  const QString read = lastReadAgain_->Emptied && frames == 0
                           ? QStringLiteral(", %1").arg(lastReadAgain_->Time)
                           : QStringLiteral(": %1 frames, %2").arg(frames).arg(lastReadAgain_->Time);
  return QStringLiteral(
             "Following %1: the log was %2; read again from its start%3; the old log held %4 frames")
      .arg(file, what, read)
      .arg(lastReadAgain_->OldFrames);
}

void FollowedLog::NoticeEnded() {
  lastReadAgain_.reset();
  const QString news = std::exchange(newsSinceNotice_, QString());
  if (!news.isEmpty()) emit NewsAfterNotice(news);
}

}  // namespace teska::ui
