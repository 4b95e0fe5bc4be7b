// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mission/trend_plot.h"

#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "present/frame_view.h"
#include "present/trend/scatter.h"
#include "ui/picture/picture_file.h"

namespace teska::ui::mission {
namespace {

constexpr double WheelFactor = 1.25;
constexpr int LeftMargin = 70;
constexpr int RightAxisMargin = 70;
constexpr int RightMargin = 14;
constexpr int BottomMargin = 36;
constexpr int LegendGap = 14;
constexpr int PixelsPerTimeLabel = 120;
constexpr int ReadoutReach = 8;  // pixels from the mouse within which a frame is read out
constexpr int ShortestBox = 4;   // a dragged box narrower than this is a click
// Far beyond the widget, for points whose drawn place lies off the plot.
constexpr double Farthest = 1e5;

const QColor GridGrey(225, 225, 225);
const QColor AxisGrey(90, 90, 90);

double Clamped(double pixel) {
  return std::isnan(pixel) ? 0.0 : std::clamp(pixel, -Farthest, Farthest);
}

// A value's place on an axis, in pixels from the top.
double YOf(const QRect& area, const ValueAxis& axis, double value) {
  const double drawn = ToAxis(value, axis.Exponent);
  return Clamped(area.bottom() - (drawn - axis.Bottom) / (axis.Top - axis.Bottom) * area.height());
}

// A tick label: the axis's printf form, with the operator's decimal separator.
QString TickLabel(const ValueAxis& axis, double drawn, const NumberStyle& style) {
  char text[64];
  std::snprintf(text, sizeof text, axis.LabelFormat.c_str(), drawn);
  QString label = QString::fromLatin1(text);
  label.replace(QLatin1Char('.'), QString::fromStdString(style.DecimalSeparator));
  return label;
}

QString UnitTitle(const QString& unit) {
  return unit.isEmpty() ? QStringLiteral("no unit") : unit;
}

}  // namespace

TrendPlot::TrendPlot(NumberStyle style, QWidget* parent) : QWidget(parent), style_(std::move(style)) {
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(320, 200);
  setAttribute(Qt::WA_OpaquePaintEvent);
  menu_ = new QMenu(this);
}

void TrendPlot::Forget() {
  columns_.clear();
  columnsWidth_ = 0;
}

void TrendPlot::SetEmptyText(const QString& text) {
  emptyText_ = text;
  update();
}

double TrendPlot::NarrowestView() const {
  double spacing = 0.0;
  for (const PlotSeries& s : series_) {
    if (s.Frames && s.Frames->Spacing > 0.0)
      spacing = spacing > 0.0 ? std::min(spacing, s.Frames->Spacing) : s.Frames->Spacing;
  }
  return trend::NarrowestSpan(spacing);
}

void TrendPlot::ShowTrend(std::vector<PlotSeries> series, trend::TimeScale scale, bool keepView) {
  const bool sameScale = scale == scale_ && !scatter_;
  const bool wasWhole = view_ == whole_;
  scatter_.reset();
  series_ = std::move(series);
  scale_ = scale;
  Forget();
  double first = INFINITY;
  double last = -INFINITY;
  for (const PlotSeries& s : series_) {
    if (!s.Frames || s.Frames->X.empty()) continue;
    first = std::min(first, s.Frames->X.front());
    last = std::max(last, s.Frames->X.back());
  }
  whole_ = trend::WholeSpan(first, last, NarrowestView());
  if (keepView && sameScale && !wasWhole) {
    view_ = trend::KeepWithin(view_, whole_);
  } else {
    view_ = whole_;
    if (!keepView) fixed_ = {};
  }
  update();
  emit ViewChanged();
}

void TrendPlot::ShowScatter(PlotSeries x, PlotSeries y, bool keepView) {
  Scatter s;
  const std::size_t count = std::min(x.Values.size(), y.Values.size());
  const ValueAxis axisX = ChooseValueAxis(x.Values);
  const ValueAxis axisY = ChooseValueAxis(y.Values);
  s.DrawnX.reserve(count);
  s.DrawnY.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    s.DrawnX.push_back(ToAxis(x.Values[i], axisX.Exponent));
    s.DrawnY.push_back(ToAxis(y.Values[i], axisY.Exponent));
  }
  s.WholeX = axisX;
  s.WholeY = axisY;
  const bool same = scatter_ && scatter_->X.Channel == x.Channel && scatter_->Y.Channel == y.Channel &&
                    scatter_->WholeX.Exponent == axisX.Exponent &&
                    scatter_->WholeY.Exponent == axisY.Exponent;
  s.ViewX = keepView && same ? scatter_->ViewX : trend::Span{axisX.Bottom, axisX.Top};
  s.ViewY = keepView && same ? scatter_->ViewY : trend::Span{axisY.Bottom, axisY.Top};
  s.X = std::move(x);
  s.Y = std::move(y);
  series_.clear();
  Forget();
  scatter_ = std::move(s);
  update();
  emit ViewChanged();
}

