// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mission/pass_summary_panel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>
#include <sstream>

#include "present/frame_view.h"
#include "ui/mission/channel_list.h"

namespace teska::ui::mission {
namespace {

// The columns in the order the constructor labels them and Fill writes its texts; each one from
// LowestColumn on holds a number and is right-aligned.
enum SummaryColumn {
  ChannelColumn,
  UnitColumn,
  LowestColumn,
  HighestColumn,
  MeanColumn,
  WithValueColumn,
  DamagedColumn
};

}  // namespace

// Lays out the scope label above, and the table with the All, Copy and Export controls to its
// right; ShowNoChoice at the end starts the panel with no summary, an empty table and both buttons
// disabled.
PassSummaryPanel::PassSummaryPanel(NumberStyle style, QWidget* parent)
    : QGroupBox(QStringLiteral("Pass s&ummary"), parent), style_(std::move(style)) {
  auto* layout = new QVBoxLayout(this);
  scope_ = new QLabel(this);
  scope_->setWordWrap(true);
  layout->addWidget(scope_);
  auto* row = new QHBoxLayout();
  // Seven columns, one for each SummaryColumn.
  table_ = new QTableWidget(0, 7, this);
  table_->setHorizontalHeaderLabels(
      {QStringLiteral("Channel"), QStringLiteral("Unit"), QStringLiteral("Lowest"), QStringLiteral("Highest"),
       QStringLiteral("Mean"), QStringLiteral("With value"), QStringLiteral("Damaged")});
  // setHorizontalHeaderLabels has just made the header items, so they exist to carry these
  // tooltips.
  table_->horizontalHeaderItem(WithValueColumn)
      ->setToolTip(QStringLiteral("Frames that carried the channel's value"));
  table_->horizontalHeaderItem(DamagedColumn)
      ->setToolTip(QStringLiteral(
          "Frames of the channel's kind that lacked its value: cut short, or no number there"));
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->verticalHeader()->hide();
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setStretchLastSection(true);
  row->addWidget(table_, 1);
  auto* actions = new QVBoxLayout();
  all_ = new QCheckBox(QStringLiteral("&All channels"), this);
  copy_ = new QPushButton(QStringLiteral("C&opy"), this);
  export_ = new QPushButton(QStringLiteral("Expo&rt..."), this);
  actions->addWidget(all_);
  actions->addWidget(copy_);
  actions->addWidget(export_);
  actions->addStretch(1);
  row->addLayout(actions);
  layout->addLayout(row, 1);

  const std::pair<QWidget*, const char*> roles[] = {{table_, "PassSummary"},
                                                    {scope_, "SummaryScope"},
                                                    {all_, "SummaryAllChannels"},
                                                    {copy_, "CopySummary"},
                                                    {export_, "ExportSummary"}};
  for (const auto& [widget, role] : roles) widget->setObjectName(QLatin1String(role));
  table_->setAccessibleName(QStringLiteral("Pass summary"));
  table_->setAccessibleDescription(
      QStringLiteral("For the chosen logs, each channel's lowest, highest and mean value, the frames that "
                     "carried it and the damaged ones that did not"));
  all_->setAccessibleName(QStringLiteral("All channels"));
  all_->setAccessibleDescription(QStringLiteral("Summarises every channel, not only the ticked ones"));
  copy_->setAccessibleName(QStringLiteral("Copy the pass summary"));
  copy_->setAccessibleDescription(QStringLiteral("Copies the summary as CSV, for a spreadsheet"));
  export_->setAccessibleName(QStringLiteral("Export the pass summary"));
  export_->setAccessibleDescription(QStringLiteral("Writes the summary to a CSV file"));

  // Ticking All only fills the table again from the summary already held; no log is read again.
  connect(all_, &QCheckBox::toggled, this, &PassSummaryPanel::Fill);
  connect(copy_, &QPushButton::clicked, this,
          [this] { QGuiApplication::clipboard()->setText(QString::fromStdString(CsvText())); });
  // The panel writes no file itself; it signals, and whoever listens chooses the file and writes
  // CsvText.
  connect(export_, &QPushButton::clicked, this, &PassSummaryPanel::ExportRequested);
  ShowNoChoice();
}

// Each Show method sets summary_ and the scope text, then calls Fill, so the table and the enabled
// state of Copy and Export always follow summary_.
void PassSummaryPanel::ShowNoChoice() {
  summary_.reset();
  scope_->setText(QStringLiteral("Choose logs above to see how each channel did over them."));
  Fill();
}

void PassSummaryPanel::ShowReading() {
  summary_.reset();
  scope_->setText(QStringLiteral("Reading the chosen logs..."));
  Fill();
}

void PassSummaryPanel::ShowSummary(teska::mission::PassSummary summary, const QString& scope) {
  summary_ = std::move(summary);
  scope_->setText(scope);
  Fill();
}

void PassSummaryPanel::ShowFailure(const QString& text) {
  summary_.reset();
  scope_->setText(text);
  Fill();
}

// The order of ticking is kept here; ShownChannels sorts a copy, so the table stays in channel
// order.
void PassSummaryPanel::SetTicked(std::vector<int> ticked) {
  ticked_ = std::move(ticked);
  Fill();
}

std::vector<int> PassSummaryPanel::ShownChannels() const {
  // All overrides the ticks, whatever is ticked.
  if (all_->isChecked()) return teska::mission::SummarizedChannels();
  std::vector<int> shown = ticked_;
  // Ticked 7, 2, 5 are shown as 2, 5, 7.
  std::sort(shown.begin(), shown.end());
  return shown;
}

// Uses the same ShownChannels as Fill, so the copied or exported CSV has the rows the table shows;
// with no summary it is empty.
std::string PassSummaryPanel::CsvText() const {
  if (!summary_) return {};
  std::ostringstream text;
  teska::mission::WritePassSummaryCsv(*summary_, ShownChannels(), style_, text);
  return text.str();
}

void PassSummaryPanel::Fill() {
  // Every call rebuilds the rows from nothing; with no summary the table stays empty and both
  // buttons are disabled.
  table_->setRowCount(0);
  const bool shown = summary_.has_value();
  copy_->setEnabled(shown);
  export_->setEnabled(shown);
  if (!shown) return;
  // A channel whose value was never carried has no lowest or highest, and leaves the cell empty.
  auto value = [this](int channel, const std::optional<double>& v) {
    return v ? QString::fromStdString(ChannelValueText(channel, *v, style_)) : QString();
  };
  for (const int channel : ShownChannels()) {
    const teska::mission::ChannelSummary* c = summary_->Of(channel);
    // A channel the summary holds nothing for gets no row, so the table can have fewer rows than
    // ShownChannels returns.
    if (c == nullptr) continue;
    const int row = table_->rowCount();
    table_->insertRow(row);
    // The mean is written to two decimals, not in the channel's own value format as lowest and
    // highest are.
    const QString texts[] = {ChannelName(channel),
                             ChannelUnit(channel),
                             value(channel, c->Lowest),
                             value(channel, c->Highest),
                             c->Mean ? QString::fromStdString(FormatFixed2(*c->Mean, style_)) : QString(),
                             QString::number(c->WithValue),
                             QString::number(c->Damaged)};
    for (int column = 0; column < static_cast<int>(std::size(texts)); ++column) {
      auto* item = new QTableWidgetItem(texts[column]);
      if (column >= LowestColumn) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
      table_->setItem(row, column, item);
    }
  }
}

}  // namespace teska::ui::mission
