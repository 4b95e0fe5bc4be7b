// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mission/scatter_plot.h"

#include <QImage>
#include <algorithm>
#include <cmath>

#include "present/trend/scatter.h"

namespace teska::ui::mission {

ScatterPlot::ScatterPlot(PlotSeries x, PlotSeries y, const ScatterPlot* before, bool keepView) {
  // Values are paired index by index; the longer series' values beyond the shorter's count are not
  // drawn.
  const std::size_t count = std::min(x.Values.size(), y.Values.size());
  // Each axis is chosen from its own channel's values alone.
  const ValueAxis axisX = ChooseValueAxis(x.Values);
  const ValueAxis axisY = ChooseValueAxis(y.Values);
  drawnX_.reserve(count);
  drawnY_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Values are turned into drawn units once here, so Pixels, zooming and panning work on them
    // without converting again.
    drawnX_.push_back(ToAxis(x.Values[i], axisX.Exponent));
    drawnY_.push_back(ToAxis(y.Values[i], axisY.Exponent));
  }
  wholeX_ = axisX;
  wholeY_ = axisY;
  // An old view is kept only for the same two channels on axes of the same exponents; another
  // exponent changes the drawn units, and the old spans would stand for other values.
  const bool same = before != nullptr && before->x_.Channel == x.Channel && before->y_.Channel == y.Channel &&
                    before->wholeX_.Exponent == axisX.Exponent && before->wholeY_.Exponent == axisY.Exponent;
  viewX_ = keepView && same ? before->viewX_ : trend::Span{axisX.Bottom, axisX.Top};
  viewY_ = keepView && same ? before->viewY_ : trend::Span{axisY.Bottom, axisY.Top};
  x_ = std::move(x);
  y_ = std::move(y);
}

// Ticks are chosen for the stretch in view, with the exponent of the whole's axis.
std::pair<ValueAxis, ValueAxis> ScatterPlot::Axes() const {
  return {ValueTicks(viewX_.Left, viewX_.Right, wholeX_.Exponent),
          ValueTicks(viewY_.Left, viewY_.Right, wholeY_.Exponent)};
}

// Each pixel is an index row·width + column of area, as Paint reads it back.
std::vector<std::uint32_t> ScatterPlot::Pixels(const QRect& area) const {
  return trend::OccupiedPixels(drawnX_, drawnY_, viewX_, viewY_, area.width(), area.height());
}

QString ScatterPlot::Legend() const {
  return QStringLiteral("%1 (%2) against %3 (%4)")
      .arg(y_.Name, UnitTitle(y_.Unit), x_.Name, UnitTitle(x_.Unit));
}

QStringList ScatterPlot::ReadoutAt(QPoint position, const QRect& area, const NumberStyle& style) const {
  const auto [axisX, axisY] = Axes();
  // Inverts the drawing: with the area's left edge at 50, width 400 and the axis 0 to 20, a mouse
  // at x 150 reads 100·20/400 = 5, which the negated exponent turns back into the channel's value.
  const double drawnX =
      axisX.Bottom + (position.x() - area.left()) * (axisX.Top - axisX.Bottom) / area.width();
  const double drawnY =
      axisY.Bottom + (area.bottom() - position.y()) * (axisY.Top - axisY.Bottom) / area.height();
  return {QStringLiteral("%1: %2").arg(x_.Name, ValueText(x_, ToAxis(drawnX, -axisX.Exponent), style)),
          QStringLiteral("%1: %2").arg(y_.Name, ValueText(y_, ToAxis(drawnY, -axisY.Exponent), style))};
}

void ScatterPlot::ShowWhole() {
  viewX_ = {wholeX_.Bottom, wholeX_.Top};
  viewY_ = {wholeY_.Bottom, wholeY_.Top};
}

void ScatterPlot::ZoomAt(QPointF position, const QRect& area, double factor) {
  // The share is kept within 0 to 1 and the width at least 1, so a mouse outside the area or an
  // empty area gives no place beyond the axis and no division by zero.
  const double shareX = std::clamp((position.x() - area.left()) / std::max(area.width(), 1), 0.0, 1.0);
  const double shareY = std::clamp((area.bottom() - position.y()) / std::max(area.height(), 1), 0.0, 1.0);
  auto zoom = [factor](trend::Span& view, const ValueAxis& whole, double share) {
    const trend::Span all{whole.Bottom, whole.Top};
    // The value under the mouse, which ZoomAbout keeps at the same place.
    const double anchor = view.Left + share * (view.Right - view.Left);
    // Values may lie closer than seconds do: the narrowest view is a millionth of the whole.
    view = trend::ZoomAbout(view, all, anchor, factor, (all.Right - all.Left) * 1e-6);
  };
  zoom(viewX_, wholeX_, shareX);
  zoom(viewY_, wholeY_, shareY);
}

