// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart/chart_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "core/parser.h"

namespace teska::ui {
namespace {

constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

// What from_chars found out of range: a number too large for a double stands at the
// largest one of its sign (the 15-digit text of the largest double rounds up beyond
// it), one too small for a double reads as zero.
double NearestFinite(std::string plain) {
  for (char& c : plain) {
    if (c == 'e') c = 'E';
  }
  if (const std::optional<double> tiny = ReadDecimal(plain)) return *tiny;
  const double largest = std::numeric_limits<double>::max();
  return plain.front() == '-' ? -largest : largest;
}

}  // namespace

ChartModel::ChartModel(const QString& decimalSeparator) : separatorBytes_(decimalSeparator.toStdString()) {}

void ChartModel::SetRowCount(int n) {
  const auto rows = static_cast<std::size_t>(n < 0 ? 0 : n);
  values_.assign(rows, 0.0);
  labels_.clear();
  labels_.resize(static_cast<qsizetype>(rows));
  row_ = 1;
  column_ = 1;
}

void ChartModel::SetData(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  SetData(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
}

// Read without a QString: a chart of 2000 rows is filled at every paste. An empty text is
// a gap; any other text that is no finite number ("inf" is none) reads as 0, so that the
// chart never holds an infinity.
void ChartModel::SetData(std::string_view text) {
  if (!RowSelected()) return;
  if (text.empty()) {
    values_[static_cast<std::size_t>(row_ - 1)] = NoValue;
    return;
  }
  std::string plain;
  plain.reserve(text.size());
  const std::string_view separator = separatorBytes_;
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
  if (stop != end || plain.empty()) {
    value = 0.0;
  } else if (error == std::errc::result_out_of_range) {
    value = NearestFinite(plain);
  } else if (error != std::errc() || !std::isfinite(value)) {
    value = 0.0;
  }
  values_[static_cast<std::size_t>(row_ - 1)] = value;
}

std::optional<std::pair<double, double>> ChartModel::ValueRange() const {
  std::optional<std::pair<double, double>> range;
  for (const double value : values_) {
    if (!HasValue(value)) continue;
    if (!range) {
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
  return RowSelected() ? values_[static_cast<std::size_t>(row_ - 1)] : 0.0;
}

void ChartModel::SetRowLabel(const QString& label) {
  if (RowSelected()) labels_[row_ - 1] = label;
}

QString ChartModel::RowLabel() const {
  return RowSelected() ? labels_[row_ - 1] : QString();
}

}  // namespace teska::ui
