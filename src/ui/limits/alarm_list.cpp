// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/limits/alarm_list.h"

#include <QHeaderView>
#include <QVBoxLayout>
#include <utility>

#include "present/frame_view.h"
#include "ui/limits/limit_style.h"

namespace teska::ui {
namespace {

// Rows sort by this role: numbers as numbers, not as their texts.
constexpr int SortRole = Qt::UserRole + 1;
// The excursion's place in the list given, kept on each row's first cell.
constexpr int IndexRole = Qt::UserRole + 2;

// The view gives no null terminator, so the text is converted by its pointer and length.
QString FromUtf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Each cell carries a sort key in SortRole beside its text, and the proxy compares these keys. So
// channel, level and side cells sort by their numbers, not by their names. No cell can be edited.
QStandardItem* Cell(const QString& text, const QVariant& sortKey) {
  auto* item = new QStandardItem(text);
  item->setData(sortKey, SortRole);
  item->setEditable(false);
  return item;
}

// The sort key is the number itself, so 9 comes before 10. By text, "10" would come first. The
// figure is right-aligned, as numbers in a column are.
QStandardItem* NumberCell(qint64 number) {
  QStandardItem* item = Cell(QString::number(number), number);
  item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return item;
}

// "5 excursions over the load; 2 alarms still raised at its last frame: Temp Sensor 6
// CRITICAL, Light Sensor 6 WARNING; limits from /etc/teska/limits.toml": the alarms raised
// now named, as they are what an operator acts on, each at the highest level it reached.
QString SummaryOf(const std::vector<limits::Excursion>& excursions, const QString& limitsFile) {
  // With no limits file there is nothing to count, so the summary only tells how to choose a file.
  if (limitsFile.isEmpty())
    return QStringLiteral("No limits in use: choose a limits file with File/Limits...");
  QStringList raised;
  for (const limits::Excursion& excursion : excursions) {
    // Only excursions still raised at the load's last frame are named. Ended ones are only
    // counted.
    if (excursion.Ongoing)
      raised << QString::fromStdString(limits::LimitsNameOf(excursion.Channel)) + QLatin1Char(' ') +
                    LevelText(excursion.Level);
  }
  // The noun follows the count: 1 gives "1 excursion", while 0 gives "0 excursions" and 3 gives "3
  // excursions".
  const QString count =
      QStringLiteral("%1 %2 over the load")
          .arg(excursions.size())
          .arg(excursions.size() == 1 ? QStringLiteral("excursion") : QStringLiteral("excursions"));
  // There are three wordings. No alarm raised; exactly one, named after a colon; or several, with
  // their count and their names joined by ", ".
  const QString now = raised.isEmpty() ? QStringLiteral("no alarm raised at its last frame")
                      : raised.size() == 1
                          ? QStringLiteral("1 alarm still raised at its last frame: ") + raised.front()
                          : QStringLiteral("%1 alarms still raised at its last frame: %2")
                                .arg(raised.size())
                                .arg(raised.join(QStringLiteral(", ")));
  return QStringLiteral("%1; %2; limits from %3").arg(count, now, limitsFile);
}

}  // namespace

// Qt::Window makes the list a top-level window of its own, even when it is given a parent.
AlarmList::AlarmList(NumberStyle style, QWidget* parent)
    : QWidget(parent, Qt::Window), style_(std::move(style)) {
  setObjectName(QStringLiteral("AlarmList"));
  setWindowTitle(QStringLiteral("Alarm List"));
  summary_ = new QLabel(this);
  summary_->setObjectName(QStringLiteral("AlarmSummary"));
  summary_->setWordWrap(true);
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("AlarmTable"));
  table_->setAccessibleName(QStringLiteral("Excursions"));
  table_->setAccessibleDescription(QStringLiteral("A double click or Enter on a row shows its first frame"));
  model_.setHorizontalHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Level"),
                                    QStringLiteral("Side"), QStringLiteral("First frame"),
                                    QStringLiteral("Last frame"), QStringLiteral("Worst value"),
                                    QStringLiteral("Frames")});
  // The view sees the proxy, not the model. Sorting reorders proxy rows only, so model rows keep
  // the order of excursions_.
  sorted_.setSourceModel(&model_);
  sorted_.setSortRole(SortRole);
  table_->setModel(&sorted_);
  table_->setSortingEnabled(true);
  table_->sortByColumn(-1, Qt::AscendingOrder);  // the list's own order until a header is clicked
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setStretchLastSection(true);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(summary_);
  layout->addWidget(table_, 1);
  resize(720, 360);
  // Activation is a double click, or Enter on the current row.
  connect(table_, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
    // index.row() is a row of the sorted view, and ExcursionAt maps it back to an excursion. The
    // frame sent is the excursion's first frame, narrowed to int.
    if (const limits::Excursion* excursion = ExcursionAt(index.row()))
      emit FrameChosen(excursion->Channel, static_cast<int>(excursion->First));
  });
  // The list starts empty, so the summary shows the no-limits text until the first Show.
  Show({}, QString());
}

