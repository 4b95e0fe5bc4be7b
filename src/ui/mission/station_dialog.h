// SPDX-License-Identifier: GPL-3.0-or-later
// The small dialog of File/Station Name...: the name of this receiving station, under which
// every archive files the receptions this machine adds, checked before the dialog closes.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>

namespace teska::ui::mission {

// objectNames: StationDialog, and its StationName entry, StationNameProblem label,
// StationNameButtons box and StationHostName button (which puts the host name back in the
// entry). OK takes only a name the archive's station rule allows: anything else keeps the
// dialog open with the reason under the entry.
class StationDialog : public QDialog {
  Q_OBJECT

 public:
  // current: the station now; hostName: what it is until set.
  StationDialog(const QString& current, const QString& hostName, QWidget* parent);

  // After OK: the name, without the spaces around it (it holds no control character).
  QString Name() const { return entry_->text().trimmed(); }

  void accept() override;

 private:
  QLineEdit* entry_;
  QLabel* problem_;
};

}  // namespace teska::ui::mission
