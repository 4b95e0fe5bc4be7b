// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/channel_chart.h"

#include <QContextMenuEvent>
#include <QGraphicsSimpleTextItem>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QSvgGenerator>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "present/chart_axis.h"
#include "present/format.h"
#include "ui/accessible_names.h"
#include "ui/window_style.h"

namespace teska::ui {
namespace {

constexpr double PngScale = 2.0;  // a saved PNG has twice the pixels shown, for printed reports

}  // namespace

ChannelChart::ChannelChart(std::string decimalSeparator, QWidget* parent)
    : QChartView(parent),
      decimalSeparator_(std::move(decimalSeparator)),
      model_(QString::fromStdString(decimalSeparator_)) {
  auto* chart = new QChart();
  chart->legend()->hide();
  // The top margin holds the hint line.
  chart->setMargins(QMargins(4, 12, 8, 2));
  chart->setBackgroundRoundness(0);
  series_ = new QLineSeries(chart);
  series_->setPen(QPen(QColor(20, 80, 170), 1.5));
  series_->setMarkerSize(MarkerSize);
  chart->addSeries(series_);
  axisX_ = new QValueAxis(chart);
  axisX_->setLabelFormat(QStringLiteral("%.0f"));
  axisX_->setTickType(QValueAxis::TicksDynamic);
  // Row labels fall on rows 1, 1 + k, 1 + 2k, as the category axis spaces them.
  axisX_->setTickAnchor(1);
  axisY_ = new QValueAxis(chart);
  axisY_->setTickType(QValueAxis::TicksDynamic);
  for (QValueAxis* axis : {axisX_, axisY_}) axis->setLabelsFont(SansFont(7.5));
  chart->addAxis(axisX_, Qt::AlignBottom);
  chart->addAxis(axisY_, Qt::AlignLeft);
  series_->attachAxis(axisX_);
  series_->attachAxis(axisY_);
  ApplyTicks(0.5, 20.5);
  axisX_->setRange(0.5, 20.5);
  ApplyValueTicks(valueAxis_);
  axisY_->setRange(valueAxis_.Bottom, valueAxis_.Top);
  // The view gives up the chart it was built with rather than deleting it.
  std::unique_ptr<QChart> builtIn(this->chart());
  setChart(chart);
  setRenderHint(QPainter::Antialiasing);
  setRubberBand(QChartView::RectangleRubberBand);
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  readout_ = new QGraphicsSimpleTextItem(chart);
  readout_->setBrush(QColor(64, 64, 64));
  readout_->setZValue(10);
  hint_ = new QGraphicsSimpleTextItem(chart);
  hint_->setBrush(QColor(96, 96, 96));
  hint_->setFont(SansFont(7));
  menu_ = new QMenu(this);
  connect(menu_->addAction(QStringLiteral("Save as PNG...")), &QAction::triggered, this,
          [this] { SaveThroughDialog(ChartImage::Png); });
  connect(menu_->addAction(QStringLiteral("Save as SVG...")), &QAction::triggered, this,
          [this] { SaveThroughDialog(ChartImage::Svg); });
  SetSubject(QString(), QString());
  connect(axisX_, &QValueAxis::rangeChanged, this, [this](double min, double max) { ApplyTicks(min, max); });
  connect(axisY_, &QValueAxis::rangeChanged, this,
          [this](double min, double max) { ApplyValueTicks(ValueTicks(min, max, valueAxis_.Exponent)); });
  connect(chart, &QChart::plotAreaChanged, this, [this] {
    ShowMarkersWhereTheyFit();
    PlaceHint();
  });
}

// One replace redraws the series once; appending point by point would redraw it per point.
// The points are drawn in the value axis's units, chosen for the series first.
void ChannelChart::ReplacePoints() {
  const std::vector<double>& values = model_.Values();
  valueAxis_ = ChooseValueAxis(values);
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(values.size()));
  for (std::size_t i = 0; i < values.size(); ++i)
    points.append(QPointF(static_cast<double>(i + 1), ToAxis(values[i], valueAxis_.Exponent)));
  series_->replace(points);
}

void ChannelChart::Refresh() {
  ReplacePoints();
  ResetZoom();
  readout_->setText(QString());
}

// The wheel narrows the rows in view, a dragged box both axes; either stays as the
// operator left it, while a view of the whole series takes in the new rows.
void ChannelChart::RefreshKeepingZoom() {
  const double shownRows = std::max(static_cast<double>(series_->count()), 1.0);
  const double left = axisX_->min();
  const double right = axisX_->max();
  const bool rowsZoomed = left > 0.5 + 1e-9 || right < shownRows + 0.5 - 1e-9;
  const bool boxZoomed = chart()->isZoomed();
  if (!rowsZoomed && !boxZoomed) {
    Refresh();
    return;
  }
  const double bottom = axisY_->min();
  const double top = axisY_->max();
  const int exponent = valueAxis_.Exponent;
  ReplacePoints();
  axisX_->setRange(left, right);
  // A box zoomed in other drawn units would show another part of the values.
  if (boxZoomed && valueAxis_.Exponent == exponent) {
    axisY_->setRange(bottom, top);
  } else {
    SetYRange();
  }
}

