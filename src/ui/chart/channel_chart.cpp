// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/chart/channel_chart.h"

#include <QContextMenuEvent>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsSimpleTextItem>
#include <QHelpEvent>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "present/chart_axis.h"
#include "present/format.h"
#include "present/frame_view.h"
#include "ui/style/window_style.h"

namespace teska::ui {

ChannelChart::ChannelChart(std::string decimalSeparator, QWidget* parent)
    : QChartView(parent),
      decimalSeparator_(std::move(decimalSeparator)),
      model_(QString::fromStdString(decimalSeparator_)) {
  auto* chart = new QChart();
  chart->legend()->hide();
  // The top margin holds the hint line.
  chart->setMargins(QMargins(4, 12, 8, 2));
  chart->setBackgroundRoundness(0);
  axisX_ = new QValueAxis(chart);
  axisX_->setLabelFormat(QStringLiteral("%.0f"));
  axisX_->setTickType(QValueAxis::TicksDynamic);
  // Row labels fall on rows 1, 1 + k, 1 + 2k, as the category axis spaces them.
  axisX_->setTickAnchor(1);
  axisY_ = new QValueAxis(chart);
  axisY_->setTickType(QValueAxis::TicksDynamic);
  for (QValueAxis* axis : {axisX_, axisY_}) axis->setLabelsFont(SansFont(7.5));
  axisY_->setTitleFont(SansFont(7.5));
  chart->addAxis(axisX_, Qt::AlignBottom);
  chart->addAxis(axisY_, Qt::AlignLeft);
  // The view gives up the chart it was built with rather than deleting it.
  std::unique_ptr<QChart> builtIn(this->chart());
  setChart(chart);
  series_ = AddSegment();
  ApplyTicks(0.5, 20.5);
  axisX_->setRange(0.5, 20.5);
  ApplyValueTicks(valueAxis_);
  axisY_->setRange(valueAxis_.Bottom, valueAxis_.Top);
  setRenderHint(QPainter::Antialiasing);
  setRubberBand(QChartView::RectangleRubberBand);
  // A series reports the area of its line, not of the markers that stand half outside it at
  // its ends; a repaint of that area alone leaves pieces of old markers beside a gap, at the
  // last point and in a chart emptied since. The whole view is painted at every change.
  setViewportUpdateMode(QGraphicsView::FullViewportUpdate);
  setMouseTracking(true);
  viewport()->setMouseTracking(true);
  readout_ = new QGraphicsSimpleTextItem(chart);
  readout_->setBrush(QColor(64, 64, 64));
  readout_->setZValue(10);
  hint_ = new QGraphicsSimpleTextItem(chart);
  hint_->setBrush(QColor(96, 96, 96));
  hint_->setFont(SansFont(7));
  // The shown frame: a line across the plot at its row, and a ring around its point. Items of
  // their own over the series, so that marking a frame changes nothing the chart holds.
  const QColor markColour(220, 110, 0);
  frameLine_ = new QGraphicsLineItem(chart);
  frameLine_->setPen(QPen(markColour, 1.0, Qt::DashLine));
  frameRing_ = new QGraphicsEllipseItem(chart);
  frameRing_->setPen(QPen(markColour, 2.0));
  frameRing_->setBrush(Qt::NoBrush);
  for (QGraphicsItem* mark : std::initializer_list<QGraphicsItem*>{frameLine_, frameRing_}) {
    mark->setZValue(5);
    mark->setVisible(false);
  }
  menu_ = new QMenu(this);
  connect(menu_->addAction(QStringLiteral("Save as PNG...")), &QAction::triggered, this,
          [this] { SaveThroughDialog(PictureFormat::Png); });
  connect(menu_->addAction(QStringLiteral("Save as SVG...")), &QAction::triggered, this,
          [this] { SaveThroughDialog(PictureFormat::Svg); });
  SetSubject(-1, QString(), QString());
  connect(axisX_, &QValueAxis::rangeChanged, this, [this](double min, double max) {
    ApplyTicks(min, max);
    RenewHint();
    PlaceFrameMark();
  });
  connect(axisY_, &QValueAxis::rangeChanged, this, [this](double min, double max) {
    ApplyValueTicks(ValueTicks(min, max, valueAxis_.Exponent));
    PlaceFrameMark();
  });
  connect(chart, &QChart::plotAreaChanged, this, [this] {
    ShowMarkersWhereTheyFit();
    PlaceHint();
    PlaceFrameMark();
  });
}

QLineSeries* ChannelChart::AddSegment() {
  auto* segment = new QLineSeries(chart());
  chart()->addSeries(segment);
  // After adding: the chart's theme colours every series it is given.
  segment->setPen(QPen(QColor(20, 80, 170), 1.5));
  segment->setMarkerSize(MarkerSize);
  segment->attachAxis(axisX_);
  segment->attachAxis(axisY_);
  segments_.push_back(segment);
  return segment;
}

// One series per run of rows with a value, as a line cannot skip a point: Qt Charts
// leaves a NaN point out and joins its neighbours, which would draw a reading across
// a frame that carried none. One replace per series redraws each once. The points are
// drawn in the value axis's units, chosen for the values first.
void ChannelChart::ReplacePoints() {
  const std::vector<double>& values = model_.Values();
  valueAxis_ = ChooseValueAxis(values);
  std::vector<QList<QPointF>> runs(1);
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!ChartModel::HasValue(values[i])) {
      if (!runs.back().isEmpty()) runs.emplace_back();
      continue;
    }
    runs.back().append(QPointF(static_cast<double>(i + 1), ToAxis(values[i], valueAxis_.Exponent)));
  }
  if (runs.size() > 1 && runs.back().isEmpty()) runs.pop_back();
  while (segments_.size() > runs.size()) {
    QLineSeries* spare = segments_.back();
    segments_.pop_back();
    chart()->removeSeries(spare);
    delete spare;
  }
  while (segments_.size() < runs.size()) AddSegment();
  for (std::size_t k = 0; k < runs.size(); ++k) segments_[k]->replace(runs[k]);
  shownRows_ = model_.RowCount();
  ShowMarkersWhereTheyFit();
  RenewHint();
  PlaceFrameMark();
}