QRect TrendPlot::PlotArea() const {
  const bool twoAxes = !scatter_ && AxisUnits().size() > 1;
  const QFontMetrics metrics(font());
  const int legend = LegendGap + metrics.height() + 4;
  return QRect(LeftMargin, legend, width() - LeftMargin - (twoAxes ? RightAxisMargin : RightMargin),
               height() - legend - BottomMargin);
}

double TrendPlot::XOf(double time) const {
  const QRect area = PlotArea();
  const double half = view_.Right / 2 - view_.Left / 2;
  return Clamped(area.left() + (time / 2 - view_.Left / 2) / half * area.width());
}

double TrendPlot::TimeAt(double x) const {
  const QRect area = PlotArea();
  const double share = (x - area.left()) / std::max(area.width(), 1);
  return view_.Left + share * (view_.Right - view_.Left);
}

QStringList TrendPlot::AxisUnits() const {
  QStringList units;
  for (const PlotSeries& s : series_) {
    if (!units.contains(s.Unit)) units.append(s.Unit);
  }
  return units;
}

int TrendPlot::SideOf(const PlotSeries& series) const {
  const QStringList units = AxisUnits();
  return units.isEmpty() || units.front() == series.Unit ? 0 : 1;
}

void TrendPlot::SetView(trend::Span view) {
  view_ = trend::KeepWithin(view, whole_);
  update();
  emit ViewChanged();
}

void TrendPlot::ZoomAt(double time, double factor) {
  if (scatter_ || series_.empty()) return;
  SetView(trend::ZoomAbout(view_, whole_, time, factor, NarrowestView()));
}

void TrendPlot::PanBy(double seconds) {
  if (scatter_ || series_.empty()) return;
  SetView(trend::Pan(view_, whole_, seconds));
}

void TrendPlot::ShowWhole() {
  fixed_ = {};
  if (scatter_) {
    scatter_->ViewX = {scatter_->WholeX.Bottom, scatter_->WholeX.Top};
    scatter_->ViewY = {scatter_->WholeY.Bottom, scatter_->WholeY.Top};
    update();
    emit ViewChanged();
    return;
  }
  SetView(whole_);
}

const std::vector<trend::Column>& TrendPlot::ColumnsOf(std::size_t series, const QRect& area) const {
  if (columns_.size() != series_.size() || !(columnsView_ == view_) || columnsWidth_ != area.width()) {
    columns_.assign(series_.size(), {});
    for (std::size_t i = 0; i < series_.size(); ++i) {
      const PlotSeries& s = series_[i];
      if (!s.Frames) continue;
      columns_[i] =
          trend::Decimate(s.Frames->X, s.Values, view_.Left, view_.Right, area.width(), s.Frames->Gap);
    }
    columnsView_ = view_;
    columnsWidth_ = area.width();
  }
  return columns_[series];
}

// A value axis of the units on one side: fixed by a dragged box, or following the values in view.
ValueAxis TrendPlot::AxisFor(int side, const QRect& area) const {
  const auto& fixed = fixed_[static_cast<std::size_t>(side)];
  if (fixed) return ValueTicks(fixed->Range.Left, fixed->Range.Right, fixed->Exponent);
  double low = INFINITY;
  double high = -INFINITY;
  for (std::size_t i = 0; i < series_.size(); ++i) {
    if (SideOf(series_[i]) != side) continue;
    for (const trend::Column& c : ColumnsOf(i, area)) {
      if (c.Index < 0 || c.Index >= area.width()) continue;
      low = std::min(low, c.Min);
      high = std::max(high, c.Max);
    }
  }
  if (!(low <= high)) return ValueTicks(0.0, 1.0, 0);
  const double ends[] = {low, high};
  return ChooseValueAxis(ends);
}

