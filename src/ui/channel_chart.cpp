#include "ui/channel_chart.h"

#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QMouseEvent>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "present/format.h"
#include "ui/window_style.h"

namespace teska::ui {
namespace {

constexpr double MarkerSpacingPixels = 4.0;  // closer than this, markers only blur the line

// A step of 1, 2 or 5 times a power of ten that cuts span into about ten pieces.
double NiceStep(double span, double smallest = 0.0) {
  const double raw = std::max(span / 10.0, smallest);
  if (!(raw > 0.0) || !std::isfinite(raw)) return 1.0;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double factor : {1.0, 2.0, 5.0}) {
    if (factor * power >= raw) return factor * power;
  }
  return 10.0 * power;
}

}  // namespace

ChannelChart::ChannelChart(std::string decimalSeparator, QWidget* parent)
    : QChartView(parent),
      decimalSeparator_(std::move(decimalSeparator)),
      model_(QString::fromStdString(decimalSeparator_)) {
  auto* chart = new QChart();
  chart->legend()->hide();
  chart->setMargins(QMargins(4, 4, 8, 2));
  chart->setBackgroundRoundness(0);
  series_ = new QLineSeries(chart);
  series_->setPen(QPen(QColor(20, 80, 170), 1.5));
  series_->setMarkerSize(4);
  chart->addSeries(series_);
  axisX_ = new QValueAxis(chart);
  axisX_->setLabelFormat(QStringLiteral("%.0f"));
  axisX_->setTickType(QValueAxis::TicksDynamic);
  axisX_->setTickAnchor(0);
  axisY_ = new QValueAxis(chart);
  axisY_->setLabelFormat(QStringLiteral("%.6g"));
  for (QValueAxis* axis : {axisX_, axisY_}) axis->setLabelsFont(SansFont(7.5));
  chart->addAxis(axisX_, Qt::AlignBottom);
  chart->addAxis(axisY_, Qt::AlignLeft);
  series_->attachAxis(axisX_);
  series_->attachAxis(axisY_);
  ApplyTicks(0.5, 20.5);
  axisX_->setRange(0.5, 20.5);
  axisY_->setRange(0, 1);
  setChart(chart);
  setRenderHint(QPainter::Antialiasing);
  setRubberBand(QChartView::RectangleRubberBand);
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  readout_ = new QGraphicsSimpleTextItem(chart);
  readout_->setBrush(QColor(64, 64, 64));
  readout_->setZValue(10);
  connect(axisX_, &QValueAxis::rangeChanged, this, [this](double min, double max) { ApplyTicks(min, max); });
  connect(chart, &QChart::plotAreaChanged, this, [this] { ShowMarkersWhereTheyFit(); });
}

// One replace redraws the series once; appending point by point would redraw it per point.
void ChannelChart::ReplacePoints() {
  const std::vector<double>& values = model_.Values();
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i)
    points.append(QPointF(static_cast<double>(i + 1), values[i]));
  series_->replace(points);
}

void ChannelChart::RefreshKeepingZoom() {
  if (!chart()->isZoomed()) {
    Refresh();
    return;
  }
  const double left = axisX_->min();
  const double right = axisX_->max();
  const double bottom = axisY_->min();
  const double top = axisY_->max();
  ReplacePoints();
  axisX_->setRange(left, right);
  axisY_->setRange(bottom, top);
}

void ChannelChart::Refresh() {
  ReplacePoints();
  chart()->zoomReset();
  // Half a row of margin keeps the first and last markers whole.
  const double right = std::max(static_cast<double>(model_.Values().size()), 1.0) + 0.5;
  // Spacing first: the axis lays out its ticks as soon as its range changes, and the
  // old spacing over the new range could mean thousands of labels.
  ApplyTicks(0.5, right);
  axisX_->setRange(0.5, right);
  SetYRange();
  readout_->setText(QString());
}

// A range on whole steps of 1, 2 or 5, set in one go: every range change lays the
// axis labels out anew, and an unchanged range costs nothing.
void ChannelChart::SetYRange() {
  const std::vector<double>& values = model_.Values();
  if (values.empty()) return;
  const auto [low, high] = std::minmax_element(values.begin(), values.end());
  double bottom = *low;
  double top = *high;
  if (!(top > bottom)) {
    const double pad = std::max(std::abs(top) * 0.05, 1.0);
    bottom -= pad;
    top += pad;
  }
  const double step = NiceStep((top - bottom) * 10.0 / 6.0);  // about six intervals
  bottom = std::floor(bottom / step) * step;
  top = std::ceil(top / step) * step;
  const int ticks = static_cast<int>(std::lround((top - bottom) / step)) + 1;
  if (axisY_->tickCount() != ticks) axisY_->setTickCount(ticks);
  axisY_->setRange(bottom, top);
}

