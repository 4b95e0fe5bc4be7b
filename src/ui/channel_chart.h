// MSChart1: draws the chart model as a line chart, with a read-out under the
// mouse and zooming that change only the view, never the model.
#pragma once

#include <QChartView>
#include <QGroupBox>
#include <string>
#include <string_view>

#include "core/records.h"
#include "present/format.h"
#include "ui/chart_model.h"

class QGraphicsSimpleTextItem;
class QLineSeries;
class QValueAxis;

namespace teska::ui {

class ChannelChart : public QChartView {
  Q_OBJECT

 public:
  explicit ChannelChart(std::string decimalSeparator, QWidget* parent = nullptr);

  ChartModel& Model() { return model_; }
  const ChartModel& Model() const { return model_; }

  // Draws the model as it now stands and resets the zoom.
  void Refresh();
  // The same, but a zoom the operator set stays where it is.
  void RefreshKeepingZoom();

  // What the read-out shows for a place in the chart ("#12: 725"), empty off the series.
  QString ReadoutAt(QPointF viewPosition) const;
  QLineSeries* Series() const { return series_; }
  QValueAxis* AxisX() const { return axisX_; }

 protected:
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void ReplacePoints();
  void ApplyTicks(double min, double max);
  void SetYRange();
  void ShowMarkersWhereTheyFit();

  std::string decimalSeparator_;
  ChartModel model_;
  QLineSeries* series_ = nullptr;
  QValueAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
  QGraphicsSimpleTextItem* readout_ = nullptr;
};

// Names Frame1 after the channel and, when its kind holds frames, charts the
// channel's value over all of them, one row per frame.
void DrawChannelChart(const LoadState& state, ChannelChart& chart, QGroupBox& frame1, int channel,
                      const NumberStyle& style);

// Charts the channel again over all frames of its kind, for a load that gained
// frames, keeping the caption and a zoom the operator set.
void ExtendChannelChart(const LoadState& state, ChannelChart& chart, int channel, const NumberStyle& style);

}  // namespace teska::ui