std::vector<ValueAxis> TrendPlot::ValueAxes() const {
  std::vector<ValueAxis> axes;
  const QRect area = PlotArea();
  for (int side = 0; side < static_cast<int>(std::min<qsizetype>(AxisUnits().size(), 2)); ++side)
    axes.push_back(AxisFor(side, area));
  return axes;
}

std::vector<trend::TimeTick> TrendPlot::TimeTicks() const {
  const QRect area = PlotArea();
  return trend::TimeTicks(view_.Left, view_.Right, std::max(2, area.width() / PixelsPerTimeLabel), scale_);
}

std::pair<ValueAxis, ValueAxis> TrendPlot::ScatterAxes() const {
  if (!scatter_) return {ValueTicks(0.0, 1.0, 0), ValueTicks(0.0, 1.0, 0)};
  return {ValueTicks(scatter_->ViewX.Left, scatter_->ViewX.Right, scatter_->WholeX.Exponent),
          ValueTicks(scatter_->ViewY.Left, scatter_->ViewY.Right, scatter_->WholeY.Exponent)};
}

std::size_t TrendPlot::ScatterPixels() const {
  if (!scatter_) return 0;
  const QRect area = PlotArea();
  return trend::OccupiedPixels(scatter_->DrawnX, scatter_->DrawnY, scatter_->ViewX, scatter_->ViewY,
                               area.width(), area.height())
      .size();
}

void TrendPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Paint(painter, false);
}

void TrendPlot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  Forget();
}

void TrendPlot::Paint(QPainter& painter, bool forPicture) {
  painter.fillRect(rect(), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect area = PlotArea();
  if (area.width() < 8 || area.height() < 8) return;
  if (scatter_) {
    PaintScatter(painter, area);
  } else if (series_.empty()) {
    painter.setPen(AxisGrey);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
    return;
  } else {
    PaintTrend(painter, area);
  }
  PaintLegend(painter, area);
  if (!forPicture) PaintReadout(painter, area);
  if (boxFrom_ && mouse_ && !forPicture) {
    painter.setPen(QPen(AxisGrey, 1, Qt::DashLine));
    painter.setBrush(QColor(20, 80, 170, 30));
    painter.drawRect(QRect(*boxFrom_, *mouse_).normalized());
  }
}

void TrendPlot::PaintTrend(QPainter& painter, const QRect& area) {
  const QStringList units = AxisUnits();
  std::vector<ValueAxis> axes;
  for (int side = 0; side < std::min<int>(static_cast<int>(units.size()), 2); ++side)
    axes.push_back(AxisFor(side, area));
  PaintTimeAxis(painter, area);
  for (std::size_t side = 0; side < axes.size(); ++side)
    PaintValueAxis(painter, area, axes[side], side == 1, UnitTitle(units[static_cast<qsizetype>(side)]));
  painter.save();
  painter.setClipRect(area.adjusted(0, -2, 1, 2));
  for (std::size_t i = 0; i < series_.size(); ++i) {
    const int side = SideOf(series_[i]);
    PaintSeries(painter, area, series_[i], ColumnsOf(i, area), axes[static_cast<std::size_t>(side)]);
  }
  painter.restore();
  painter.setPen(AxisGrey);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(area);
}

// Each column a bar from its lowest to its highest value; a line from a column's last
// value to the next column's first where they join; a dot where a column joins neither.
void TrendPlot::PaintSeries(QPainter& painter, const QRect& area, const PlotSeries& series,
                            const std::vector<trend::Column>& columns, const ValueAxis& axis) {
  std::vector<QLineF> lines;
  std::vector<QPointF> dots;
  lines.reserve(columns.size() * 2);
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const trend::Column& c = columns[k];
    const double x = XOf(c.FirstAt);
    if (c.Min < c.Max) lines.emplace_back(x, YOf(area, axis, c.Min), x, YOf(area, axis, c.Max));
    if (c.JoinsPrevious && k > 0) {
      const trend::Column& before = columns[k - 1];
      lines.emplace_back(XOf(before.LastAt), YOf(area, axis, before.Last), x, YOf(area, axis, c.First));
    }
    const bool joinsNext = k + 1 < columns.size() && columns[k + 1].JoinsPrevious;
    if (!c.JoinsPrevious && !joinsNext && c.Index >= 0 && c.Index < area.width())
      dots.emplace_back(x, YOf(area, axis, c.First));
  }
  painter.setPen(QPen(series.Colour, 1.5));
  painter.drawLines(lines.data(), static_cast<int>(lines.size()));
  painter.setPen(Qt::NoPen);
  painter.setBrush(series.Colour);
  for (const QPointF& dot : dots) painter.drawEllipse(dot, 2.5, 2.5);
  painter.setBrush(Qt::NoBrush);
}

