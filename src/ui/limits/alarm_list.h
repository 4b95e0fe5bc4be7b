// SPDX-License-Identifier: GPL-3.0-or-later
// The alarm list: a window of its own beside the main window that lists the load's
// excursions (channel, level, side, first and last frame, worst value, frames), sortable
// by any column. A double click or Enter on a row asks to go to its first frame.
#pragma once

#include <QLabel>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTableView>
#include <QWidget>
#include <vector>

#include "core/limits/excursions.h"
#include "present/format.h"

namespace teska::ui {

class AlarmList : public QWidget {
  Q_OBJECT

 public:
  // The columns, in order.
  enum Column { ChannelColumn, LevelColumn, SideColumn, FirstColumn, LastColumn, WorstColumn, FramesColumn };

  // Numbers are written in style, as the main window writes them.
  explicit AlarmList(NumberStyle style, QWidget* parent = nullptr);

  // Lists excursions, found against the limits of limitsFile (empty: no limits in use);
  // a sort the operator chose stays.
  void Show(const std::vector<limits::Excursion>& excursions, const QString& limitsFile);

  QTableView* Table() const { return table_; }
  QLabel* Summary() const { return summary_; }
  // The excursion a row of the table, as sorted, stands for.
  const limits::Excursion* ExcursionAt(int row) const;

 signals:
  // Go to frame (from 1, of the channel's kind) with channel chosen.
  void FrameChosen(int channel, int frame);

 private:
  void AddRow(const limits::Excursion& excursion, int index);

  NumberStyle style_;
  std::vector<limits::Excursion> excursions_;
  QLabel* summary_;
  QTableView* table_;
  QStandardItemModel model_;
  QSortFilterProxyModel sorted_;
};

}  // namespace teska::ui
