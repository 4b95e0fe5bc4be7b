// SPDX-License-Identifier: GPL-3.0-or-later
// The main window while it follows a log: the Follow Log item, and what the window
// shows after each update of the followed log.
#include "ui/accessibility/accessible_names.h"
#include "ui/chart/channel_chart.h"
#include "ui/following/followed_log.h"
#include "ui/window/main_window.h"
#include "ui/window/status_line.h"

namespace teska::ui {

void MainWindow::BuildFollowing() {
  QAction* item = controls_.fileMenu->addAction(QStringLiteral("&Follow Log"));
  controls_.followItem = item;
  item->setObjectName(QStringLiteral("MenuFileFollow"));
  item->setCheckable(true);
  item->setChecked(false);
  item->setToolTip(QStringLiteral("Read new frames as the receiver appends them to the log"));
  following_ = new FollowedLog(
      state_, [this](const FollowUpdate& update) { ShowFollowedUpdate(update); }, *this);
  connect(following_, &FollowedLog::NewsAfterNotice, this, [this](const QString& news) {
    status_ = news;
    ShowStatus({});
  });
  connect(item, &QAction::toggled, this, &MainWindow::SwitchFollowing);
}

// On: follow the log of the current load, or the next log opened. Off: stop.
void MainWindow::SwitchFollowing(bool on) {
  if (on) {
    FollowTheLoadedLog();
  } else {
    StopFollowing();
  }
}

// Every File/Open starts following afresh, the same log again included: the load
// has decoded its unfinished last line as the end of the file, which a follower
// carrying on from its old offset would decode a second time.
void MainWindow::FollowTheLoadedLog() {
  if (!controls_.followItem->isChecked() || loadedLog_.isEmpty()) return;
  following_->Start(loadedLog_);
}

void MainWindow::StopFollowing() {
  if (!following_->Active()) return;
  following_->Stop();
  status_ = QString::fromStdString(state_.LogPath);
  ShowStatusText(status_);
}

// A background change never raises a message box: failures go to the status line
// and following goes on.
void MainWindow::ShowFollowedUpdate(const FollowUpdate& update) {
  if (update.Vanished) {
    status_ = following_->StatusOf(update);
    ShowStatus({});
    return;
  }
  std::vector<IoFailure> failures;
  if (update.LogFailure) failures.push_back(*update.LogFailure);
  if (update.ReportFailure) failures.push_back(*update.ReportFailure);
  if (!update.TablesChanged()) {
    ShowStatus(failures);
    return;
  }
  status_ = following_->StatusOf(update);
  pendingFailures_.insert(pendingFailures_.end(), failures.begin(), failures.end());
  ShowGrownTables();
  archiveMenu_->LogGrown(following_->Path());
  if (!pendingFailures_.empty()) {
    ShowStatus(pendingFailures_);
    pendingFailures_.clear();
  }
}

// The load gained frames, or was read again from its start: counts, position,
// shown frame, both exports and the chart follow, the selected channel stays.
void MainWindow::ShowGrownTables() {
  const int channel = SelectedChannel();
  const FrameKind kind = SelectedKind();
  const FrameKind other = OtherKind(kind);
  // Where the operator stood before the update: at the last frame, the newest ones are watched.
  const bool atLastFrame = session_.AtLastFrame();
  controls_.frameBar->setEnabled(true);
  // The other kind first, so that the raw line ends holding the shown kind's frame.
  if (atLastFrame) {
    // The panel of the kind not selected shows its newest frame too, with its files.
    const ShowOutcome newest = session_.ShowNewest(other, *this);
    pendingFailures_.insert(pendingFailures_.end(), newest.Failures.begin(), newest.Failures.end());
  } else if (auto failure = session_.WriteExport(other)) {
    pendingFailures_.push_back(std::move(*failure));
  }
  // A shrunken load lowers the position (frames after none raise it from 0): a step of its own.
  const bool moved = session_.Recount();
  ShowFramePosition();
  if (moved) ShowFrameOrNone();
  if (atLastFrame && session_.Count() > 0 && session_.Position() != session_.Count()) {
    // At the last frame, the operator moves on with the newest frame.
    (void)session_.MoveTo(session_.Count());
    ShowFramePosition();
    ShowFrameOrNone();
  } else if (!moved) {
    ShowFrameOrNone();  // the shown frame again, with the new count beside it
  }
  // Away from the last frame, the other panel shows its frame at the position as ever:
  // a log read again from its start is a new load, whose frames differ from those shown.
  if (!atLastFrame) ShowOtherPanel();
  ShowCounts();
  ExtendChannelChart(state_, *controls_.chart, channel, numberStyle_);
  MarkShownFrame();
  DescribeChart(*controls_.chart, state_.Channels[static_cast<std::size_t>(channel)], channel, numberStyle_);
}

}  // namespace teska::ui
