// SPDX-License-Identifier: GPL-3.0-or-later
// What the mission window's plots draw, and the drawing both the trend and the scatter
// share: a channel as drawn, a value axis with its ticks and title, a value as the
// read-out writes it.
#pragma once

#include <QColor>
#include <QFontMetrics>
#include <QPainter>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "core/limits/limits.h"
#include "mission/mission_alarms.h"
#include "mission/mission_model.h"
#include "present/chart_axis.h"
#include "present/format.h"

namespace teska::ui::mission {

using teska::mission::PlacedFrames;

// One channel as a plot draws it.
struct PlotSeries {
  int Channel = 0;
  QString Name;  // without its padding
  QString Unit;
  QColor Colour;
  std::shared_ptr<const PlacedFrames> Frames;
  std::span<const double> Values;  // one per placed frame; NaN where the frame did not carry it
  std::shared_ptr<const std::vector<double>> ValuesOwner;  // what Values lies in
  // The channel's limits and its alarms at the placed frames; none without limits.
  std::optional<limits::ChannelLimits> Limits;
  std::shared_ptr<const std::vector<teska::mission::AlarmRun>> Alarms;
};

extern const QColor GridGrey;
extern const QColor AxisGrey;

// A pixel place kept finite and within reach, however far off the plot the point lies.
double Clamped(double pixel);

// A value's place on an axis, in pixels from the top of the widget.
double YOf(const QRect& area, const ValueAxis& axis, double value);

// A tick label: the axis's printf form, with the operator's decimal separator.
QString TickLabel(const ValueAxis& axis, double drawn, const NumberStyle& style);

// A unit as an axis or a legend names it.
QString UnitTitle(const QString& unit);

// A value of a series as its box writes it, with the unit.
QString ValueText(const PlotSeries& series, double value, const NumberStyle& style);

// Where a plot widget draws, and what it draws text with.
struct PlotFrame {
  QRect Area;  // the plot inside its axes
  int Width = 0;
  int Height = 0;
  const QFontMetrics& Metrics;
  const NumberStyle& Style;
};

// A value axis beside the plot area, on the left (with grid lines across the area) or on
// the right, with its title turned a quarter along the widget's edge.
void PaintValueAxis(QPainter& painter, const PlotFrame& frame, const ValueAxis& axis, bool right,
                    const QString& title);

}  // namespace teska::ui::mission