void TrendPlot::PaintTimeAxis(QPainter& painter, const QRect& area) {
  const QFontMetrics metrics(font());
  for (const trend::TimeTick& tick : TimeTicks()) {
    const double x = XOf(tick.At);
    painter.setPen(GridGrey);
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    painter.setPen(AxisGrey);
    painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 4));
    const QString label = QString::fromStdString(tick.Label);
    const int w = metrics.horizontalAdvance(label);
    painter.drawText(QPointF(x - w / 2.0, area.bottom() + 6 + metrics.ascent()), label);
  }
  const QString title = scale_ == trend::TimeScale::Mission ? QStringLiteral("mission time (days, hours)")
                                                            : QStringLiteral("UTC (earliest reception)");
  painter.drawText(QRect(area.left(), height() - metrics.height() - 2, area.width(), metrics.height()),
                   Qt::AlignRight | Qt::AlignVCenter, title);
}

void TrendPlot::PaintValueAxis(QPainter& painter, const QRect& area, const ValueAxis& axis, bool right,
                               const QString& title) {
  const QFontMetrics metrics(font());
  const double first = axis.Anchor + std::ceil((axis.Bottom - axis.Anchor) / axis.Step) * axis.Step;
  for (int k = 0; k <= MostValueTicks + 1; ++k) {
    const double drawn = first + k * axis.Step;
    if (drawn > axis.Top) break;
    const double y =
        Clamped(area.bottom() - (drawn - axis.Bottom) / (axis.Top - axis.Bottom) * area.height());
    if (!right) {
      painter.setPen(GridGrey);
      painter.drawLine(QPointF(area.left(), y), QPointF(area.right(), y));
    }
    painter.setPen(AxisGrey);
    const QString label = TickLabel(axis, drawn, style_);
    const int w = metrics.horizontalAdvance(label);
    const double x = right ? area.right() + 6 : area.left() - 6 - w;
    painter.drawText(QPointF(x, y + metrics.ascent() / 2.0 - 1), label);
  }
  painter.save();
  painter.setPen(AxisGrey);
  // Turned a quarter either way, the title reaches its ascent towards the widget's edge.
  const double inset = 4 + metrics.ascent();
  const QPointF corner = QPointF(right ? width() - inset : inset, area.center().y());
  painter.translate(corner);
  painter.rotate(right ? 90 : -90);
  painter.drawText(QRectF(-area.height() / 2.0, -metrics.ascent(), area.height(), metrics.height()),
                   Qt::AlignCenter, title);
  painter.restore();
}

void TrendPlot::PaintLegend(QPainter& painter, const QRect& area) {
  const QFontMetrics metrics(font());
  double x = area.left();
  const double y = LegendGap / 2.0 + metrics.ascent();
  auto entry = [&](const QColor& colour, const QString& text) {
    painter.setPen(QPen(colour, 3));
    painter.drawLine(QPointF(x, y - metrics.ascent() / 3.0), QPointF(x + 16, y - metrics.ascent() / 3.0));
    painter.setPen(Qt::black);
    const QString shown =
        metrics.elidedText(text, Qt::ElideRight, std::max(40, width() - static_cast<int>(x) - 24));
    painter.drawText(QPointF(x + 20, y), shown);
    x += 20 + metrics.horizontalAdvance(shown) + 16;
  };
  if (scatter_) {
    entry(scatter_->Y.Colour, QStringLiteral("%1 (%2) against %3 (%4)")
                                  .arg(scatter_->Y.Name, UnitTitle(scatter_->Y.Unit), scatter_->X.Name,
                                       UnitTitle(scatter_->X.Unit)));
    return;
  }
  const QStringList units = AxisUnits();
  for (const PlotSeries& s : series_) {
    QString text = QStringLiteral("%1 (%2)").arg(s.Name, UnitTitle(s.Unit));
    if (units.size() > 1) text += SideOf(s) == 0 ? QStringLiteral(", left") : QStringLiteral(", right");
    entry(s.Colour, text);
  }
}