// Ticks follow the model's category settings while the whole series is in view;
// a zoomed view gets steps that suit its own span.
void ChannelChart::ApplyTicks(double min, double max) {
  const double span = max - min;
  const double fullSpan = std::max(1.0, static_cast<double>(model_.RowCount()));
  const bool zoomed = model_.RowCount() > 1 && span < fullSpan * 0.99;
  double labelStep = NiceStep(span, 1.0);  // rows are whole numbers
  int minorTicks = 0;
  if (!model_.Auto() && !zoomed) {
    labelStep = std::max<int>(1, model_.DivisionsPerLabel());
    const int tickStep = std::max<int>(1, model_.DivisionsPerTick());
    if (tickStep < labelStep && static_cast<int>(labelStep) % tickStep == 0) {
      minorTicks = static_cast<int>(labelStep) / tickStep - 1;
    }
  }
  axisX_->setTickInterval(labelStep);
  axisX_->setMinorTickCount(minorTicks);
  ShowMarkersWhereTheyFit();
}

void ChannelChart::ShowMarkersWhereTheyFit() {
  const double span = axisX_->max() - axisX_->min();
  // Before its first layout the plot has no width yet; the view's width is close enough.
  const double plotArea = chart() ? chart()->plotArea().width() : 0.0;
  const double plotWidth = plotArea > 0.0 ? plotArea : static_cast<double>(width());
  const bool fit = span <= 0.0 || plotWidth / span >= MarkerSpacingPixels;
  if (series_->pointsVisible() != fit) series_->setPointsVisible(fit);
}

QString ChannelChart::ReadoutAt(QPointF viewPosition) const {
  if (model_.RowCount() == 0 || !chart()) return {};
  const QPointF scenePoint = mapToScene(viewPosition.toPoint());
  const QPointF chartPoint = chart()->mapFromScene(scenePoint);
  if (!chart()->plotArea().contains(chartPoint)) return {};
  const QPointF value = chart()->mapToValue(chartPoint, series_);
  const long row = std::lround(value.x());
  if (row < 1 || row > model_.RowCount()) return {};
  const double y = model_.Values()[static_cast<std::size_t>(row - 1)];
  return QStringLiteral("#%1: %2").arg(row).arg(
      QString::fromStdString(FormatGeneral(y, NumberStyle{decimalSeparator_})));
}

void ChannelChart::mouseMoveEvent(QMouseEvent* event) {
  readout_->setText(ReadoutAt(event->position()));
  const QRectF area = chart()->plotArea();
  readout_->setPos(area.right() - readout_->boundingRect().width() - 4, area.top() + 2);
  QChartView::mouseMoveEvent(event);
}

void ChannelChart::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (delta == 0 || model_.RowCount() == 0) return;
  const double factor = delta > 0 ? 1.25 : 0.8;
  const QRectF area = chart()->plotArea();
  const double x = std::clamp(chart()->mapFromScene(mapToScene(event->position().toPoint())).x(), area.left(),
                              area.right());
  const double left = x - (x - area.left()) / factor;
  chart()->zoomIn(QRectF(left, area.top(), area.width() / factor, area.height()));
  event->accept();
}

void ChannelChart::mouseDoubleClickEvent(QMouseEvent* event) {
  ApplyTicks(0.5, std::max(model_.RowCount(), 1) + 0.5);
  chart()->zoomReset();
  event->accept();
}

void ChannelChart::leaveEvent(QEvent* event) {
  readout_->setText(QString());
  QChartView::leaveEvent(event);
}

namespace {

// Fills the model with the channel over all frames of its kind; false when the kind has none.
bool FillChartModel(const LoadState& state, ChartModel& model, int channel, const NumberStyle& style) {
  const bool syst = channel < FirstMemsChannel;
  const int rows = syst ? state.SystCount() : state.MemsCount();
  if (rows <= 0) return false;  // the chart keeps the series it showed
  model.SetRowCount(rows);
  if (model.RowCount() > 20) {
    // Half-way counts round to the even neighbour: 30 rows give 2, 70 give 4.
    const auto k = static_cast<std::int16_t>(std::nearbyint(model.RowCount() / 20.0));
    model.SetAuto(false);
    model.SetDivisionsPerTick(k);
    model.SetDivisionsPerLabel(k);
  }
  const RecordTable& table = syst ? state.SystRecords : state.MemsRecords;
  const auto valueIndex = static_cast<std::size_t>(syst ? channel : channel - FirstMemsChannel);
  for (int i = 1; i <= rows; ++i) {
    model.SetRow(i);
    model.SetColumn(1);
    model.SetData(std::string_view(FormatGeneral(table(i).Value[valueIndex], style)));
    model.SetRowLabel(QString::number(i));
  }
  return true;
}

}  // namespace

void DrawChannelChart(const LoadState& state, ChannelChart& chart, QGroupBox& frame1, int channel,
                      const NumberStyle& style) {
  frame1.setTitle(QString::fromStdString(state.Channels[static_cast<std::size_t>(channel)].Name));
  if (FillChartModel(state, chart.Model(), channel, style)) chart.Refresh();
}

void ExtendChannelChart(const LoadState& state, ChannelChart& chart, int channel, const NumberStyle& style) {
  if (FillChartModel(state, chart.Model(), channel, style)) chart.RefreshKeepingZoom();
}

}  // namespace teska::ui
