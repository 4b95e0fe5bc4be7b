// SPDX-License-Identifier: GPL-3.0-or-later
// The small dialog of File/Connect to Receiver...: the address of a receiver program or a
// TNC, typed, read before the dialog closes.
#pragma once

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <optional>

#include "core/receiver/receiver_address.h"

namespace teska::ui {

// objectNames: ReceiverDialog, and its ReceiverAddress entry, ReceiverAddressProblem label
// and ReceiverButtons box. OK takes only an address the receiver can read: anything else
// keeps the dialog open with the reason under the entry.
class ReceiverDialog : public QDialog {
  Q_OBJECT

 public:
  // offered: the address shown at first (the last one used).
  ReceiverDialog(const QString& offered, QWidget* parent);

  // After OK: the address, as typed and as read.
  QString Text() const { return entry_->text().trimmed(); }
  const std::optional<receiver::ReceiverAddress>& Address() const { return address_; }

  void accept() override;

 private:
  QLineEdit* entry_;
  QLabel* problem_;
  std::optional<receiver::ReceiverAddress> address_;
};

}  // namespace teska::ui
