// SPDX-License-Identifier: GPL-3.0-or-later
// The archive's logs as a table: name, station, first and last reception (UTC), first and
// last mission time (in one short form, aligned right), the boots its frames are filed in,
// SYST and MEMS frames, and the frames that were new at import. Sorted by any column, the numbers and times
// as numbers, and filtered by a text.
#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <vector>

#include "archive/archive_store.h"
#include "present/format.h"

namespace teska::ui::mission {

class LogTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum ColumnIndex {
    LogColumn,
    StationColumn,
    FirstUtcColumn,
    LastUtcColumn,
    FirstMissionColumn,
    LastMissionColumn,
    BootsColumn,
    SystColumn,
    MemsColumn,
    NewColumn,
    ColumnTotal
  };
  // The value a column sorts by.
  static constexpr int SortRole = Qt::UserRole + 1;

  explicit LogTableModel(QObject* parent = nullptr);

  void SetLogs(std::vector<archive::LogSummary> logs);
  const std::vector<archive::LogSummary>& Logs() const { return logs_; }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  QVariant Shown(const archive::LogSummary& log, int column) const;
  QVariant SortValue(const archive::LogSummary& log, int column) const;

  std::vector<archive::LogSummary> logs_;
};

// The boots a log's frames are filed in, as the table writes them: "1, 3".
QString BootsText(const std::vector<archive::BootId>& boots);

// A UTC time as the table writes it: "2026-12-13 09:41:06".
QString UtcText(archive::UtcNanos time);

}  // namespace teska::ui::mission