QList<QLineSeries*> ChannelChart::Segments() const {
  QList<QLineSeries*> used;
  for (QLineSeries* segment : segments_) {
    if (segment->count() > 0) used.append(segment);
  }
  return used;
}

void ChannelChart::Refresh() {
  ReplacePoints();
  ResetZoom();
  readout_->setText(QString());
}

// The wheel narrows the rows in view, a dragged box both axes; either stays as the
// operator left it, while a view of the whole series takes in the new rows.
void ChannelChart::RefreshKeepingZoom() {
  const double shownRows = std::max(static_cast<double>(shownRows_), 1.0);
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

// The value axis is titled with the channel's unit; a channel without one has no title.
void ChannelChart::SetSubject(int channel, const QString& channelName, const QString& unit) {
  channel_ = channel;
  channelName_ = channelName;
  unit_ = unit;
  axisY_->setTitleText(unit);
  RenewHint();
}

QString ChannelChart::KindName() const {
  if (channel_ < 0) return {};
  return FixedChannels()[static_cast<std::size_t>(channel_)].Kind == FrameKind::Syst ? QStringLiteral("SYST")
                                                                                     : QStringLiteral("MEMS");
}

// The rows whose points lie within the shown range of rows; first > last when none does.
std::pair<int, int> ChannelChart::RowsInView() const {
  const int first = std::max(1, static_cast<int>(std::ceil(axisX_->min() - 1e-9)));
  const int last = std::min(model_.RowCount(), static_cast<int>(std::floor(axisX_->max() + 1e-9)));
  return {first, last};
}

// The hint describes the series as drawn and the rows in view, so every redraw and
// every zoom renews it: "SYST frames 1 to 30", "SYST frames 8 to 15 of 30".
void ChannelChart::RenewHint() {
  const QString how = QStringLiteral("wheel or drag: zoom, double-click: whole series, right-click: save");
  QString what;
  if (channel_ >= 0) {
    const int rows = model_.RowCount();
    const auto [first, last] = RowsInView();
    if (rows == 0) {
      what = QStringLiteral("no %1 frames").arg(KindName());
    } else if (first > last) {
      what = QStringLiteral("%1 frames: none in view of %2").arg(KindName()).arg(rows);
    } else {
      what = QStringLiteral("%1 frames %2 to %3").arg(KindName()).arg(first).arg(last);
      if (first > 1 || last < rows) what += QStringLiteral(" of %1").arg(rows);
      const auto begin = model_.Values().begin();
      const auto missing = std::count_if(begin + (first - 1), begin + last,
                                         [](double value) { return !ChartModel::HasValue(value); });
      if (missing > 0) what += QStringLiteral(", %1 without a value").arg(missing);
    }
  }
  hint_->setText(what.isEmpty() ? how : what + QStringLiteral("  |  ") + how);
  PlaceHint();
}

void ChannelChart::MarkFrame(int row) {
  markedRow_ = row;
  PlaceFrameMark();
}

// The mark follows its row through zooms and redraws; a row out of view, or one the series
// does not have, is not marked.
void ChannelChart::PlaceFrameMark() {
  if (!frameLine_) return;
  const QRectF area = chart()->plotArea();
  const bool inView = markedRow_ >= 1 && markedRow_ <= model_.RowCount() && markedRow_ >= axisX_->min() &&
                      markedRow_ <= axisX_->max() && area.isValid();
  frameLine_->setVisible(inView);
  frameRing_->setVisible(false);
  if (!inView) return;
  const double row = markedRow_;
  const double x = chart()->mapToPosition(QPointF(row, axisY_->min()), series_).x();
  frameLine_->setLine(x, area.top(), x, area.bottom());
  const double value = model_.Values()[static_cast<std::size_t>(markedRow_ - 1)];
  if (!ChartModel::HasValue(value)) return;
  const QPointF point = chart()->mapToPosition(QPointF(row, ToAxis(value, valueAxis_.Exponent)), series_);
  if (!area.adjusted(-1, -1, 1, 1).contains(point)) return;
  const double radius = MarkerSize / 2.0 + 3.0;
  frameRing_->setRect(point.x() - radius, point.y() - radius, 2 * radius, 2 * radius);
  frameRing_->setVisible(true);
}

int ChannelChart::MarkedFrame() const {
  return frameLine_->isVisible() ? markedRow_ : 0;
}

QPointF ChannelChart::FrameMarkCentre() const {
  if (frameRing_->isVisible()) return frameRing_->rect().center();
  if (frameLine_->isVisible()) return frameLine_->line().center();
  return {};
}

// The point nearest to viewPosition within a few pixels: "SYST frame 13: 7.81 V", as its
// box writes the value; empty where no point is that near.
QString ChannelChart::PointTipAt(QPointF viewPosition) const {
  if (model_.RowCount() == 0 || !chart()) return {};
  const QPointF at = chart()->mapFromScene(mapToScene(viewPosition.toPoint()));
  if (!chart()->plotArea().adjusted(-PointReach, -PointReach, PointReach, PointReach).contains(at)) return {};
  const double low = chart()->mapToValue(at - QPointF(PointReach, 0), series_).x();
  const double high = chart()->mapToValue(at + QPointF(PointReach, 0), series_).x();
  const std::vector<double>& values = model_.Values();
  const long first = std::max(1L, static_cast<long>(std::ceil(low)));
  const long last = std::min(static_cast<long>(values.size()), static_cast<long>(std::floor(high)));
  long nearest = 0;
  double nearestDistance = PointReach;
  for (long row = first; row <= last; ++row) {
    const double value = values[static_cast<std::size_t>(row - 1)];
    if (!ChartModel::HasValue(value)) continue;
    const QPointF point = chart()->mapToPosition(
        QPointF(static_cast<double>(row), ToAxis(value, valueAxis_.Exponent)), series_);
    const double distance = std::hypot(point.x() - at.x(), point.y() - at.y());
    if (distance <= nearestDistance) {
      nearestDistance = distance;
      nearest = row;
    }
  }
  if (nearest == 0) return {};
  const double value = values[static_cast<std::size_t>(nearest - 1)];
  const NumberStyle style{decimalSeparator_};
  QString text = QString::fromStdString(ChannelValueText(channel_, value, style));
  if (!unit_.isEmpty()) text += QLatin1Char(' ') + unit_;
  return QStringLiteral("%1 frame %2: %3").arg(KindName()).arg(nearest).arg(text);
}

// A point under the mouse tells its frame and value; elsewhere the chart's own tooltip shows.
bool ChannelChart::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    if (const QString tip = PointTipAt(help->pos()); !tip.isEmpty()) {
      QToolTip::showText(help->globalPos(), tip, viewport());
      event->accept();
      return true;
    }
  }
  return QChartView::viewportEvent(event);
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
  // Nothing to show: no range an earlier series left behind either.
  const ValueAxis axis = model_.ValueRange() ? valueAxis_ : ValueTicks(0.0, 1.0, 0);
  ApplyValueTicks(axis);
  axisY_->setRange(axis.Bottom, axis.Top);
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
  for (QLineSeries* segment : segments_) {
    // A run of one row has no line: without its marker it would not show at all.
    const bool visible = fit || segment->count() == 1;
    if (segment->pointsVisible() != visible) segment->setPointsVisible(visible);
  }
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
  if (!ChartModel::HasValue(y)) return QStringLiteral("#%1: no value").arg(row);
  const NumberStyle style{decimalSeparator_};
  QString text =
      QString::fromStdString(channel_ >= 0 ? ChannelValueText(channel_, y, style) : FormatGeneral(y, style));
  if (!unit_.isEmpty()) text += QLatin1Char(' ') + unit_;
  return QStringLiteral("#%1: %2").arg(row).arg(text);
}

