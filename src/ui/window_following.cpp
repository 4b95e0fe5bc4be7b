// SPDX-License-Identifier: GPL-3.0-or-later
// Form1 while it follows a log: the Follow Log item, and what the window shows
// after each update of the followed log.
#include <QFileInfo>
#include <QTime>
#include <algorithm>

#include "ui/main_window.h"
#include "ui/status_line.h"

namespace teska::ui {

void Form1::BuildFollowing() {
  MenuFileFollow = MnuFile->addAction(QStringLiteral("&Follow Log"));
  MenuFileFollow->setObjectName(QStringLiteral("MenuFileFollow"));
  MenuFileFollow->setCheckable(true);
  MenuFileFollow->setChecked(false);
  MenuFileFollow->setToolTip(QStringLiteral("Read new frames as the receiver appends them to the log"));
  following_ = new LogFollowing(
      state_, [this](const FollowUpdate& update) { ShowFollowedUpdate(update); }, this);
  connect(MenuFileFollow, &QAction::toggled, this, &Form1::FollowLog_Toggled);
}

// On: follow the log of the current load, or the next log opened. Off: stop.
void Form1::FollowLog_Toggled(bool on) {
  if (on) {
    FollowTheLoadedLog();
  } else {
    StopFollowing();
  }
}

// Every File/Open starts following afresh, the same log again included: the load
// has decoded its unfinished last line as the end of the file, which a follower
// carrying on from its old offset would decode a second time.
void Form1::FollowTheLoadedLog() {
  if (!MenuFileFollow->isChecked() || loadedLog_.isEmpty()) return;
  followedFromStart_ = false;
  following_->Start(loadedLog_);
}

void Form1::StopFollowing() {
  if (!following_->Active()) return;
  following_->Stop();
  status_ = QString::fromStdString(state_.LogPath);
  ShowElidedInMiddle(*Text7, status_);
}

// A background change never raises a message box: failures go to the status line
// and following goes on.
void Form1::ShowFollowedUpdate(const FollowUpdate& update) {
  const QString file = QFileInfo(following_->Path()).fileName();
  const QString time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
  if (update.Vanished) {
    status_ =
        QStringLiteral("Following %1: the log is gone, %2; waiting for it to come back").arg(file, time);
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
  status_ = FollowedStatus(file, update, time);
  pendingFailures_.insert(pendingFailures_.end(), failures.begin(), failures.end());
  ShowGrownTables(update.Restarted);
  archiveMenu_->LogGrown(following_->Path());
  if (!pendingFailures_.empty()) {
    ShowStatus(pendingFailures_);
    pendingFailures_.clear();
  }
}

// What an update did. The first one reads the log from its start as following begins;
// any later read from the start means the receiver replaced or emptied the log.
QString Form1::FollowedStatus(const QString& file, const FollowUpdate& update, const QString& time) {
  const bool firstRead = update.Restarted && !followedFromStart_;
  if (update.Restarted) followedFromStart_ = true;
  if (!update.Restarted || firstRead)
    return QStringLiteral("Following %1: %2 new frames, %3").arg(file).arg(update.NewFrames).arg(time);
  if (following_->BytesRead() == 0 && !update.MoreToRead)
    return QStringLiteral("Following %1: the log was emptied; read again from its start, %2").arg(file, time);
  return QStringLiteral("Following %1: the log was replaced; read again from its start: %2 frames, %3")
      .arg(file)
      .arg(update.NewFrames)
      .arg(time);
}

// The load gained frames, or was read again from its start: counts, position,
// shown frame, both exports and the chart follow, the selected channel stays.
void Form1::ShowGrownTables(bool restarted) {
  const int channel = SelectedChannel();
  const bool syst = channel < FirstMemsChannel;
  const int count = syst ? state_.SystCount() : state_.MemsCount();
  const bool atLastFrame = HScroll1->Position() >= HScroll1->Maximum();
  HScroll1->setEnabled(true);
  // The other kind first, so that CsvPath ends naming the shown kind's export and the
  // raw line holds the shown kind's frame.
  if (atLastFrame) {
    ShowNewestOfOtherKind(syst);
  } else {
    // A log read again from its start is a new load: the other kind's boxes show an older one.
    if (restarted) EmptyBoxesOfKind(!syst);
    const auto otherExport =
        syst ? WriteMemsCsv(state_, exports_, numberStyle_) : WriteSystCsv(state_, exports_, numberStyle_);
    if (otherExport) pendingFailures_.push_back(*otherExport);
  }

  const int before = HScroll1->Position();
  // A shrunken load lowers the position, which shows the new frame there at once.
  HScroll1->SetMaximum(count);
  if (atLastFrame && count > 0 && HScroll1->Position() != count) {
    HScroll1->SetPosition(count);  // shows the new last frame through StepFrame
  } else if (HScroll1->Position() == before) {
    StepFrame();  // the shown frame again, with the new count beside it
  }
  ShowCounts();
  ExtendChannelChart(state_, *MSChart1, channel, numberStyle_);
}

// At the last frame the operator watches the pass as it comes: the panel of the kind
// not selected shows its newest frame too, with the report (SYST) and its export.
void Form1::ShowNewestOfOtherKind(bool selectedSyst) {
  const int count = selectedSyst ? state_.MemsCount() : state_.SystCount();
  const long long newest = std::max(count, 1);
  const ShowOutcome outcome = selectedSyst ? ShowMemsFrame(state_, exports_, *this, newest, numberStyle_)
                                           : ShowSystFrame(state_, exports_, *this, newest, numberStyle_);
  pendingFailures_.insert(pendingFailures_.end(), outcome.Failures.begin(), outcome.Failures.end());
}

}  // namespace teska::ui