void TrendPlot::PaintScatter(QPainter& painter, const QRect& area) {
  const auto [axisX, axisY] = ScatterAxes();
  const QFontMetrics metrics(font());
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
    const QString label = TickLabel(axisX, drawn, style_);
    painter.drawText(
        QPointF(x - metrics.horizontalAdvance(label) / 2.0, area.bottom() + 6 + metrics.ascent()), label);
  }
  painter.drawText(QRect(area.left(), height() - metrics.height() - 2, area.width(), metrics.height()),
                   Qt::AlignRight | Qt::AlignVCenter,
                   QStringLiteral("%1 (%2)").arg(scatter_->X.Name, UnitTitle(scatter_->X.Unit)));
  PaintValueAxis(painter, area, axisY, false,
                 QStringLiteral("%1 (%2)").arg(scatter_->Y.Name, UnitTitle(scatter_->Y.Unit)));
  // Every pixel a point falls on, as a dot two pixels wide.
  const std::vector<std::uint32_t> pixels = trend::OccupiedPixels(
      scatter_->DrawnX, scatter_->DrawnY, scatter_->ViewX, scatter_->ViewY, area.width(), area.height());
  QImage dots(area.size(), QImage::Format_ARGB32_Premultiplied);
  dots.fill(Qt::transparent);
  const QRgb colour = scatter_->Y.Colour.rgba();
  const auto w = static_cast<std::uint32_t>(area.width());
  const auto h = static_cast<std::uint32_t>(area.height());
  for (const std::uint32_t p : pixels) {
    const std::uint32_t column = p % w;
    const std::uint32_t row = p / w;
    for (std::uint32_t dy = 0; dy < 2 && row + dy < h; ++dy) {
      auto* line = reinterpret_cast<QRgb*>(dots.scanLine(static_cast<int>(row + dy)));
      for (std::uint32_t dx = 0; dx < 2 && column + dx < w; ++dx) line[column + dx] = colour;
    }
  }
  painter.drawImage(area.topLeft(), dots);
  painter.setPen(AxisGrey);
  painter.drawRect(area);
}

std::optional<std::size_t> TrendPlot::NearestPoint(const PlotSeries& series, double time) const {
  if (!series.Frames || series.Frames->X.empty()) return std::nullopt;
  const std::span<const double> x = series.Frames->X;
  const auto at = std::lower_bound(x.begin(), x.end(), time);
  std::size_t best = static_cast<std::size_t>(at - x.begin());
  if (best == x.size() || (best > 0 && time - x[best - 1] < x[best] - time)) --best;
  const double reach = ReadoutReach * (view_.Right - view_.Left) / std::max(PlotArea().width(), 1);
  if (std::fabs(x[best] - time) > reach) return std::nullopt;
  return best;
}

QString TrendPlot::ValueText(const PlotSeries& series, double value) const {
  QString text = QString::fromStdString(ChannelValueText(series.Channel, value, style_));
  if (!series.Unit.isEmpty()) text += QLatin1Char(' ') + series.Unit;
  return text;
}

QStringList TrendPlot::ReadoutAt(QPoint position) const {
  const QRect area = PlotArea();
  if (!area.contains(position)) return {};
  if (scatter_) {
    const auto [axisX, axisY] = ScatterAxes();
    const double drawnX =
        axisX.Bottom + (position.x() - area.left()) * (axisX.Top - axisX.Bottom) / area.width();
    const double drawnY =
        axisY.Bottom + (area.bottom() - position.y()) * (axisY.Top - axisY.Bottom) / area.height();
    return {QStringLiteral("%1: %2").arg(scatter_->X.Name,
                                         ValueText(scatter_->X, ToAxis(drawnX, -axisX.Exponent))),
            QStringLiteral("%1: %2").arg(scatter_->Y.Name,
                                         ValueText(scatter_->Y, ToAxis(drawnY, -axisY.Exponent)))};
  }
  if (series_.empty()) return {};
  const double time = TimeAt(position.x());
  QStringList lines{QString::fromStdString(trend::TimeText(time, scale_, style_))};
  for (const PlotSeries& s : series_) {
    const auto point = NearestPoint(s, time);
    QString value = QStringLiteral("no frame here");
    if (point) {
      const double v = s.Values[*point];
      value = std::isnan(v) ? QStringLiteral("no value") : ValueText(s, v);
    }
    lines.append(QStringLiteral("%1: %2").arg(s.Name, value));
  }
  return lines;
}

