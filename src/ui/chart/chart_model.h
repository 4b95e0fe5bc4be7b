// SPDX-License-Identifier: GPL-3.0-or-later
// What the channel chart holds: one series over numbered, labelled rows and the
// category axis settings. The window writes it through the operations the chart
// logic is written against; the view only draws it.
#pragma once

#include <QString>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace teska::ui {

class ChartModel {
 public:
  explicit ChartModel(const QString& decimalSeparator);

  // Exactly n rows afterwards, n >= 0; the row and column selection go back to 1.
  void SetRowCount(int n);
  int RowCount() const { return static_cast<int>(values_.size()); }

  // Selects the row (from 1) and the series (only 1 exists) for Data and RowLabel.
  void SetRow(int row) { row_ = row; }
  int Row() const { return row_; }
  void SetColumn(int column) { column_ = column; }
  int Column() const { return column_; }

  // The selected point takes the number the text denotes, written with the
  // operator's decimal separator; an empty text leaves the point without a value
  // (NaN), a gap in the series; any other text that is no finite number reads as 0,
  // one beyond the largest double as the largest double of its sign.
  void SetData(const QString& text);
  void SetData(std::string_view text);
  double Data() const;
  void SetRowLabel(const QString& label);
  QString RowLabel() const;

  // Category axis: while Auto is off, a tick every DivisionsPerTick rows and a
  // label every DivisionsPerLabel rows.
  void SetAuto(bool automatic) { auto_ = automatic; }
  bool Auto() const { return auto_; }
  void SetDivisionsPerTick(std::int16_t rows) { divisionsPerTick_ = rows; }
  std::int16_t DivisionsPerTick() const { return divisionsPerTick_; }
  void SetDivisionsPerLabel(std::int16_t rows) { divisionsPerLabel_ = rows; }
  std::int16_t DivisionsPerLabel() const { return divisionsPerLabel_; }

  // Whole series, for drawing and tests; a row without a value holds NaN.
  const std::vector<double>& Values() const { return values_; }
  static bool HasValue(double value) { return !std::isnan(value); }
  // The smallest and the largest value; nullopt when no row has a value.
  std::optional<std::pair<double, double>> ValueRange() const;
  // Rows without a value.
  int MissingCount() const;
  const QStringList& Labels() const { return labels_; }

 private:
  bool RowSelected() const { return row_ >= 1 && row_ <= RowCount() && column_ == 1; }

  std::string separatorBytes_;
  std::vector<double> values_;
  QStringList labels_;
  int row_ = 1;
  int column_ = 1;
  bool auto_ = true;
  std::int16_t divisionsPerTick_ = 1;
  std::int16_t divisionsPerLabel_ = 1;
};

}  // namespace teska::ui