void AlarmList::Show(const std::vector<limits::Excursion>& excursions, const QString& limitsFile) {
  // A copy is kept because ExcursionAt returns pointers into it. Those pointers last only until
  // the next Show replaces the vector.
  excursions_ = excursions;
  // Removing the model's rows empties the proxy too. The proxy keeps the sort column it was given,
  // so the new rows come out in the order the operator chose.
  model_.removeRows(0, model_.rowCount());
  // Each row records i, its place in excursions_, so that the row can be traced back whatever the
  // sort.
  for (std::size_t i = 0; i < excursions_.size(); ++i) AddRow(excursions_[i], static_cast<int>(i));
  summary_->setText(SummaryOf(excursions_, limitsFile));
  // Screen readers get the whole summary as the label's name.
  summary_->setAccessibleName(summary_->text());
  table_->resizeColumnsToContents();
}

void AlarmList::AddRow(const limits::Excursion& excursion, int index) {
  // The excursion's channel indexes FixedChannels directly, so it must be a channel number within
  // that table.
  const ChannelInfo& info = FixedChannels()[static_cast<std::size_t>(excursion.Channel)];
  QString worst = FromUtf8(ChannelValueText(excursion.Channel, excursion.Worst, style_));
  if (!info.Unit.empty()) worst += QLatin1Char(' ') + FromUtf8(info.Unit);
  QString last = QString::number(excursion.Last);
  // Still raised at the load's last frame: the last frame is not final.
  if (excursion.Ongoing) last += QStringLiteral(", still raised");
  // The channel cell sorts by channel number. It alone holds IndexRole, which is why ExcursionAt
  // reads ChannelColumn.
  QStandardItem* channel =
      Cell(QString::fromStdString(limits::LimitsNameOf(excursion.Channel)), excursion.Channel);
  channel->setData(index, IndexRole);
  QStandardItem* level = Cell(LevelText(excursion.Level), static_cast<int>(excursion.Level));
  // The background follows the level: Critical is red, anything else amber. The text is set black
  // so it reads on both.
  level->setBackground(excursion.Level == limits::LimitLevel::Critical ? CriticalRed : WarningAmber);
  level->setForeground(Qt::black);
  // setText changes only the shown text, so "12, still raised" still sorts as the number 12.
  QStandardItem* lastCell = NumberCell(excursion.Last);
  lastCell->setText(last);
  // The order of the cells must match the Column enum and the header labels set in the
  // constructor.
  model_.appendRow(
      {channel, level, Cell(FromUtf8(limits::SideName(excursion.Side())), static_cast<int>(excursion.Side())),
       NumberCell(excursion.First), lastCell, Cell(worst, excursion.Worst), NumberCell(excursion.Frames)});
}

const limits::Excursion* AlarmList::ExcursionAt(int row) const {
  // An invalid index, such as a row past the end of the proxy, gives null.
  const QModelIndex index = sorted_.index(row, ChannelColumn);
  if (!index.isValid()) return nullptr;
  // The bounds check also gives null for a stored index outside excursions_.
  const int at = sorted_.data(index, IndexRole).toInt();
  return at >= 0 && at < static_cast<int>(excursions_.size()) ? &excursions_[static_cast<std::size_t>(at)]
                                                              : nullptr;
}

}  // namespace teska::ui