void ScatterPlot::Pan(QPointF pixels, const QRect& area) {
  // Dragging right shows lower values, so byX is negative; pixel y grows downwards, so y keeps its
  // sign.
  const double byX = -pixels.x() * (viewX_.Right - viewX_.Left) / std::max(area.width(), 1);
  const double byY = pixels.y() * (viewY_.Right - viewY_.Left) / std::max(area.height(), 1);
  viewX_ = trend::Pan(viewX_, {wholeX_.Bottom, wholeX_.Top}, byX);
  viewY_ = trend::Pan(viewY_, {wholeY_.Bottom, wholeY_.Top}, byY);
}

void ScatterPlot::ZoomToBox(const QRect& box, const QRect& area) {
  const auto [axisX, axisY] = Axes();
  auto part = [](const ValueAxis& axis, double from, double to) {
    return trend::Span{axis.Bottom + from * (axis.Top - axis.Bottom),
                       axis.Bottom + to * (axis.Top - axis.Bottom)};
  };
  // Box edges become shares of the area, laid onto the axes as shown; y counts up from the area's
  // bottom, so the box's bottom gives the lower end.
  viewX_ = part(axisX, double(box.left() - area.left()) / area.width(),
                double(box.right() - area.left()) / area.width());
  viewY_ = part(axisY, double(area.bottom() - box.bottom()) / area.height(),
                double(area.bottom() - box.top()) / area.height());
}

void ScatterPlot::Paint(QPainter& painter, const PlotFrame& frame) const {
  const QRect& area = frame.Area;
  const QFontMetrics& metrics = frame.Metrics;
  const auto [axisX, axisY] = Axes();
  // The x axis's ticks along the bottom.
  const double first = axisX.Anchor + std::ceil((axisX.Bottom - axisX.Anchor) / axisX.Step) * axisX.Step;
  for (int k = 0; k <= MostValueTicks + 1; ++k) {
    const double drawn = first + k * axisX.Step;
    if (drawn > axisX.Top) break;
    const double x =
        Clamped(area.left() + (drawn - axisX.Bottom) / (axisX.Top - axisX.Bottom) * area.width());
    painter.setPen(GridGrey);
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    painter.setPen(AxisGrey);
    const QString label = TickLabel(axisX, drawn, frame.Style);
    painter.drawText(
        QPointF(x - metrics.horizontalAdvance(label) / 2.0, area.bottom() + 6 + metrics.ascent()), label);
  }
  // The x title sits right-aligned along the widget's bottom edge, under the tick labels.
  painter.drawText(QRect(area.left(), frame.Height - metrics.height() - 2, area.width(), metrics.height()),
                   Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("%1 (%2)").arg(x_.Name, UnitTitle(x_.Unit)));
  // The y axis uses the shared left-axis drawing, which also draws the horizontal grid lines.
  PaintValueAxis(painter, frame, axisY, false, QStringLiteral("%1 (%2)").arg(y_.Name, UnitTitle(y_.Unit)));
  // Every pixel a point falls on, as a dot two pixels wide.
  const std::vector<std::uint32_t> pixels = Pixels(area);
  // The dots go into a transparent image the size of area, drawn at its top-left, so pixel indices
  // count from the area's corner.
  QImage dots(area.size(), QImage::Format_ARGB32_Premultiplied);
  dots.fill(Qt::transparent);
  // Every dot takes the colour of the channel up.
  const QRgb colour = y_.Colour.rgba();
  const auto w = static_cast<std::uint32_t>(area.width());
  const auto h = static_cast<std::uint32_t>(area.height());
  for (const std::uint32_t p : pixels) {
    // Decodes p = row·w + column: with w 400, p 1205 is row 3, column 5.
    const std::uint32_t column = p % w;
    const std::uint32_t row = p / w;
    // Each dot covers two by two pixels, cut short at the image's right and bottom edges.
    for (std::uint32_t dy = 0; dy < 2 && row + dy < h; ++dy) {
      auto* line = reinterpret_cast<QRgb*>(dots.scanLine(static_cast<int>(row + dy)));
      for (std::uint32_t dx = 0; dx < 2 && column + dx < w; ++dx) line[column + dx] = colour;
    }
  }
  painter.drawImage(area.topLeft(), dots);
  // The frame is drawn last, over any dots at the area's edge.
  painter.setPen(AxisGrey);
  painter.drawRect(area);
}

}  // namespace teska::ui::mission