QString ChannelChart::ReadoutText() const {
  return readout_->text();
}

QRectF ChannelChart::ReadoutRect() const {
  return readout_->mapRectToParent(readout_->boundingRect());
}

// Markers whose centre lies in area, grown by a marker: compared in values, so only
// the rows across the area are looked at.
int ChannelChart::PointsUnder(const QRectF& area) const {
  const double reach = MarkerSize / 2.0 + 1.0;
  const QRectF grown = area.adjusted(-reach, -reach, reach, reach);
  const QPointF low = chart()->mapToValue(grown.bottomLeft(), series_);
  const QPointF high = chart()->mapToValue(grown.topRight(), series_);
  const std::vector<double>& values = model_.Values();
  const long first = std::max(1L, static_cast<long>(std::ceil(low.x())));
  const long last = std::min(static_cast<long>(values.size()), static_cast<long>(std::floor(high.x())));
  int under = 0;
  for (long row = first; row <= last; ++row) {
    const double y = ToAxis(values[static_cast<std::size_t>(row - 1)], valueAxis_.Exponent);
    if (ChartModel::HasValue(y) && y >= low.y() && y <= high.y()) ++under;
  }
  return under;
}

// The read-out stands in a corner inside the plot, clear of the axis labels outside it:
// the first corner that covers no point, trying first the one away from the row read.
void ChannelChart::PlaceReadout(QPointF viewPosition) {
  readout_->setText(ReadoutAt(viewPosition));
  if (readout_->text().isEmpty()) return;
  const QRectF area = chart()->plotArea();
  const QPointF chartPoint = chart()->mapFromScene(mapToScene(viewPosition.toPoint()));
  const QSizeF size = readout_->boundingRect().size();
  constexpr double Inset = 3.0;
  const double left = area.left() + Inset;
  const double right = area.right() - size.width() - Inset;
  const double top = area.top() + Inset;
  const double bottom = area.bottom() - size.height() - Inset;
  // Away from the mouse first: the row read, with or without a value, lies under it.
  const double awayX = chartPoint.x() > area.center().x() ? left : right;
  const double awayY = chartPoint.y() < area.center().y() ? bottom : top;
  const double otherX = awayX == left ? right : left;
  const double otherY = awayY == top ? bottom : top;
  const QPointF corners[] = {{awayX, awayY}, {otherX, awayY}, {awayX, otherY}, {otherX, otherY}};
  QPointF best = corners[0];
  int fewest = std::numeric_limits<int>::max();
  for (const QPointF& corner : corners) {
    const int under = PointsUnder(QRectF(corner, size));
    if (under < fewest) {
      fewest = under;
      best = corner;
    }
    if (under == 0) break;
  }
  readout_->setPos(best);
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

void ChannelChart::SaveThroughDialog(PictureFormat kind) {
  if (!hooks_.ChooseFile) return;
  const bool png = kind == PictureFormat::Png;
  const QString name = (channelName_.trimmed().isEmpty() ? QStringLiteral("chart") : channelName_.trimmed()) +
                       (png ? QStringLiteral(".png") : QStringLiteral(".svg"));
  const QString path = hooks_.ChooseFile(
      name, png ? QStringLiteral("PNG image (*.png)") : QStringLiteral("SVG drawing (*.svg)"));
  if (path.isEmpty()) return;
  if (!SaveImage(path, kind) && hooks_.ShowError)
    hooks_.ShowError(QStringLiteral("Cannot save the chart"),
                     QStringLiteral("%1 cannot be written.").arg(path));
}

bool ChannelChart::SaveImage(const QString& path, PictureFormat kind) {
  // The picture is of the series, not of the mouse's read-out or the hint on using the view.
  const QString readout = readout_->text();
  readout_->setText(QString());
  hint_->setVisible(false);
  const bool lineShown = frameLine_->isVisible();
  const bool ringShown = frameRing_->isVisible();
  frameLine_->setVisible(false);
  frameRing_->setVisible(false);
  const QRectF target(QPointF(0, 0), QSizeF(viewport()->size()));
  const auto draw = [this, kind, &target](QPainter& painter) {
    // Pixels are smoothed as the view smooths them; a drawing has none.
    if (kind == PictureFormat::Png) painter.setRenderHint(QPainter::Antialiasing);
    render(&painter, target, viewport()->rect());
  };
  const bool saved = SavePicture(path, kind, viewport()->size(), channelName_.trimmed(), draw);
  hint_->setVisible(true);
  frameLine_->setVisible(lineShown);
  frameRing_->setVisible(ringShown);
  readout_->setText(readout);
  return saved;
}

namespace {

// Fills the model with the channel over all frames of its kind; a kind without
// frames charts nothing, since an older series would read as this load's.
void FillChartModel(const LoadState& state, ChartModel& model, int channel, const NumberStyle& style) {
  const ChannelInfo& info = state.Channels[static_cast<std::size_t>(channel)];
  const int rows = state.Count(info.Kind);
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
  const RecordTable& table = state.Records(info.Kind);
  const auto valueIndex = static_cast<std::size_t>(info.ValueIndex);
  for (int i = 1; i <= rows; ++i) {
    model.SetRow(i);
    model.SetColumn(1);
    // A value the frame did not carry is an empty text: a row without a value.
    const TelemetryRecord& record = table(i);
    model.SetData(record.Has(valueIndex) ? std::string_view(FormatGeneral(record.Value[valueIndex], style))
                                         : std::string_view());
    model.SetRowLabel(QString::number(i));
  }
}

}  // namespace

void DrawChannelChart(const LoadState& state, ChannelChart& chart, QGroupBox& chartBox, int channel,
                      const NumberStyle& style) {
  const QString name = QString::fromStdString(state.Channels[static_cast<std::size_t>(channel)].Name);
  chartBox.setTitle(name);
  FillChartModel(state, chart.Model(), channel, style);
  chart.SetSubject(channel, name,
                   QString::fromStdString(state.Channels[static_cast<std::size_t>(channel)].Unit));
  chart.Refresh();
}

void ExtendChannelChart(const LoadState& state, ChannelChart& chart, int channel, const NumberStyle& style) {
  FillChartModel(state, chart.Model(), channel, style);
  chart.RefreshKeepingZoom();
}

}  // namespace teska::ui
