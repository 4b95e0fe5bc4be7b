#include "ui/chart_model.h"

#include <QLocale>

namespace teska::ui {

ChartModel::ChartModel(QString decimalSeparator) : decimalSeparator_(std::move(decimalSeparator)) {}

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
  QString plain = text;
  if (decimalSeparator_ != QStringLiteral(".")) plain.replace(decimalSeparator_, QStringLiteral("."));
  bool ok = false;
  const double value = QLocale::c().toDouble(plain, &ok);
  values_[static_cast<std::size_t>(row_ - 1)] = ok ? value : 0.0;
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
