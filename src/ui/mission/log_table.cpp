// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mission/log_table.h"

#include <QDateTime>
#include <QFileInfo>
#include <QStringList>

#include "mission/compact_time.h"

namespace teska::ui::mission {

// Whole milliseconds are taken by floor division, so a negative time is never rounded up toward
// the epoch: for time = -1 ns, -1 / 1'000'000 is 0 and -1 % 1'000'000 is -1, so one is subtracted
// and millis becomes -1.
QString UtcText(archive::UtcNanos time) {
  const auto millis = time / 1'000'000 - (time % 1'000'000 < 0 ? 1 : 0);
  // The text stops at whole seconds, so the milliseconds are read but never shown.
  return QDateTime::fromMSecsSinceEpoch(millis, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Boots are joined in the order the vector holds them, and an empty vector gives an empty string.
QString BootsText(const std::vector<archive::BootId>& boots) {
  QStringList numbers;
  for (const archive::BootId boot : boots) numbers.append(QString::number(boot));
  return numbers.join(QStringLiteral(", "));
}

LogTableModel::LogTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// The swap sits between beginResetModel and endResetModel, so attached views and proxies drop
// every index they hold. Rows follow the vector's order, and the proxy sorts them after that.
void LogTableModel::SetLogs(std::vector<archive::LogSummary> logs) {
  beginResetModel();
  logs_ = std::move(logs);
  endResetModel();
}

// The table is flat: any valid parent has no rows and no columns.
int LogTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(logs_.size());
}

int LogTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnTotal;
}

QVariant LogTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  // Titles exist only for the horizontal header's display text; every other role and the vertical
  // header get an empty variant.
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  // The order of these titles must match ColumnIndex, since a section number indexes this array
  // directly.
  static const char* const Titles[] = {"Log",
                                       "Station",
                                       "First reception (UTC)",
                                       "Last reception (UTC)",
                                       "First mission time",
                                       "Last mission time",
                                       "Boots",
                                       "SYST frames",
                                       "MEMS frames",
                                       "New at import"};
  return section >= 0 && section < ColumnTotal ? QString::fromLatin1(Titles[section]) : QVariant();
}

QVariant LogTableModel::data(const QModelIndex& index, int role) const {
  // An invalid index, or a row past the end after the logs were replaced, yields nothing instead
  // of reading out of range.
  if (!index.isValid() || index.row() >= static_cast<int>(logs_.size())) return {};
  const archive::LogSummary& log = logs_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return Shown(log, index.column());
    case SortRole:
      return SortValue(log, index.column());
    case Qt::ToolTipRole:
      // The cell shows only the file name, so the tooltip carries the full path.
      return index.column() == LogColumn ? QString::fromStdString(log.Log.Path) : QVariant();
    case Qt::TextAlignmentRole:
      // Every column from FirstMissionColumn to the last (mission times, boots and frame counts)
      // is right-aligned; the earlier columns keep the view's default.
      return index.column() >= FirstMissionColumn ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    default:
      return {};
  }
}

QVariant LogTableModel::Shown(const archive::LogSummary& log, int column) const {
  // A log without a mission time gets an empty cell, not a zero.
  auto mission = [&](const std::optional<double>& time) {
    return time ? QString::fromStdString(teska::mission::CompactElapsed(*time)) : QString();
  };
  auto utc = [](const std::optional<archive::UtcNanos>& time) { return time ? UtcText(*time) : QString(); };
  switch (column) {
    case LogColumn:
      return QFileInfo(QString::fromStdString(log.Log.Path)).fileName();
    case StationColumn:
      return QString::fromStdString(log.Log.Station);
    case FirstUtcColumn:
      return utc(log.FirstReception);
    case LastUtcColumn:
      return utc(log.LastReception);
    case FirstMissionColumn:
      return mission(log.FirstMissionTime);
    case LastMissionColumn:
      return mission(log.LastMissionTime);
    case BootsColumn:
      return BootsText(log.Boots);
    case SystColumn:
      return QString::number(log.SystFrames);
    case MemsColumn:
      return QString::number(log.MemsFrames);
    case NewColumn:
      return QString::number(log.Log.NewFrames);
    default:
      return {};
  }
}

// Numbers and times sort as numbers; a time a log lacks sorts first.
QVariant LogTableModel::SortValue(const archive::LogSummary& log, int column) const {
  // A missing value becomes negative infinity, which sorts below every real number. The lambda
  // takes both the nanosecond and the double optionals, and each present value is compared as a
  // double.
  auto number = [](const auto& value) {
    return value ? QVariant(static_cast<double>(*value)) : QVariant(-std::numeric_limits<double>::infinity());
  };
  switch (column) {
    case FirstUtcColumn:
      return number(log.FirstReception);
    case LastUtcColumn:
      return number(log.LastReception);
    case FirstMissionColumn:
      return number(log.FirstMissionTime);
    case LastMissionColumn:
      return number(log.LastMissionTime);
    case BootsColumn:
      // A log is ordered by the first boot in its list, and a log with no boots gets -1.
      return log.Boots.empty() ? QVariant(-1.0) : QVariant(static_cast<double>(log.Boots.front()));
    case SystColumn:
      // Counts are returned as unsigned numbers, so the proxy compares them numerically rather
      // than as text, where "10" would come before "9".
      return static_cast<qulonglong>(log.SystFrames);
    case MemsColumn:
      return static_cast<qulonglong>(log.MemsFrames);
    case NewColumn:
      return static_cast<qulonglong>(log.Log.NewFrames);
    default:
      // Text columns are compared in lower case, so differences of case do not split the order.
      return Shown(log, column).toString().toLower();
  }
}

}  // namespace teska::ui::mission