void ChannelChart::ResetZoom() {
  // Half a row of margin keeps the first and last markers whole.
  const double right = std::max(static_cast<double>(model_.RowCount()), 1.0) + 0.5;
  // Spacing first: an axis lays out its ticks as soon as its range changes, and the
  // old spacing over the new range could mean millions of labels.
  ApplyTicks(0.5, right);
  if (chart()->isZoomed()) {
    // Undoing a dragged box brings back the range from before it, which may belong to
    // an older series: for that moment, a spacing that gives any range one tick or none.
    axisY_->setTickInterval(std::numeric_limits<double>::max() / 4);
    chart()->zoomReset();
  }
  axisX_->setRange(0.5, right);
  SetYRange();
}

void ChannelChart::SetSubject(const QString& kind, const QString& channelName) {
  kind_ = kind;
  channelName_ = channelName;
  const QString how = QStringLiteral("wheel or drag: zoom, double-click: whole series, right-click: save");
  QString what;
  if (!kind_.isEmpty()) {
    what = model_.RowCount() > 0 ? QStringLiteral("%1 frames 1 to %2").arg(kind_).arg(model_.RowCount())
                                 : QStringLiteral("no %1 frames").arg(kind_);
  }
  hint_->setText(what.isEmpty() ? how : what + QStringLiteral("  |  ") + how);
  PlaceHint();
}

QString ChannelChart::Hint() const {
  return hint_->text();
}

void ChannelChart::PlaceHint() {
  if (!chart()) return;
  hint_->setPos(chart()->plotArea().left(), 0);
}

// The series' value range, set in one go: every range change lays the axis labels out
// anew, and an unchanged range costs nothing.
void ChannelChart::SetYRange() {
  if (model_.Values().empty()) {
    ApplyValueTicks(ValueTicks(axisY_->min(), axisY_->max(), valueAxis_.Exponent));
    return;
  }
  ApplyValueTicks(valueAxis_);
  axisY_->setRange(valueAxis_.Bottom, valueAxis_.Top);
}

// Plain numbers on the value axis, on multiples of a round step, with the decimals
// that step needs: 1784000 rather than 1.784e+06, 25.3 rather than 25.3457.
void ChannelChart::ApplyValueTicks(const ValueAxis& axis) {
  const QString format = QString::fromStdString(axis.LabelFormat);
  if (axisY_->labelFormat() != format) axisY_->setLabelFormat(format);
  if (axisY_->tickAnchor() != axis.Anchor) axisY_->setTickAnchor(axis.Anchor);
  if (axisY_->tickInterval() != axis.Step) axisY_->setTickInterval(axis.Step);
}

// Ticks follow the model's category settings while the whole series is in view;
// a zoomed view gets steps that suit its own span.
void ChannelChart::ApplyTicks(double min, double max) {
  const double span = max - min;
  const double fullSpan = std::max(1.0, static_cast<double>(model_.RowCount()));
  const bool zoomed = model_.RowCount() > 1 && span < fullSpan * 0.99;
  double labelStep = RoundStepAtLeast(std::max(span / 10, 1.0));  // rows are whole numbers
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

QString ChannelChart::ReadoutText() const {
  return readout_->text();
}

QRectF ChannelChart::ReadoutRect() const {
  return readout_->mapRectToParent(readout_->boundingRect());
}

// The read-out stands inside the plot, in the corner away from the point it reads,
// so it covers neither that point nor the axis labels outside the plot.
void ChannelChart::PlaceReadout(QPointF viewPosition) {
  readout_->setText(ReadoutAt(viewPosition));
  if (readout_->text().isEmpty()) return;
  const QRectF area = chart()->plotArea();
  const QPointF chartPoint = chart()->mapFromScene(mapToScene(viewPosition.toPoint()));
  const long row = std::lround(chart()->mapToValue(chartPoint, series_).x());
  const double value = model_.Values()[static_cast<std::size_t>(row - 1)];
  const QPointF point =
      chart()->mapToPosition(QPointF(double(row), ToAxis(value, valueAxis_.Exponent)), series_);
  const QSizeF size = readout_->boundingRect().size();
  constexpr double Inset = 3.0;
  const double x = point.x() > area.center().x() ? area.left() + Inset : area.right() - size.width() - Inset;
  const double y = point.y() < area.center().y() ? area.bottom() - size.height() - Inset : area.top() + Inset;
  readout_->setPos(x, y);
}

void ChannelChart::mouseMoveEvent(QMouseEvent* event) {
  PlaceReadout(event->position());
  QChartView::mouseMoveEvent(event);
}

// The right button opens the menu; it does not zoom out past the data as the view would.
void ChannelChart::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    event->accept();
    return;
  }
  QChartView::mouseReleaseEvent(event);
}

