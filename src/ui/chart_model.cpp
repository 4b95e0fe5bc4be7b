// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart_model.h"

#include <QLocale>
#include <algorithm>
#include <charconv>
#include <limits>

namespace teska::ui {
namespace {

// A quiet NaN marks a row without a value; HasValue tests for it, so ValueRange skips such rows
// and MissingCount counts them.
constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

}  // namespace

ChartModel::ChartModel(QString decimalSeparator)
    : decimalSeparator_(std::move(decimalSeparator)), separatorBytes_(decimalSeparator_.toStdString()) {}

// A negative n counts as 0 rows; every row starts at 0.0, not as a gap, and every label as an
// empty string.
void ChartModel::SetRowCount(int n) {
  const auto rows = static_cast<std::size_t>(n < 0 ? 0 : n);
  values_.assign(rows, 0.0);
  labels_.clear();
  labels_.resize(static_cast<qsizetype>(rows));
  row_ = 1;
  column_ = 1;
}

void ChartModel::SetData(const QString& text) {
  if (!RowSelected()) return;
  if (text.isEmpty()) {
    values_[static_cast<std::size_t>(row_ - 1)] = NoValue;
    return;
  }
  QString plain = text;
  // The operator's separator becomes a dot before parsing with the C locale, so with "," as
  // separator "7,81" reads as 7.81.
  if (decimalSeparator_ != QStringLiteral(".")) plain.replace(decimalSeparator_, QStringLiteral("."));
  bool ok = false;
  const double value = QLocale::c().toDouble(plain, &ok);
  // Text that fails to parse stores 0.0, not a gap.
  values_[static_cast<std::size_t>(row_ - 1)] = ok ? value : 0.0;
}

// The same reading without a QString: a chart of 2000 rows is filled at every paste.
void ChartModel::SetData(std::string_view text) {
  if (!RowSelected()) return;
  if (text.empty()) {
    values_[static_cast<std::size_t>(row_ - 1)] = NoValue;
    return;
  }
  std::string plain;
  plain.reserve(text.size());
  const std::string_view separator = separatorBytes_;
  // The separator is matched as a whole byte run, so a separator of several UTF-8 bytes becomes a
  // single dot.
  for (std::size_t i = 0; i < text.size();) {
    if (!separator.empty() && text.substr(i, separator.size()) == separator) {
      plain += '.';
      i += separator.size();
    } else {
      plain += text[i++];
    }
  }
  double value = 0.0;
  const char* end = plain.data() + plain.size();
  const auto [stop, error] = std::from_chars(plain.data(), end, value);
  // A parse error or any trailing text stores 0.0; "7.8x" stops before the x and reads as 0, as
  // does text with a leading space, which from_chars does not skip.
  values_[static_cast<std::size_t>(row_ - 1)] = error == std::errc() && stop == end ? value : 0.0;
}

std::optional<std::pair<double, double>> ChartModel::ValueRange() const {
  std::optional<std::pair<double, double>> range;
  for (const double value : values_) {
    if (!HasValue(value)) continue;
    if (!range) {
      // The first row with a value seeds both ends of the range.
      range.emplace(value, value);
    } else {
      range->first = std::min(range->first, value);
      range->second = std::max(range->second, value);
    }
  }
  return range;
}

int ChartModel::MissingCount() const {
  return static_cast<int>(
      std::count_if(values_.begin(), values_.end(), [](double v) { return !HasValue(v); }));
}

double ChartModel::Data() const {
  // Without a selected row this returns 0.0, which looks the same as a row that holds 0.
  return RowSelected() ? values_[static_cast<std::size_t>(row_ - 1)] : 0.0;
}

void ChartModel::SetRowLabel(const QString& label) {
  if (RowSelected()) labels_[row_ - 1] = label;
}

QString ChartModel::RowLabel() const {
  return RowSelected() ? labels_[row_ - 1] : QString();
}

}  // namespace teska::ui
