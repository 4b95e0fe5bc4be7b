// SPDX-License-Identifier: GPL-3.0-or-later
// The channel chart: draws the chart model as a line chart, with a read-out under the
// mouse and zooming that change only the view, never the model, and saves a
// picture of itself for reports.
#pragma once

#include <QAction>
#include <QChartView>
#include <QGroupBox>
#include <QMenu>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records.h"
#include "present/chart_axis.h"
#include "present/format.h"
#include "ui/chart/chart_model.h"
#include "ui/picture/picture_file.h"

class QGraphicsEllipseItem;
class QGraphicsLineItem;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;

namespace teska::ui {

// The save dialog and the error box, answered by tests instead of a person.
struct ChartFileHooks {
  // The chosen path, or empty when cancelled.
  std::function<QString(const QString& suggestedName, const QString& filter)> ChooseFile;
  std::function<void(const QString& title, const QString& text)> ShowError;
};

class ChannelChart : public QChartView {
  Q_OBJECT

 public:
  // Fewer pixels than this between two rows, and markers would merge into a band.
  static constexpr double MarkerSpacingPixels = 12.0;
  static constexpr double MarkerSize = 5.0;
  // The wheel zooms in no further than this many rows.
  static constexpr double FewestRowsInView = 4.0;
  // A point this many pixels from the mouse, or nearer, is the point hovered.
  static constexpr double PointReach = 6.0;

  explicit ChannelChart(std::string decimalSeparator, QWidget* parent = nullptr);

  ChartModel& Model() { return model_; }
  const ChartModel& Model() const { return model_; }

  // Draws the model as it now stands and resets the zoom.
  void Refresh();
  // The same, but a zoom the operator set stays where it is.
  void RefreshKeepingZoom();
  // The channel charted (-1: none yet), its name and unit, for the hint, the
  // read-out and the name offered when saving.
  void SetSubject(int channel, const QString& channelName, const QString& unit);
  void SetFileHooks(ChartFileHooks hooks) { hooks_ = std::move(hooks); }

  // What the read-out shows for a place in the chart: the row's value as its channel's
  // box writes it, with the unit ("#13: 7.81 V"), or "#13: no value"; empty off the rows.
  QString ReadoutAt(QPointF viewPosition) const;
  QString ReadoutText() const;
  // Where the read-out stands, in the chart's coordinates.
  QRectF ReadoutRect() const;
  QString Hint() const;
  // Marks the shown frame, row (from 1) of the series; 0: none. Only the mark changes.
  void MarkFrame(int row);
  // The row marked and in view; 0 when no row is marked.
  int MarkedFrame() const;
  // Where the mark stands, in the chart's coordinates: its ring's centre around the point, or
  // the middle of its line when the row has no value.
  QPointF FrameMarkCentre() const;
  // What hovering a point at viewPosition tells: "SYST frame 13: 7.81 V"; empty off the points.
  QString PointTipAt(QPointF viewPosition) const;
  // The first run of rows with a value; the axes are attached to it.
  QLineSeries* Series() const { return series_; }
  // Every run of rows with a value, in row order: a row without one splits the line.
  QList<QLineSeries*> Segments() const;
  QValueAxis* AxisX() const { return axisX_; }
  QValueAxis* AxisY() const { return axisY_; }
  // The right-click menu: save as PNG, save as SVG.
  QMenu* ContextMenu() const { return menu_; }
  // The view as shown, the PNG at twice its pixels; false when the file cannot be written.
  [[nodiscard]] bool SaveImage(const QString& path, PictureFormat kind);
  // Back to the whole series, as a double click does.
  void ResetZoom();

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool viewportEvent(QEvent* event) override;

 private:
  void ReplacePoints();
  QLineSeries* AddSegment();
  void RenewHint();
  QString KindName() const;
  std::pair<int, int> RowsInView() const;
  void PlaceFrameMark();
  int PointsUnder(const QRectF& area) const;
  void ApplyTicks(double min, double max);
  void ApplyValueTicks(const ValueAxis& axis);
  void SetYRange();
  void ShowMarkersWhereTheyFit();
  void PlaceReadout(QPointF viewPosition);
  void PlaceHint();
  void SaveThroughDialog(PictureFormat kind);

  std::string decimalSeparator_;
  ChartModel model_;
  QLineSeries* series_ = nullptr;
  // series_ first, then one more series for each further run of rows with a value.
  std::vector<QLineSeries*> segments_;
  // Rows the drawn series spans, gaps included.
  int shownRows_ = 0;
  QValueAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
  // The value axis of the series drawn last; its points are drawn in its units.
  ValueAxis valueAxis_ = ValueTicks(0.0, 1.0, 0);
  QGraphicsSimpleTextItem* readout_ = nullptr;
  QGraphicsSimpleTextItem* hint_ = nullptr;
  QGraphicsLineItem* frameLine_ = nullptr;
  QGraphicsEllipseItem* frameRing_ = nullptr;
  int markedRow_ = 0;
  QMenu* menu_ = nullptr;
  int channel_ = -1;
  QString channelName_;
  QString unit_;
  ChartFileHooks hooks_;
};

// Captions the chart's box with the channel's name and charts the channel's value over all frames of
// its kind, one row per frame; a kind without frames charts nothing.
void DrawChannelChart(const LoadState& state, ChannelChart& chart, QGroupBox& chartBox, int channel,
                      const NumberStyle& style);

// Charts the channel again over all frames of its kind, for a load that gained
// frames, keeping the caption and a zoom the operator set.
void ExtendChannelChart(const LoadState& state, ChannelChart& chart, int channel, const NumberStyle& style);

}  // namespace teska::ui