// The read-out in the plot's top corner away from the mouse, over a pale box.
void TrendPlot::PaintReadout(QPainter& painter, const QRect& area) {
  if (!mouse_ || boxFrom_) return;
  const QStringList lines = ReadoutAt(*mouse_);
  if (lines.isEmpty()) return;
  const QFontMetrics metrics(font());
  if (!scatter_) {
    painter.setPen(QPen(AxisGrey, 1, Qt::DotLine));
    painter.drawLine(QPointF(mouse_->x(), area.top()), QPointF(mouse_->x(), area.bottom()));
  }
  int w = 0;
  for (const QString& line : lines) w = std::max(w, metrics.horizontalAdvance(line));
  const QSize size(w + 12, metrics.height() * static_cast<int>(lines.size()) + 8);
  const int left = mouse_->x() > area.center().x() ? area.left() + 4 : area.right() - size.width() - 4;
  const QRect box(QPoint(left, area.top() + 4), size);
  painter.setPen(QColor(180, 180, 180));
  painter.setBrush(QColor(255, 255, 255, 225));
  painter.drawRect(box);
  painter.setBrush(Qt::NoBrush);
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const bool series = i > 0 && !scatter_;
    painter.setPen(series ? series_[static_cast<std::size_t>(i - 1)].Colour.darker(120) : QColor(40, 40, 40));
    painter.drawText(
        QPointF(box.left() + 6, box.top() + 4 + metrics.ascent() + metrics.height() * static_cast<double>(i)),
        lines[i]);
  }
}

void TrendPlot::wheelEvent(QWheelEvent* event) {
  event->accept();
  const int delta = event->angleDelta().y();
  if (delta == 0) return;
  const double factor = delta > 0 ? WheelFactor : 1 / WheelFactor;
  if (scatter_) {
    ScatterZoomAt(event->position(), factor);
    return;
  }
  const QRect area = PlotArea();
  const double x =
      std::clamp(event->position().x(), static_cast<double>(area.left()), static_cast<double>(area.right()));
  ZoomAt(TimeAt(x), factor);
}

void TrendPlot::ScatterZoomAt(QPointF position, double factor) {
  const QRect area = PlotArea();
  const double shareX = std::clamp((position.x() - area.left()) / std::max(area.width(), 1), 0.0, 1.0);
  const double shareY = std::clamp((area.bottom() - position.y()) / std::max(area.height(), 1), 0.0, 1.0);
  auto zoom = [factor](trend::Span& view, const ValueAxis& whole, double share) {
    const trend::Span all{whole.Bottom, whole.Top};
    const double anchor = view.Left + share * (view.Right - view.Left);
    // Values may lie closer than seconds do: the narrowest view is a millionth of the whole.
    view = trend::ZoomAbout(view, all, anchor, factor, (all.Right - all.Left) * 1e-6);
  };
  zoom(scatter_->ViewX, scatter_->WholeX, shareX);
  zoom(scatter_->ViewY, scatter_->WholeY, shareY);
  update();
  emit ViewChanged();
}

void TrendPlot::ScatterPan(QPointF pixels) {
  const QRect area = PlotArea();
  const double byX = -pixels.x() * (scatter_->ViewX.Right - scatter_->ViewX.Left) / std::max(area.width(), 1);
  const double byY = pixels.y() * (scatter_->ViewY.Right - scatter_->ViewY.Left) / std::max(area.height(), 1);
  scatter_->ViewX = trend::Pan(scatter_->ViewX, {scatter_->WholeX.Bottom, scatter_->WholeX.Top}, byX);
  scatter_->ViewY = trend::Pan(scatter_->ViewY, {scatter_->WholeY.Bottom, scatter_->WholeY.Top}, byY);
  update();
  emit ViewChanged();
}

// The left button drags a box to zoom to; the middle button, or the left with Shift, pans.
void TrendPlot::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (!PlotArea().contains(at)) return;
  const bool pan = event->button() == Qt::MiddleButton ||
                   (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
  if (pan) {
    panFrom_ = at;
  } else if (event->button() == Qt::LeftButton) {
    boxFrom_ = at;
  }
  mouse_ = at;
  event->accept();
}

