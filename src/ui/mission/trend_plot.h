// SPDX-License-Identifier: GPL-3.0-or-later
// The mission window's plot: ticked channels over mission time or UTC, each drawn from a
// few points per pixel column with breaks between passes, on one value axis per unit (a
// second unit on the right); or one channel against another as points (a ScatterPlot).
// Wheel and dragged box zoom, panning, a read-out under the mouse, and pictures of itself.
#pragma once

#include <QMenu>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/limits/alarm.h"
#include "core/limits/limits.h"
#include "present/chart_axis.h"
#include "present/format.h"
#include "present/trend/decimation.h"
#include "present/trend/time_axis.h"
#include "present/trend/time_placement.h"
#include "present/trend/view_range.h"
#include "ui/mission/plot_drawing.h"
#include "ui/mission/scatter_plot.h"

namespace teska::ui::mission {

enum class PlotImage { Png, Svg };

class TrendPlot : public QWidget {
  Q_OBJECT

 public:
  explicit TrendPlot(NumberStyle style, QWidget* parent = nullptr);

  // Draws series over scale. keepView keeps a stretch of time the operator zoomed to (a
  // view of the whole takes in new frames); otherwise the whole is shown.
  void ShowTrend(std::vector<PlotSeries> series, trend::TimeScale scale, bool keepView);
  // Draws y against x (two channels of one kind, on the same frames) as points.
  void ShowScatter(PlotSeries x, PlotSeries y, bool keepView);
  bool IsScatter() const { return scatter_.has_value(); }
  const std::vector<PlotSeries>& Series() const { return series_; }
  trend::TimeScale Scale() const { return scale_; }
  // Shown in place of a plot while there is nothing to draw.
  void SetEmptyText(const QString& text);

  // The stretch of time shown, and the whole of every series with its margin.
  trend::Span View() const { return view_; }
  // The view within the first and last frame of every series: what it shows of the mission,
  // without the margin beyond its ends. None without a frame.
  std::optional<trend::Span> ShownSpan() const;
  trend::Span Whole() const { return whole_; }
  double NarrowestView() const;
  void ZoomAt(double time, double factor);
  void PanBy(double seconds);
  // Back to the whole mission and value axes that follow the data, as a double click does.
  void ShowWhole();

  // The legend's entries, one per series in the order drawn, the one drawn on top telling so.
  QStringList LegendTexts() const;
  // The units of the value axes: the left, then the right one where a second unit is shown.
  QStringList AxisUnits() const;
  // The value axes as drawn now (left, right), and the time ticks.
  std::vector<ValueAxis> ValueAxes() const;
  std::vector<trend::TimeTick> TimeTicks() const;
  // A series as drawn now: its pixel columns across the plot (and one beyond each side).
  const std::vector<trend::Column>& ColumnsShown(std::size_t series) const {
    return ColumnsOf(series, PlotArea());
  }
  // The scatter's axes as drawn now (x, y), and how many pixels its points cover.
  std::pair<ValueAxis, ValueAxis> ScatterAxes() const;
  std::size_t ScatterPixels() const;

  // The boots along a mission-time axis that reboots split; null where it is not split.
  const teska::mission::BootLayout* SplitLayout() const;
  // The boots' labels in view ("boot 1", "boot 2"), left to right; none on an axis not split.
  QStringList BootLabels() const;
  // The places in view of the frames marked as conflicting.
  std::vector<double> ConflictMarks() const;
  // What the read-out says of the frames of a kind that conflict at a boot and mission
  // time: asked of the archive only while the mouse is over the mark's column.
  using ConflictTeller = std::function<std::optional<QString>(FrameKind, archive::BootId, double)>;
  void SetConflictTeller(ConflictTeller teller) { conflictTeller_ = std::move(teller); }

  // What the read-out shows for a place in the plot: of the pixel column there, for each
  // kind of frame shown, the frame nearest the place's time with its own times ("SYST frame
  // at mission time ..., received ... UTC" or "no reception time"), then each series of that
  // kind ("Battery Voltage: 7.81 V", with "| 12 frames in this column, 7.80 V to 7.95 V"
  // where the column holds more than one), or "Battery Voltage: no frame here"; for a
  // scatter, both values. Empty off the plot.
  QStringList ReadoutAt(QPoint position) const;
  QRect PlotArea() const;
  // The time and value-axis place of a point of the plot, and back.
  double TimeAt(double x) const;
  double XOf(double time) const;

