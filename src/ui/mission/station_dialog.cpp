// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mission/station_dialog.h"

#include <QDialogButtonBox>
#include <QPushButton>
#include <QVBoxLayout>

#include "archive/station_name.h"

namespace teska::ui::mission {

StationDialog::StationDialog(const QString& current, const QString& hostName, QWidget* parent)
    : QDialog(parent), entry_(new QLineEdit(this)), problem_(new QLabel(this)) {
  setObjectName(QStringLiteral("StationDialog"));
  setWindowTitle(QStringLiteral("Station Name"));
  auto* hint = new QLabel(QStringLiteral("The name of this receiving station. Every archive files the logs "
                                         "this machine adds under it.\nUntil it is set, the host name: %1")
                              .arg(hostName),
                          this);
  hint->setTextFormat(Qt::PlainText);
  hint->setWordWrap(true);
  // The hint label is the entry's buddy.
  hint->setBuddy(entry_);
  entry_->setObjectName(QStringLiteral("StationName"));
  entry_->setAccessibleName(QStringLiteral("Station name"));
  entry_->setAccessibleDescription(hint->text());
  entry_->setText(current);
  entry_->selectAll();
  // Wide enough for about 40 'x' characters in the entry's font.
  entry_->setMinimumWidth(entry_->fontMetrics().horizontalAdvance(QLatin1Char('x')) * 40);
  problem_->setObjectName(QStringLiteral("StationNameProblem"));
  problem_->setTextFormat(Qt::PlainText);
  problem_->setWordWrap(true);
  // Hidden until accept refuses a name.
  problem_->hide();
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("StationNameButtons"));
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("Set"));
  // A button with the reset role does not close the dialog; its click only refills the entry and
  // hides any old reason.
  QPushButton* host = buttons->addButton(QStringLiteral("&Host Name"), QDialogButtonBox::ResetRole);
  host->setObjectName(QStringLiteral("StationHostName"));
  host->setToolTip(QStringLiteral("Puts this machine's host name in the entry"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(hint);
  layout->addWidget(entry_);
  layout->addWidget(problem_);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &StationDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &StationDialog::reject);
  connect(host, &QPushButton::clicked, this, [this, hostName] {
    entry_->setText(hostName);
    problem_->hide();
  });
  // A change of the text makes the reason given for the old one stale.
  connect(entry_, &QLineEdit::textEdited, problem_, &QLabel::hide);
}

void StationDialog::accept() {
  // The text as typed: a control character at either end is refused, not trimmed away.
  const std::string problem = archive::StationNameProblem(entry_->text().toStdString());
  // An empty problem string means the name is allowed.
  if (!problem.empty()) {
    // "the station name cannot ..." as a sentence of its own.
    QString reason = QString::fromStdString(problem);
    // The string is not empty here, so its first character exists.
    reason[0] = reason[0].toUpper();
    problem_->setText(reason);
    problem_->show();
    // The dialog stays open with focus back in the entry, so the operator can correct the name.
    entry_->setFocus();
    return;
  }
  // Name() gives the accepted text without the spaces around it.
  QDialog::accept();
}

}  // namespace teska::ui::mission
