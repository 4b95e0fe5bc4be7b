// SPDX-License-Identifier: GPL-3.0-or-later
// The main window while it receives live: the receiver's items in the File menu, the
// station log the receiver writes followed as any log is (both panels, the chart, the
// files, Archive Every Load), and the receiver's state in the status line.
#include <QSignalBlocker>

#include "ui/following/followed_log.h"
#include "ui/window/main_window.h"

namespace teska::ui {

void MainWindow::BuildReceiving() {
  receiverMenu_ = new ReceiverMenu(*controls_.fileMenu, nullptr, hooks_.Receiver, *this);
  connect(receiverMenu_, &ReceiverMenu::Receiving, this, &MainWindow::FollowReceiverLog);
  connect(receiverMenu_, &ReceiverMenu::StatusChanged, this, &MainWindow::DrawStatusLine);
  // The stop is news, with what the connection received; the receiver's part of the line is gone.
  connect(receiverMenu_, &ReceiverMenu::Stopped, this, [this](const QString& text) {
    status_ = text;
    ShowStatus({});
  });
  connect(receiverMenu_, &ReceiverMenu::Failed, this, [this](const QString& text) {
    hooks_.ShowError(QStringLiteral("Cannot connect to the receiver"), text);
  });
  // Told by the receiver as each line is in the log, the window reads it at once: no wait
  // for the folder's change notification, or for the once-a-second look where there is none.
  connect(&receiverMenu_->Link(), &ReceiverLink::LinesWritten, this, &MainWindow::UpdateReceiverLog);
}

// The station log is opened as File/Open opens a log, and followed from its start.
void MainWindow::FollowReceiverLog(const QString& path) {
  {
    // Checked without following the log loaded now: the station log is the one to follow.
    const QSignalBlocker quiet(controls_.followItem);
    controls_.followItem->setChecked(true);
  }
  LoadLogPath(path, LogOrigin::Receiver);
}

void MainWindow::UpdateReceiverLog() {
  if (following_->Active() && following_->Path() == receiverMenu_->Link().LogPath()) following_->UpdateNow();
}

}  // namespace teska::ui
