// SPDX-License-Identifier: GPL-3.0-or-later
// The receiver's items in the main window's File menu: Connect to Receiver... (a small
// dialog, the address remembered for the next time) and Disconnect; the receiver they
// drive, and what the status line says of it.
#pragma once

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QTimer>
#include <functional>

#include "ui/receiver/receiver_dialog.h"
#include "ui/receiver/receiver_link.h"

namespace teska::ui {

struct ReceiverHooks {
  // The address used last, from an earlier run too, and keeping it; without them the
  // dialog offers the common software modems' port and nothing is remembered.
  std::function<QString()> RememberedAddress;
  std::function<void(const QString& address)> RememberAddress;
  // Where a connection's station log goes: the per-user data folder unless a test says otherwise.
  QString LogFolder;
};

class ReceiverMenu : public QObject {
  Q_OBJECT

 public:
  // How often the counts in the status line are brought up to date while receiving.
  static constexpr int CountsEveryMilliseconds = 1000;

  // Adds the items to menu before the action before; the dialog opens over dialogParent.
  ReceiverMenu(QMenu& menu, QAction* before, ReceiverHooks hooks, QWidget& dialogParent);

  QAction* ConnectAction() const { return connect_; }
  QAction* DisconnectAction() const { return disconnect_; }
  ReceiverLink& Link() { return link_; }

  // What the status line shows of the receiver while it runs; empty while it does not.
  QString StatusText() const { return link_.StatusText(); }

 signals:
  // A receiver started writing the station log at path: the window follows it.
  void Receiving(const QString& path);
  // What StatusText says changed (a new state, a failing log, counts).
  void StatusChanged();
  // The receiver stopped: text says so, with what it received.
  void Stopped(const QString& text);
  // A receiver could not start: why.
  void Failed(const QString& text);

 private:
  void OpenDialog();
  void DialogAccepted();
  void Disconnect();
  void LinkStatusChanged();
  void EnableActions();

  ReceiverHooks hooks_;
  QWidget& dialogParent_;
  ReceiverLink link_;
  QPointer<ReceiverDialog> dialog_;
  QAction* connect_ = nullptr;
  QAction* disconnect_ = nullptr;
  QTimer counts_;
  QString lastText_;
};

}  // namespace teska::ui