// Zooms about the row under the mouse, never past the first or the last row.
void ChannelChart::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  event->accept();
  if (delta == 0 || model_.RowCount() == 0) return;
  const double factor = delta > 0 ? 1.25 : 0.8;
  const QRectF area = chart()->plotArea();
  const double x = std::clamp(chart()->mapFromScene(mapToScene(event->position().toPoint())).x(), area.left(),
                              area.right());
  const double row = chart()->mapToValue(QPointF(x, area.center().y()), series_).x();
  const double lowest = 0.5;
  const double highest = model_.RowCount() + 0.5;
  const double fullSpan = highest - lowest;
  const double span = axisX_->max() - axisX_->min();
  const double newSpan = std::clamp(span / factor, std::min(FewestRowsInView, fullSpan), fullSpan);
  const double left = std::clamp(row - (row - axisX_->min()) * newSpan / span, lowest, highest - newSpan);
  axisX_->setRange(left, left + newSpan);
}

void ChannelChart::mouseDoubleClickEvent(QMouseEvent* event) {
  ResetZoom();
  event->accept();
}

void ChannelChart::leaveEvent(QEvent* event) {
  readout_->setText(QString());
  QChartView::leaveEvent(event);
}

void ChannelChart::contextMenuEvent(QContextMenuEvent* event) {
  menu_->exec(event->globalPos());
  event->accept();
}

void ChannelChart::SaveThroughDialog(ChartImage kind) {
  if (!hooks_.ChooseFile) return;
  const bool png = kind == ChartImage::Png;
  const QString name = (channelName_.trimmed().isEmpty() ? QStringLiteral("chart") : channelName_.trimmed()) +
                       (png ? QStringLiteral(".png") : QStringLiteral(".svg"));
  const QString path = hooks_.ChooseFile(
      name, png ? QStringLiteral("PNG image (*.png)") : QStringLiteral("SVG drawing (*.svg)"));
  if (path.isEmpty()) return;
  if (!SaveImage(path, kind) && hooks_.ShowError)
    hooks_.ShowError(QStringLiteral("Cannot save the chart"),
                     QStringLiteral("%1 cannot be written.").arg(path));
}

bool ChannelChart::SaveImage(const QString& path, ChartImage kind) {
  // The picture is of the series, not of the mouse's read-out or the hint on using the view.
  const QString readout = readout_->text();
  readout_->setText(QString());
  hint_->setVisible(false);
  const QRectF target(QPointF(0, 0), QSizeF(viewport()->size()));
  bool saved = false;
  if (kind == ChartImage::Png) {
    QImage image((target.size() * PngScale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(PngScale);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    render(&painter, target, viewport()->rect());
    painter.end();
    saved = image.save(path, "PNG");
  } else {
    QSvgGenerator svg;
    svg.setFileName(path);
    svg.setSize(target.size().toSize());
    svg.setViewBox(target);
    svg.setTitle(channelName_.trimmed());
    QPainter painter;
    if (painter.begin(&svg)) {
      render(&painter, target, viewport()->rect());
      saved = painter.end();
    }
  }
  hint_->setVisible(true);
  readout_->setText(readout);
  return saved;
}

namespace {

// Fills the model with the channel over all frames of its kind; a kind without
// frames charts nothing, since an older series would read as this load's.
void FillChartModel(const LoadState& state, ChartModel& model, int channel, const NumberStyle& style) {
  const bool syst = channel < FirstMemsChannel;
  const int rows = syst ? state.SystCount() : state.MemsCount();
  if (rows <= 0) {
    model.SetRowCount(0);
    return;
  }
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
}

}  // namespace

void DrawChannelChart(const LoadState& state, ChannelChart& chart, QGroupBox& frame1, int channel,
                      const NumberStyle& style) {
  const QString name = QString::fromStdString(state.Channels[static_cast<std::size_t>(channel)].Name);
  frame1.setTitle(name);
  FillChartModel(state, chart.Model(), channel, style);
  chart.SetSubject(channel < FirstMemsChannel ? QStringLiteral("SYST") : QStringLiteral("MEMS"), name);
  chart.Refresh();
  DescribeChart(chart, state.Channels[static_cast<std::size_t>(channel)], channel, style);
}

void ExtendChannelChart(const LoadState& state, ChannelChart& chart, int channel, const NumberStyle& style) {
  FillChartModel(state, chart.Model(), channel, style);
  chart.RefreshKeepingZoom();
  DescribeChart(chart, state.Channels[static_cast<std::size_t>(channel)], channel, style);
}

}  // namespace teska::ui
