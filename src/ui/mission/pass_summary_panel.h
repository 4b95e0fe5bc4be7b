// SPDX-License-Identifier: GPL-3.0-or-later
// The pass summary beside the logs: for the chosen logs, how each ticked channel (or every
// channel, on request) did: its lowest, highest and mean value, the frames that carried it
// and the damaged ones that did not; copied or exported as CSV. Its controls carry their
// role as objectName (PassSummary, SummaryScope, SummaryAllChannels, CopySummary,
// ExportSummary).
#pragma once

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <optional>
#include <string>
#include <vector>

#include "mission/pass_summary.h"
#include "present/format.h"

namespace teska::ui::mission {

class PassSummaryPanel : public QGroupBox {
  Q_OBJECT

 public:
  explicit PassSummaryPanel(NumberStyle style, QWidget* parent = nullptr);

  // No logs chosen: nothing to summarise.
  void ShowNoChoice();
  // The chosen logs are being read.
  void ShowReading();
  void ShowSummary(teska::mission::PassSummary summary, const QString& scope);
  void ShowFailure(const QString& text);
  // The channels ticked in the window, in the order ticked.
  void SetTicked(std::vector<int> ticked);

  const std::optional<teska::mission::PassSummary>& Summary() const { return summary_; }
  // The channels the table shows, in channel order: the ticked ones, or every one.
  std::vector<int> ShownChannels() const;
  // The table as CSV, as the export writes it.
  std::string CsvText() const;

 signals:
  void ExportRequested();

 private:
  void Fill();

  NumberStyle style_;
  std::optional<teska::mission::PassSummary> summary_;
  std::vector<int> ticked_;
  QLabel* scope_ = nullptr;
  QTableWidget* table_ = nullptr;
  QCheckBox* all_ = nullptr;
  QPushButton* copy_ = nullptr;
  QPushButton* export_ = nullptr;
};

}  // namespace teska::ui::mission
