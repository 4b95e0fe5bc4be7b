// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/receiver/receiver_menu.h"

#include "core/user_folders.h"

namespace teska::ui {

ReceiverMenu::ReceiverMenu(QMenu& menu, QAction* before, ReceiverHooks hooks, QWidget& dialogParent)
    : QObject(&menu), hooks_(std::move(hooks)), dialogParent_(dialogParent), link_(this) {
  if (hooks_.LogFolder.isEmpty()) hooks_.LogFolder = QString::fromStdString(UserDataFolderOfThisProcess());
  connect_ = new QAction(QStringLiteral("Connect to &Receiver..."), &menu);
  connect_->setObjectName(QStringLiteral("MenuFileConnectToReceiver"));
  // Beside Connect to Server..., which opens an archive: this one receives frames live.
  const QString connectTip = QStringLiteral(
      "Receives frames live from a receiver program or a TNC (KISS or text lines), writes them to a "
      "station log and follows it; not an archive");
  connect_->setToolTip(connectTip);
  connect_->setStatusTip(connectTip);
  disconnect_ = new QAction(QStringLiteral("&Disconnect"), &menu);
  disconnect_->setObjectName(QStringLiteral("MenuFileDisconnect"));
  const QString disconnectTip =
      QStringLiteral("Stops receiving from the receiver; its station log keeps what arrived");
  disconnect_->setToolTip(disconnectTip);
  disconnect_->setStatusTip(disconnectTip);
  menu.insertAction(before, connect_);
  menu.insertAction(before, disconnect_);
  counts_.setInterval(CountsEveryMilliseconds);
  QObject::connect(connect_, &QAction::triggered, this, &ReceiverMenu::OpenDialog);
  QObject::connect(disconnect_, &QAction::triggered, this, &ReceiverMenu::Disconnect);
  QObject::connect(&link_, &ReceiverLink::StatusChanged, this, [this](const QString& text) {
    if (!link_.Active()) emit Stopped(text);
    LinkStatusChanged();
  });
  QObject::connect(&counts_, &QTimer::timeout, this, &ReceiverMenu::LinkStatusChanged);
  EnableActions();
}

// Window-modal and not waited for: the window goes on showing frames while it is open.
void ReceiverMenu::OpenDialog() {
  if (dialog_ && dialog_->isVisible()) {
    dialog_->raise();
    dialog_->activateWindow();
    return;
  }
  const QString offered = hooks_.RememberedAddress ? hooks_.RememberedAddress() : QString();
  dialog_ = new ReceiverDialog(offered, &dialogParent_);
  QObject::connect(dialog_, &QDialog::accepted, this, &ReceiverMenu::DialogAccepted);
  // Gone once answered, either way: the next one offers the address remembered by then.
  QObject::connect(dialog_, &QDialog::finished, dialog_, &QObject::deleteLater);
  dialog_->open();
}

void ReceiverMenu::DialogAccepted() {
  const QString text = dialog_->Text();
  const receiver::ReceiverAddress address = *dialog_->Address();
  if (auto failure = link_.Start(address, hooks_.LogFolder.toStdString())) {
    EnableActions();
    emit Failed(
        QStringLiteral("Cannot write the station log: %1").arg(QString::fromStdString(failure->Message())));
    return;
  }
  if (hooks_.RememberAddress) hooks_.RememberAddress(text);
  counts_.start();
  EnableActions();
  emit Receiving(link_.LogPath());
  LinkStatusChanged();
}

void ReceiverMenu::Disconnect() {
  link_.Stop();
}

// The link tells a change of state; the timer brings the counts up to date. The status
// line is redrawn only when its text changed.
void ReceiverMenu::LinkStatusChanged() {
  if (!link_.Active()) {
    counts_.stop();
    EnableActions();
    if (!lastText_.isEmpty()) {
      lastText_.clear();
      emit StatusChanged();
    }
    return;
  }
  const QString text = link_.StatusText();
  if (text == lastText_) return;
  lastText_ = text;
  emit StatusChanged();
}

void ReceiverMenu::EnableActions() {
  disconnect_->setEnabled(link_.Active());
}

}  // namespace teska::ui