void TrendPlot::MoveBy(QPointF pixels) {
  if (scatter_) {
    ScatterPan(pixels);
    return;
  }
  PanBy(-pixels.x() * (view_.Right - view_.Left) / std::max(PlotArea().width(), 1));
}

void TrendPlot::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (panFrom_) {
    MoveBy(at - *panFrom_);
    panFrom_ = at;
  }
  mouse_ = at;
  update();
}

void TrendPlot::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (boxFrom_ && event->button() == Qt::LeftButton) {
    const QRect box = QRect(*boxFrom_, at).normalized();
    boxFrom_.reset();
    if (box.width() >= ShortestBox && box.height() >= ShortestBox) ZoomToBox(box);
  }
  if (event->button() == Qt::MiddleButton || event->button() == Qt::LeftButton) panFrom_.reset();
  update();
  event->accept();
}

// A dragged box: its time span, and the value ranges across it on both axes.
void TrendPlot::ZoomToBox(QRect box) {
  const QRect area = PlotArea();
  box = box.intersected(area);
  if (box.isEmpty()) return;
  if (scatter_) {
    const auto [axisX, axisY] = ScatterAxes();
    auto part = [](const ValueAxis& axis, double from, double to) {
      return trend::Span{axis.Bottom + from * (axis.Top - axis.Bottom),
                         axis.Bottom + to * (axis.Top - axis.Bottom)};
    };
    scatter_->ViewX = part(axisX, double(box.left() - area.left()) / area.width(),
                           double(box.right() - area.left()) / area.width());
    scatter_->ViewY = part(axisY, double(area.bottom() - box.bottom()) / area.height(),
                           double(area.bottom() - box.top()) / area.height());
    update();
    emit ViewChanged();
    return;
  }
  const std::vector<ValueAxis> axes = ValueAxes();
  for (std::size_t side = 0; side < axes.size(); ++side) {
    const ValueAxis& axis = axes[side];
    const double span = axis.Top - axis.Bottom;
    fixed_[side] = FixedRange{{axis.Bottom + span * (area.bottom() - box.bottom()) / area.height(),
                               axis.Bottom + span * (area.bottom() - box.top()) / area.height()},
                              axis.Exponent};
  }
  const double from = TimeAt(box.left());
  const double to = TimeAt(box.right());
  SetView(trend::ZoomAbout({from, to}, whole_, from, 1.0, NarrowestView()));
}

void TrendPlot::mouseDoubleClickEvent(QMouseEvent* event) {
  boxFrom_.reset();
  ShowWhole();
  event->accept();
}

// Left and Right pan by a tenth of the view, + and - zoom about its middle, Home shows the whole.
void TrendPlot::keyPressEvent(QKeyEvent* event) {
  const QRect area = PlotArea();
  switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right: {
      const double tenth = area.width() / 10.0;
      MoveBy(QPointF(event->key() == Qt::Key_Left ? tenth : -tenth, 0));
      break;
    }
    case Qt::Key_Plus:
    case Qt::Key_Minus:
    case Qt::Key_Equal: {
      const double factor = event->key() == Qt::Key_Minus ? 1 / WheelFactor : WheelFactor;
      if (scatter_) {
        ScatterZoomAt(area.center(), factor);
      } else {
        ZoomAt(view_.Left / 2 + view_.Right / 2, factor);
      }
      break;
    }
    case Qt::Key_Home:
      ShowWhole();
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void TrendPlot::leaveEvent(QEvent* event) {
  mouse_.reset();
  update();
  QWidget::leaveEvent(event);
}

void TrendPlot::contextMenuEvent(QContextMenuEvent* event) {
  boxFrom_.reset();
  menu_->exec(event->globalPos());
  event->accept();
}

bool TrendPlot::SaveImage(const QString& path, PlotImage kind) {
  const PictureFormat format = kind == PlotImage::Png ? PictureFormat::Png : PictureFormat::Svg;
  const bool saved =
      SavePicture(path, format, size(), QStringLiteral("Mission trend"), [this](QPainter& painter) {
        painter.setFont(font());
        Paint(painter, true);
      });
  update();
  return saved;
}

}  // namespace teska::ui::mission