  // Limits (trend_limits.cpp). One end of a shown channel's range, drawn as a dashed line in
  // the channel's colour across the plot at its height on the channel's axis: a high end in
  // dashes, a low end in dashes and dots, a critical end thicker than a warning end, each
  // labelled with its level, side and value in its level's colour.
  struct LimitLine {
    int Channel = 0;
    limits::LimitLevel Level = limits::LimitLevel::Warning;
    limits::LimitSide Side = limits::LimitSide::High;
    double Value = 0.0;
    double Y = 0.0;  // in the widget
  };
  // The ends drawn now: those of each shown channel with limits within its axis's range.
  std::vector<LimitLine> LimitLines() const;
  // For each pixel column of the plot, the highest alarm of a shown channel that was active
  // in it, as the ticks under the plot mark it: however many frames share the column.
  const std::vector<limits::AlarmLevel>& AlarmColumnsShown() const;
  // The state a series' band shows in each of its columns drawn now (as ColumnsShown): a
  // band whose lowest or highest value is out of limits takes its limit's colour.
  std::vector<limits::ValueState> BandStates(std::size_t series) const;

  // The plot as shown under a title, the PNG at twice its pixels; false when the file
  // cannot be written.
  [[nodiscard]] bool SaveImage(const QString& path, PlotImage kind, const QString& title);
  QMenu* ContextMenu() const { return menu_; }

 signals:
  void ViewChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;

 private:
  // A value axis that the operator fixed with a dragged box, in drawn units.
  struct FixedRange {
    trend::Span Range;
    int Exponent = 0;
  };

  void Paint(QPainter& painter, bool forPicture);
  void PaintTrend(QPainter& painter, const PlotFrame& frame);
  void PaintSeries(QPainter& painter, const QRect& area, const PlotSeries& series,
                   const std::vector<trend::Column>& columns, const ValueAxis& axis);
  void PaintTimeAxis(QPainter& painter, const PlotFrame& frame);
  void PaintLegend(QPainter& painter, const QRect& area);
  void PaintReadout(QPainter& painter, const QRect& area);
  // Where and with what the plot draws into painter.
  PlotFrame FrameOf(const QRect& area, const QFontMetrics& metrics) const;
  // Tells that the scatter's view moved.
  void ScatterMoved();
  const std::vector<trend::Column>& ColumnsOf(std::size_t series, const QRect& area) const;
  ValueAxis AxisFor(int side, const QRect& area) const;
  int SideOf(const PlotSeries& series) const;
  void SetView(trend::Span view);
  void ZoomToBox(QRect box);
  void MoveBy(QPointF pixels);
  struct ReadoutLine {
    QString Text;
    QColor Colour;
  };
  std::vector<ReadoutLine> Readout(QPoint position) const;
  std::vector<ReadoutLine> TrendReadout(QPoint position) const;
  QString UtcText(teska::mission::UtcNanos nanos) const;
  QString FrameLine(FrameKind kind, const PlacedFrames& frames, std::size_t placed) const;
  std::optional<ReadoutLine> ConflictLine(FrameKind kind, const PlacedFrames& frames, int column,
                                          double cursor, std::optional<std::size_t> nearest) const;
  void Forget();
  void PaintLimitBands(QPainter& painter, const QRect& area, const PlotSeries& series,
                       const std::vector<trend::Column>& columns, const ValueAxis& axis);
  void PaintLimitLines(QPainter& painter, const PlotFrame& frame, const std::vector<ValueAxis>& axes);
  void PaintAlarmTicks(QPainter& painter, const QRect& area);
  std::vector<LimitLine> LimitLinesOn(const QRect& area, const std::vector<ValueAxis>& axes) const;
  // " | WARNING HIGH: above ..., no alarm in this column": value's state and the column's
  // alarm, for a series with limits; empty for one without.
  QString LimitReadout(const PlotSeries& series, double value, int column) const;

  NumberStyle style_;
  std::vector<PlotSeries> series_;
  trend::TimeScale scale_ = trend::TimeScale::Mission;
  std::optional<ScatterPlot> scatter_;
  trend::Span whole_;
  trend::Span view_;
  std::array<std::optional<FixedRange>, 2> fixed_;
  QString emptyText_;
  QMenu* menu_ = nullptr;
  ConflictTeller conflictTeller_;
  // The columns of each series for the view and width they were made for.
  mutable std::vector<std::vector<trend::Column>> columns_;
  mutable trend::Span columnsView_{0, 0};
  mutable int columnsWidth_ = 0;
  // The alarm of each column, for the view and width it was made for (-1: none made).
  mutable std::vector<limits::AlarmLevel> alarms_;
  mutable trend::Span alarmsView_{0, 0};
  mutable int alarmsWidth_ = -1;
  // The mouse: where the read-out stands, where a box or a pan began.
  std::optional<QPoint> mouse_;
  std::optional<QPoint> boxFrom_;
  std::optional<QPoint> panFrom_;
};

}  // namespace teska::ui::mission
