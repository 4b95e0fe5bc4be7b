// SPDX-License-Identifier: GPL-3.0-or-later
// One channel against another as points: the channel across and the channel up on the
// same frames, each on a value axis of its own, every pixel a point falls on drawn once
// however many fall on it. It zooms about a place, pans and zooms to a box within the
// axes of its whole, and reads out both values under the mouse.
#pragma once

#include <QPainter>
#include <QPointF>
#include <QRect>
#include <QStringList>
#include <cstdint>
#include <utility>
#include <vector>

#include "present/chart_axis.h"
#include "present/trend/view_range.h"
#include "ui/mission/plot_drawing.h"

namespace teska::ui::mission {

class ScatterPlot {
 public:
  // y against x. keepView keeps the stretch of both axes shown before, where before showed
  // the same channels on axes of the same powers of ten; otherwise the whole is shown.
  ScatterPlot(PlotSeries x, PlotSeries y, const ScatterPlot* before, bool keepView);

  const PlotSeries& X() const { return x_; }
  const PlotSeries& Y() const { return y_; }
  // The axes as shown (across, up).
  std::pair<ValueAxis, ValueAxis> Axes() const;
  // The pixels of area that points fall on, row by row.
  std::vector<std::uint32_t> Pixels(const QRect& area) const;
  // "Battery Current (mA) against Battery Voltage (V)"
  QString Legend() const;
  // Both values at a place of area.
  QStringList ReadoutAt(QPoint position, const QRect& area, const NumberStyle& style) const;

  void ShowWhole();
  // Zooms by factor (above 1 narrows) about position, which stays where it is.
  void ZoomAt(QPointF position, const QRect& area, double factor);
  // Moves the points by pixels, stopping at the whole's ends.
  void Pan(QPointF pixels, const QRect& area);
  // Shows the values a box dragged over area covers.
  void ZoomToBox(const QRect& box, const QRect& area);

  // The axes, their titles and the points.
  void Paint(QPainter& painter, const PlotFrame& frame) const;

 private:
  PlotSeries x_;
  PlotSeries y_;
  std::vector<double> drawnX_;  // in the axes' drawn units
  std::vector<double> drawnY_;
  ValueAxis wholeX_;
  ValueAxis wholeY_;
  trend::Span viewX_;
  trend::Span viewY_;
};

}  // namespace teska::ui::mission
