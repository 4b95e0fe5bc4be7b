// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/following/followed_log.h"

#include <QFile>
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
}

void FollowedLog::UpdateNow() {
  if (!follower_) return;
  const FollowUpdate update = follower_->Update(PieceBytes);
  if (update.MoreToRead) nextPiece_.start();
  const bool worthShowing =
      update.TablesChanged() || update.Vanished || update.LogFailure || update.ReportFailure;
  if (worthShowing) afterUpdate_(update);
}

}  // namespace teska::ui
