// SPDX-License-Identifier: GPL-3.0-or-later
// Limits in the trend plot: each shown channel's range ends as dashed lines on its axis, a
// column's band in its limit's colour where its lowest or highest value is out of limits,
// ticks under the plot in each pixel column where an alarm was active, and the read-out's
// words for them. Without limits none of it draws anything.
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "mission/column_readout.h"
#include "present/limit_notes.h"
#include "ui/limits/limit_style.h"
#include "ui/mission/trend_plot.h"

namespace teska::ui::mission {
namespace {

using limits::AlarmLevel;
using limits::LimitLevel;
using limits::LimitSide;
using limits::ValueState;

constexpr int AlarmTickHeight = 5;      // under the plot, where the time axis's ticks stand
constexpr int LeastAlarmTick = 3;       // pixels: a single column's tick is widened to this
constexpr double LeastLimitBand = 4.0;  // pixels: a column of one value out of limits shows this high

// A band out of limits: its limit's colour, barely seen through.
QColor LimitBandColour(ValueState state) {
  QColor colour = LimitColour(state).value_or(Qt::transparent);
  colour.setAlpha(210);
  return colour;
}

QString Text(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::vector<TrendPlot::LimitLine> TrendPlot::LimitLinesOn(const QRect& area,
                                                          const std::vector<ValueAxis>& axes) const {
  std::vector<LimitLine> lines;
  for (const PlotSeries& s : series_) {
    if (!s.Limits) continue;
    const auto side = static_cast<std::size_t>(SideOf(s));
    if (side >= axes.size()) continue;
    const ValueAxis& axis = axes[side];
    for (const LimitLevel level : {LimitLevel::Warning, LimitLevel::Critical}) {
      const std::optional<limits::Range>& range =
          level == LimitLevel::Critical ? s.Limits->Critical : s.Limits->Warning;
      if (!range) continue;
      for (const LimitSide end : {LimitSide::Low, LimitSide::High}) {
        const std::optional<double> value = end == LimitSide::Low ? range->Min : range->Max;
        if (!value) continue;
        // An end beyond the axis's range is not drawn: the axis follows the values, not the limits.
        const double drawn = ToAxis(*value, axis.Exponent);
        if (!(drawn >= axis.Bottom && drawn <= axis.Top)) continue;
        lines.push_back({s.Channel, level, end, *value, YOf(area, axis, *value)});
      }
    }
  }
  return lines;
}

std::vector<TrendPlot::LimitLine> TrendPlot::LimitLines() const {
  if (scatter_) return {};
  return LimitLinesOn(PlotArea(), ValueAxes());
}

void TrendPlot::PaintLimitLines(QPainter& painter, const PlotFrame& frame,
                                const std::vector<ValueAxis>& axes) {
  const QRect& area = frame.Area;
  const QFontMetrics& metrics = frame.Metrics;
  for (const LimitLine& line : LimitLinesOn(area, axes)) {
    const auto found = std::find_if(series_.begin(), series_.end(),
                                    [&](const PlotSeries& s) { return s.Channel == line.Channel; });
    const PlotSeries& s = *found;
    const bool critical = line.Level == LimitLevel::Critical;
    painter.setPen(QPen(s.Colour, critical ? 2.0 : 1.2,
                        line.Side == LimitSide::High ? Qt::DashLine : Qt::DashDotLine, Qt::FlatCap));
    painter.drawLine(QPointF(area.left(), line.Y), QPointF(area.right(), line.Y));
    QString label = QStringLiteral("%1 %2 %3")
                        .arg(Text(limits::LevelName(line.Level)), Text(limits::SideName(line.Side)),
                             QString::fromStdString(FormatGeneral(line.Value, style_)));
    if (!s.Unit.isEmpty()) label += QLatin1Char(' ') + s.Unit;
    if (series_.size() > 1) label = s.Name + QLatin1Char(' ') + label;
    // At the right end: a high end's label above its line, a low end's below.
    const int w = metrics.horizontalAdvance(label);
    const double baseline = line.Side == LimitSide::High ? line.Y - 3 : line.Y + 3 + metrics.ascent();
    painter.setPen(LimitLineColour(line.Level));
    painter.drawText(QPointF(area.right() - w - 4, baseline), label);
  }
}

// Under the series' own band: where a column's values leave the limits, the operator sees the
// limit's colour through the channel's. One stroke per level: a pen for each column costs a
// zoom step more than the bands themselves.
void TrendPlot::PaintLimitBands(QPainter& painter, const QRect& area, const PlotSeries& series,
                                const std::vector<trend::Column>& columns, const ValueAxis& axis) {
  if (!series.Limits) return;
  const limits::Bounds bounds = limits::Bounds::Of(*series.Limits);
  std::vector<QLineF> warning;
  std::vector<QLineF> critical;
  for (const trend::Column& c : columns) {
    if (c.Index < 0 || c.Index >= area.width()) continue;
    const ValueState state = teska::mission::BandState(bounds, c.Min, c.Max);
    if (!limits::IsOutOfLimits(state)) continue;
    const double x = XOf(c.FirstAt);
    double top = YOf(area, axis, c.Max);
    double bottom = YOf(area, axis, c.Min);
    if (bottom - top < LeastLimitBand) {
      const double middle = (top + bottom) / 2;
      top = middle - LeastLimitBand / 2;
      bottom = middle + LeastLimitBand / 2;
    }
    (limits::IsCritical(state) ? critical : warning).emplace_back(x, top, x, bottom);
  }
  // Upright strokes a pixel wide need no smoothing, which would cost more than the strokes.
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  for (const auto& [lines, state] :
       {std::pair{&warning, ValueState::WarningHigh}, {&critical, ValueState::CriticalHigh}}) {
    if (lines->empty()) continue;
    painter.setPen(QPen(LimitBandColour(state), 1.0, Qt::SolidLine, Qt::FlatCap));
    painter.drawLines(lines->data(), static_cast<int>(lines->size()));
  }
  painter.restore();
}

std::vector<ValueState> TrendPlot::BandStates(std::size_t series) const {
  std::vector<ValueState> states;
  if (scatter_ || series >= series_.size()) return states;
  const PlotSeries& s = series_[series];
  const std::optional<limits::Bounds> bounds =
      s.Limits ? std::optional(limits::Bounds::Of(*s.Limits)) : std::nullopt;
  for (const trend::Column& c : ColumnsShown(series))
    states.push_back(bounds ? teska::mission::BandState(*bounds, c.Min, c.Max) : ValueState::NoLimit);
  return states;
}

const std::vector<AlarmLevel>& TrendPlot::AlarmColumnsShown() const {
  const int width = scatter_ ? 0 : PlotArea().width();
  if (alarmsWidth_ != width || !(alarmsView_ == view_)) {
    alarms_.assign(static_cast<std::size_t>(std::max(width, 0)), AlarmLevel::None);
    for (const PlotSeries& s : series_) {
      if (!s.Alarms || s.Alarms->empty() || !s.Frames) continue;
      const std::vector<AlarmLevel> marks =
          teska::mission::AlarmColumns(s.Frames->X, *s.Alarms, view_.Left, view_.Right, width);
      for (std::size_t c = 0; c < marks.size(); ++c) alarms_[c] = std::max(alarms_[c], marks[c]);
    }
    alarmsView_ = view_;
    alarmsWidth_ = width;
  }
  return alarms_;
}

// A tick under each stretch of columns of one alarm level, red for critical and amber for
// warning, at least a few pixels wide so that one column's alarm is seen.
void TrendPlot::PaintAlarmTicks(QPainter& painter, const QRect& area) {
  const std::vector<AlarmLevel>& marks = AlarmColumnsShown();
  const double top = area.bottom() + 1.0;
  std::vector<QRectF> warning;
  std::vector<QRectF> critical;
  for (std::size_t c = 0; c < marks.size();) {
    const AlarmLevel level = marks[c];
    std::size_t end = c + 1;
    while (end < marks.size() && marks[end] == level) ++end;
    if (level != AlarmLevel::None) {
      const double widen = std::max(0.0, (LeastAlarmTick - static_cast<double>(end - c)) / 2);
      const double left = std::max(area.left() - 1.0, area.left() + static_cast<double>(c) - widen);
      const double right = std::min(area.right() + 2.0, area.left() + static_cast<double>(end) + widen);
      (level == AlarmLevel::Critical ? critical : warning)
          .emplace_back(left, top, right - left, AlarmTickHeight);
    }
    c = end;
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.setPen(Qt::NoPen);
  // Critical last: where a widened tick overlaps another, red shows.
  for (const auto& [rects, level] :
       {std::pair{&warning, LimitLevel::Warning}, {&critical, LimitLevel::Critical}}) {
    painter.setBrush(LimitLineColour(level));
    painter.drawRects(rects->data(), static_cast<int>(rects->size()));
  }
  painter.restore();
}

QString TrendPlot::LimitReadout(const PlotSeries& series, double value, int column) const {
  if (!series.Limits) return {};
  QString text;
  const ValueState state = limits::Bounds::Of(*series.Limits).StateOf(value);
  if (limits::IsOutOfLimits(state)) {
    text += QStringLiteral(" | ") +
            QString::fromStdString(LimitNote(state, *series.Limits, series.Unit.toStdString(), style_));
  } else if (state == ValueState::InLimits) {
    text += QStringLiteral(" | in limits");
  }
  AlarmLevel alarm = AlarmLevel::None;
  if (series.Alarms && series.Frames) {
    const std::vector<AlarmLevel> marks = teska::mission::AlarmColumns(
        series.Frames->X, *series.Alarms, view_.Left, view_.Right, PlotArea().width());
    if (column >= 0 && column < static_cast<int>(marks.size()))
      alarm = marks[static_cast<std::size_t>(column)];
  }
  text += alarm == AlarmLevel::None ? QStringLiteral(" | no alarm in this column")
                                    : QStringLiteral(" | %1 alarm in this column")
                                          .arg(alarm == AlarmLevel::Critical ? QStringLiteral("CRITICAL")
                                                                             : QStringLiteral("WARNING"));
  return text;
}

}  // namespace teska::ui::mission
