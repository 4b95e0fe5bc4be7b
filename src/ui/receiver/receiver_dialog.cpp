// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/receiver/receiver_dialog.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace teska::ui {

// The entry and problem label are children of the dialog, which owns and deletes them.
ReceiverDialog::ReceiverDialog(const QString& offered, QWidget* parent)
    : QDialog(parent), entry_(new QLineEdit(this)), problem_(new QLabel(this)) {
  setObjectName(QStringLiteral("ReceiverDialog"));
  setWindowTitle(QStringLiteral("Connect to Receiver"));
  auto* hint = new QLabel(QStringLiteral("Receive frames live from a receiver program or a TNC, at:\n"
                                         "  kiss+tcp://host[:port]   KISS over TCP (port 8001 if left out)\n"
                                         "  tcp://host:port          text lines over TCP\n"
                                         "  udp://[address:]port     text lines in UDP datagrams\n"
                                         "  kiss+serial:/dev/ttyUSB0?baud=9600   a serial TNC"),
                          this);
  // Plain text keeps the hint from being read as rich text, and the monospace font keeps the
  // address column lined up.
  hint->setTextFormat(Qt::PlainText);
  hint->setFont(QFont(QStringLiteral("monospace")));
  // The buddy ties the hint to the entry it describes.
  hint->setBuddy(entry_);
  entry_->setObjectName(QStringLiteral("ReceiverAddress"));
  entry_->setAccessibleName(QStringLiteral("Receiver address"));
  // A screen reader on the entry hears the same list of accepted forms that the hint shows.
  entry_->setAccessibleDescription(hint->text());
  // With nothing offered, the entry starts with a KISS over TCP address on this machine at port
  // 8001.
  entry_->setText(offered.isEmpty() ? QStringLiteral("kiss+tcp://localhost:8001") : offered);
  // The offered text is selected so that typing replaces it at once.
  entry_->selectAll();
  // The entry is at least 48 widths of 'x' in its own font, e.g. 336 pixels where 'x' is 7 pixels
  // wide, so the longer address forms fit.
  entry_->setMinimumWidth(entry_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 48);
  problem_->setObjectName(QStringLiteral("ReceiverAddressProblem"));
  problem_->setTextFormat(Qt::PlainText);
  problem_->setWordWrap(true);
  // The label stays hidden until accept finds an address it cannot read.
  problem_->hide();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("ReceiverButtons"));
  // Only the label changes: the button still sends accepted.
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Connect"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(hint);
  layout->addWidget(entry_);
  layout->addWidget(problem_);
  layout->addWidget(buttons);
  // OK goes through the overridden accept, which may keep the dialog open.
  connect(buttons, &QDialogButtonBox::accepted, this, &ReceiverDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ReceiverDialog::reject);
  // A change of the text makes the reason given for the old one stale.
  connect(entry_, &QLineEdit::textEdited, problem_, &QLabel::hide);
}

void ReceiverDialog::accept() {
  // The trimmed text is read; on failure the reason is shown, focus goes back to the entry, and
  // QDialog::accept is not called, so the dialog stays open.
  const receiver::AddressReading reading = receiver::ReadReceiverAddress(Text().toStdString());
  if (!reading.Address) {
    problem_->setText(QString::fromStdString(reading.Error));
    problem_->show();
    entry_->setFocus();
    return;
  }
  // The address is stored before QDialog::accept, so that handlers of accepted and finished can
  // already read Address().
  address_ = reading.Address;
  QDialog::accept();
}

}  // namespace teska::ui
