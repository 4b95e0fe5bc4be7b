// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mission/plot_drawing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "present/frame_view.h"

namespace teska::ui::mission {
namespace {

// Far beyond the widget, for points whose drawn place lies off the plot.
constexpr double Farthest = 1e5;

}  // namespace

const QColor GridGrey(225, 225, 225);
const QColor AxisGrey(90, 90, 90);

// NaN becomes 0 and anything beyond ±1e5 is cut to it, so a point at 3e7 pixels is drawn at 1e5
// and the painter only ever gets finite places.
double Clamped(double pixel) {
  return std::isnan(pixel) ? 0.0 : std::clamp(pixel, -Farthest, Farthest);
}

// The value goes into drawn units by the axis's exponent, then lies linearly between Bottom at the
// area's bottom and Top at its top: with Bottom 0, Top 10, bottom edge 300 and height 200, a drawn
// 5 lies at 300 − 0.5·200 = 200.
double YOf(const QRect& area, const ValueAxis& axis, double value) {
  const double drawn = ToAxis(value, axis.Exponent);
  return Clamped(area.bottom() - (drawn - axis.Bottom) / (axis.Top - axis.Bottom) * area.height());
}

QString TickLabel(const ValueAxis& axis, double drawn, const NumberStyle& style) {
  char text[64];
  // The axis's format writes '.' as its decimal point, which is then swapped for the operator's
  // separator.
  std::snprintf(text, sizeof text, axis.LabelFormat.c_str(), drawn);
  QString label = QString::fromLatin1(text);
  label.replace(QLatin1Char('.'), QString::fromStdString(style.DecimalSeparator));
  return label;
}

QString UnitTitle(const QString& unit) {
  return unit.isEmpty() ? QStringLiteral("no unit") : unit;
}

QString ValueText(const PlotSeries& series, double value, const NumberStyle& style) {
  QString text = QString::fromStdString(ChannelValueText(series.Channel, value, style));
  if (!series.Unit.isEmpty()) text += QLatin1Char(' ') + series.Unit;
  return text;
}

void PaintValueAxis(QPainter& painter, const PlotFrame& frame, const ValueAxis& axis, bool right,
                    const QString& title) {
  const QRect& area = frame.Area;
  const QFontMetrics& metrics = frame.Metrics;
  // The first tick is the lowest Anchor + n·Step not below Bottom: with Anchor 0, Step 2 and
  // Bottom 3.5, n = ceil(1.75) = 2, giving 4.
  const double first = axis.Anchor + std::ceil((axis.Bottom - axis.Anchor) / axis.Step) * axis.Step;
  // Stops at the first tick above Top, and at most MostValueTicks + 2 ticks in any case.
  for (int k = 0; k <= MostValueTicks + 1; ++k) {
    const double drawn = first + k * axis.Step;
    if (drawn > axis.Top) break;
    const double y =
        Clamped(area.bottom() - (drawn - axis.Bottom) / (axis.Top - axis.Bottom) * area.height());
    // Only the left axis draws grid lines, so with a second axis on the right the grid is drawn
    // once.
    if (!right) {
      painter.setPen(GridGrey);
      painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    painter.setPen(AxisGrey);
    const QString label = TickLabel(axis, drawn, frame.Style);
    const int w = metrics.horizontalAdvance(label);
    // Left labels end 6 pixels left of the area; right labels start 6 pixels right of it.
    const double x = right ? area.right() + 6 : area.left() - 6 - w;
    painter.drawText(QPointF(x, y + metrics.ascent() / 2.0 - 1), label);
  }
  painter.save();
  painter.setPen(AxisGrey);
  // Turned a quarter either way, the title reaches its ascent towards the widget's edge.
  const double inset = 4 + metrics.ascent();
  const QPointF corner = QPointF(right ? frame.Width - inset : inset, area.center().y());
  painter.translate(corner);
  // On the left the title turns to read upwards, on the right downwards.
  painter.rotate(right ? 90 : -90);
  painter.drawText(QRectF(-area.height() / 2.0, -metrics.ascent(), area.height(), metrics.height()),
                   Qt::AlignCenter, title);
  painter.restore();
}

}  // namespace teska::ui::mission
