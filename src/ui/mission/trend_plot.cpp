// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mission/trend_plot.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "mission/column_readout.h"
#include "ui/mission/boot_marks.h"
#include "ui/picture/picture_file.h"

namespace teska::ui::mission {
namespace {

// Each wheel notch or +/- key zooms by this factor one way and by its inverse, 0.8, the other way.
constexpr double WheelFactor = 1.25;
// The left margin holds the left value axis's labels; RightAxisMargin takes the place of
// RightMargin when a second unit needs a right axis.
constexpr int LeftMargin = 70;
constexpr int RightAxisMargin = 70;
constexpr int RightMargin = 14;
constexpr int BottomMargin = 36;
constexpr int LegendGap = 14;
// TimeTicks asks for at most one labelled tick per 120 pixels of plot width.
constexpr int PixelsPerTimeLabel = 120;
constexpr int ShortestBox = 4;  // a dragged box narrower than this is a click
constexpr int TitleInset = 6;   // around a picture's title

// A series' band of lowest to highest values: its colour, seen through.
QColor BandColour(QColor colour) {
  // An alpha of 80 out of 255, so lines and bands drawn before it show through.
  colour.setAlpha(80);
  return colour;
}

}  // namespace

TrendPlot::TrendPlot(NumberStyle style, QWidget* parent) : QWidget(parent), style_(std::move(style)) {
  // Mouse tracking makes move events arrive with no button held, which the hover read-out needs.
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  setMinimumSize(280, 200);
  // Paint fills the whole widget white first, so Qt need not clear it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  menu_ = new QMenu(this);
}

void TrendPlot::Forget() {
  columns_.clear();
  columnsWidth_ = 0;
  // A width of -1 never equals a real plot width, so the alarm columns are rebuilt on their next
  // use; columns_ emptied fails ColumnsOf's size check the same way.
  alarmsWidth_ = -1;
}

void TrendPlot::SetEmptyText(const QString& text) {
  emptyText_ = text;
  update();
}

double TrendPlot::NarrowestView() const {
  // The smallest positive frame spacing among the series, or 0 when none has one; spacings of 2
  // and 0.5 give 0.5.
  double spacing = 0.0;
  for (const PlotSeries& s : series_) {
    if (s.Frames && s.Frames->Spacing > 0.0)
      spacing = spacing > 0.0 ? std::min(spacing, s.Frames->Spacing) : s.Frames->Spacing;
  }
  return trend::NarrowestSpan(spacing);
}

void TrendPlot::ShowTrend(std::vector<PlotSeries> series, trend::TimeScale scale, bool keepView) {
  // Read before scatter_ is reset: coming from a scatter plot never counts as the same scale.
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
  // A zoomed view is kept, held within the new whole span, only when asked to, on the same scale,
  // and when it was not already the whole; a whole view stays whole, so new data widen it.
  if (keepView && sameScale && !wasWhole) {
    view_ = trend::KeepWithin(view_, whole_);
  } else {
    view_ = whole_;
    // Fixed value ranges from a dragged box survive only when the view is kept.
    if (!keepView) fixed_ = {};
  }
  update();
  emit ViewChanged();
}

std::optional<trend::Span> TrendPlot::ShownSpan() const {
  double first = INFINITY;
  double last = -INFINITY;
  for (const PlotSeries& s : series_) {
    if (!s.Frames || s.Frames->X.empty()) continue;
    first = std::min(first, s.Frames->X.front());
    last = std::max(last, s.Frames->X.back());
  }
  // When no series has frames, first stays infinite and no span is shown.
  if (!(first <= last)) return std::nullopt;
  // The view clipped to the data: data from 10 to 50 with a view from 0 to 30 gives 10 to 30.
  return trend::Span{std::clamp(view_.Left, first, last), std::clamp(view_.Right, first, last)};
}

void TrendPlot::ShowScatter(PlotSeries x, PlotSeries y, bool keepView) {
  // Built from the scatter plot already shown, if any, so that it can keep its view before that
  // plot is replaced.
  ScatterPlot shown(std::move(x), std::move(y), scatter_ ? &*scatter_ : nullptr, keepView);
  series_.clear();
  Forget();
  scatter_ = std::move(shown);
  update();
  emit ViewChanged();
}

void TrendPlot::ScatterMoved() {
  update();
  emit ViewChanged();
}

QRect TrendPlot::PlotArea() const {
  const bool twoAxes = !scatter_ && AxisUnits().size() > 1;
  const QFontMetrics metrics(font());
  // Room above the plot for the legend: the gap, one line of the current font and 4 pixels.
  const int legend = LegendGap + metrics.height() + 4;
  return QRect(LeftMargin, legend, width() - LeftMargin - (twoAxes ? RightAxisMargin : RightMargin),
               height() - legend - BottomMargin);
}

double TrendPlot::XOf(double time) const {
  const QRect area = PlotArea();
  const double half = view_.Right / 2 - view_.Left / 2;
  // Halving each time before subtracting gives the same share as (time - Left) / (Right - Left),
  // but the difference cannot overflow when the view's ends are far apart; for a view of 0 to 100,
  // area left 70 and width 500, time 50 gives 320.
  return Clamped(area.left() + (time / 2 - view_.Left / 2) / half * area.width());
}

double TrendPlot::TimeAt(double x) const {
  const QRect area = PlotArea();
  // A width of at least 1 keeps an empty area from dividing by zero; x is not clamped, so x
  // outside the area gives a time outside the view.
  const double share = (x - area.left()) / std::max(area.width(), 1);
  return view_.Left + share * (view_.Right - view_.Left);
}

QStringList TrendPlot::AxisUnits() const {
  // Distinct units in series order; the first one is the left axis.
  QStringList units;
  for (const PlotSeries& s : series_) {
    if (!units.contains(s.Unit)) units.append(s.Unit);
  }
  return units;
}

int TrendPlot::SideOf(const PlotSeries& series) const {
  const QStringList units = AxisUnits();
  // Only the first unit is on the left: with three units, the second and the third share the right
  // axis.
  return units.isEmpty() || units.front() == series.Unit ? 0 : 1;
}

void TrendPlot::SetView(trend::Span view) {
  // Every change of the time view passes through here, held within the whole span.
  view_ = trend::KeepWithin(view, whole_);
  update();
  emit ViewChanged();
}

void TrendPlot::ZoomAt(double time, double factor) {
  // Scatter plots zoom by their own methods; with no series there is no span to zoom.
  if (scatter_ || series_.empty()) return;
  SetView(trend::ZoomAbout(view_, whole_, time, factor, NarrowestView()));
}

void TrendPlot::PanBy(double seconds) {
  if (scatter_ || series_.empty()) return;
  SetView(trend::Pan(view_, whole_, seconds));
}

void TrendPlot::ShowWhole() {
  // Showing the whole also frees the value axes fixed by a dragged box.
  fixed_ = {};
  if (scatter_) {
    scatter_->ShowWhole();
    ScatterMoved();
    return;
  }
  SetView(whole_);
}

const std::vector<trend::Column>& TrendPlot::ColumnsOf(std::size_t series, const QRect& area) const {
  // The whole cache is rebuilt at once when the number of series, the view or the width changes;
  // series without frames get no columns; series must be a valid index.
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
  // A box-fixed range wins over the values in view.
  if (fixed) return ValueTicks(fixed->Range.Left, fixed->Range.Right, fixed->Exponent);
  double low = INFINITY;
  double high = -INFINITY;
  for (std::size_t i = 0; i < series_.size(); ++i) {
    if (SideOf(series_[i]) != side) continue;
    for (const trend::Column& c : ColumnsOf(i, area)) {
      // Columns outside the plot's pixel columns do not widen the axis.
      if (c.Index < 0 || c.Index >= area.width()) continue;
      low = std::min(low, c.Min);
      high = std::max(high, c.Max);
    }
  }
  // No value in view gives a plain axis from 0 to 1.
  if (!(low <= high)) return ValueTicks(0.0, 1.0, 0);
  const double ends[] = {low, high};
  return ChooseValueAxis(ends);
}

std::vector<ValueAxis> TrendPlot::ValueAxes() const {
  std::vector<ValueAxis> axes;
  const QRect area = PlotArea();
  // At most two axes, however many units there are.
  for (int side = 0; side < static_cast<int>(std::min<qsizetype>(AxisUnits().size(), 2)); ++side)
    axes.push_back(AxisFor(side, area));
  return axes;
}

std::vector<trend::TimeTick> TrendPlot::TimeTicks() const {
  const QRect area = PlotArea();
  // At least two ticks: a width of 500 pixels asks for at most 4.
  const int mostTicks = std::max(2, area.width() / PixelsPerTimeLabel);
  if (const teska::mission::BootLayout* layout = SplitLayout())
    return teska::mission::SegmentTicks(*layout, view_.Left, view_.Right, mostTicks);
  return trend::TimeTicks(view_.Left, view_.Right, mostTicks, scale_);
}

const teska::mission::BootLayout* TrendPlot::SplitLayout() const {
  // Boot segments are only shown on the mission time scale and never for a scatter plot; the first
  // series with a split layout decides.
  if (scatter_ || scale_ != trend::TimeScale::Mission) return nullptr;
  for (const PlotSeries& s : series_) {
    if (s.Frames && s.Frames->Layout && s.Frames->Layout->Split()) return s.Frames->Layout.get();
  }
  return nullptr;
}

QStringList TrendPlot::BootLabels() const {
  QStringList labels;
  if (const teska::mission::BootLayout* layout = SplitLayout()) {
    for (const BootLabel& label : BootLabelsIn(*layout, view_)) labels.append(label.Text);
  }
  return labels;
}

std::vector<double> TrendPlot::ConflictMarks() const {
  std::vector<double> places;
  if (scatter_) return places;
  std::vector<const PlacedFrames*> seen;
  for (const PlotSeries& s : series_) {
    // Series that share one set of placed frames have their conflicts counted once.
    if (!s.Frames || std::find(seen.begin(), seen.end(), s.Frames.get()) != seen.end()) continue;
    seen.push_back(s.Frames.get());
    const std::vector<double> kind = ConflictMarksIn(s.Frames->Conflicts, view_);
    places.insert(places.end(), kind.begin(), kind.end());
  }
  std::sort(places.begin(), places.end());
  // Sorted and without duplicates, so two kinds of frames marking the same place give one mark.
  places.erase(std::unique(places.begin(), places.end()), places.end());
  return places;
}

std::pair<ValueAxis, ValueAxis> TrendPlot::ScatterAxes() const {
  // A plain 0 to 1 pair of axes when no scatter plot is shown.
  if (!scatter_) return {ValueTicks(0.0, 1.0, 0), ValueTicks(0.0, 1.0, 0)};
  return scatter_->Axes();
}

std::size_t TrendPlot::ScatterPixels() const {
  if (!scatter_) return 0;
  return scatter_->Pixels(PlotArea()).size();
}

PlotFrame TrendPlot::FrameOf(const QRect& area, const QFontMetrics& metrics) const {
  return PlotFrame{area, width(), height(), metrics, style_};
}

void TrendPlot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  Paint(painter, false);
}

void TrendPlot::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The column and alarm caches belong to the old width.
  Forget();
}

void TrendPlot::Paint(QPainter& painter, bool forPicture) {
  painter.fillRect(rect(), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRect area = PlotArea();
  // A plot area under 8 pixels each way draws only the white background.
  if (area.width() < 8 || area.height() < 8) return;
  const QFontMetrics metrics(font());
  if (scatter_) {
    scatter_->Paint(painter, FrameOf(area, metrics));
  } else if (series_.empty()) {
    painter.setPen(AxisGrey);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextWordWrap, emptyText_);
    // An empty plot shows its text and no legend.
    return;
  } else {
    PaintTrend(painter, FrameOf(area, metrics));
  }
  PaintLegend(painter, area);
  // A saved picture leaves out the read-out and any box being dragged.
  if (!forPicture) PaintReadout(painter, area);
  if (boxFrom_ && mouse_ && !forPicture) {
    painter.setPen(QPen(AxisGrey, 1, Qt::DashLine));
    painter.setBrush(QColor(20, 80, 170, 30));
    painter.drawRect(QRect(*boxFrom_, *mouse_).normalized());
  }
}

void TrendPlot::PaintTrend(QPainter& painter, const PlotFrame& frame) {
  const QRect& area = frame.Area;
  const QStringList units = AxisUnits();
  std::vector<ValueAxis> axes;
  // The axes are worked out once here and used both to draw the axes and to place every series,
  // band and limit line.
  for (int side = 0; side < std::min<int>(static_cast<int>(units.size()), 2); ++side)
    axes.push_back(AxisFor(side, area));
  PaintTimeAxis(painter, frame);
  for (std::size_t side = 0; side < axes.size(); ++side)
    PaintValueAxis(painter, frame, axes[side], side == 1, UnitTitle(units[static_cast<qsizetype>(side)]));
  painter.save();
  // The clip reaches 2 pixels above and below the area and 1 to its right, so lines at the edges
  // are not cut in half.
  painter.setClipRect(area.adjusted(0, -2, 1, 2));
  for (std::size_t i = 0; i < series_.size(); ++i) {
    const int side = SideOf(series_[i]);
    const ValueAxis& axis = axes[static_cast<std::size_t>(side)];
    // Limit bands first, so each series' own band lies over them.
    PaintLimitBands(painter, area, series_[i], ColumnsOf(i, area), axis);
    PaintSeries(painter, area, series_[i], ColumnsOf(i, area), axis);
  }
  PaintLimitLines(painter, frame, axes);
  const auto xOf = [this](double time) { return XOf(time); };
  if (const teska::mission::BootLayout* layout = SplitLayout())
    PaintBootSegments(painter, area, *layout, view_, xOf);
  PaintConflictMarks(painter, area, ConflictMarks(), xOf);
  painter.restore();
  painter.setPen(AxisGrey);
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(area);
  // After the restore, because the alarm ticks lie below the area, outside the clip.
  PaintAlarmTicks(painter, area);
}

// Each column a bar from its lowest to its highest value; a line from a column's last
// value to the next column's first where they join; a dot where a column joins neither.
// The bars are see-through and the lines solid: where channels share a stretch of the
// plot, a band drawn later never hides the line or the band drawn before it.
void TrendPlot::PaintSeries(QPainter& painter, const QRect& area, const PlotSeries& series,
                            const std::vector<trend::Column>& columns, const ValueAxis& axis) {
  std::vector<QLineF> bars;
  std::vector<QLineF> lines;
  std::vector<QPointF> dots;
  bars.reserve(columns.size());
  lines.reserve(columns.size());
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const trend::Column& c = columns[k];
    const double x = XOf(c.FirstAt);
    // A column of one value, or of equal values, has no bar; only its line or dot shows it.
    if (c.Min < c.Max) bars.emplace_back(x, YOf(area, axis, c.Min), x, YOf(area, axis, c.Max));
    // The first column has no column before it to join, whatever it says.
    if (c.JoinsPrevious && k > 0) {
      const trend::Column& before = columns[k - 1];
      lines.emplace_back(XOf(before.LastAt), YOf(area, axis, before.Last), x, YOf(area, axis, c.First));
    }
    const bool joinsNext = k + 1 < columns.size() && columns[k + 1].JoinsPrevious;
    // Dots are drawn only for columns inside the plot's pixel columns.
    if (!c.JoinsPrevious && !joinsNext && c.Index >= 0 && c.Index < area.width())
      dots.emplace_back(x, YOf(area, axis, c.First));
  }
  // Bars, then lines, then dots, so the solid marks lie over the see-through band.
  painter.setPen(QPen(BandColour(series.Colour), 1.0, Qt::SolidLine, Qt::FlatCap));
  painter.drawLines(bars.data(), static_cast<int>(bars.size()));
  painter.setPen(QPen(series.Colour, 1.5));
  painter.drawLines(lines.data(), static_cast<int>(lines.size()));
  painter.setPen(Qt::NoPen);
  painter.setBrush(series.Colour);
  for (const QPointF& dot : dots) painter.drawEllipse(dot, 2.5, 2.5);
  painter.setBrush(Qt::NoBrush);
}

void TrendPlot::PaintTimeAxis(QPainter& painter, const PlotFrame& frame) {
  const QRect& area = frame.Area;
  const QFontMetrics& metrics = frame.Metrics;
  for (const trend::TimeTick& tick : TimeTicks()) {
    const double x = XOf(tick.At);
    painter.setPen(GridGrey);
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
    painter.setPen(AxisGrey);
    // A 4-pixel tick below the axis, with the label centred under it.
    painter.drawLine(QPointF(x, area.bottom()), QPointF(x, area.bottom() + 4));
    const QString label = QString::fromStdString(tick.Label);
    const int w = metrics.horizontalAdvance(label);
    painter.drawText(QPointF(x - w / 2.0, area.bottom() + 6 + metrics.ascent()), label);
  }
  const QString title = scale_ == trend::TimeScale::Mission ? QStringLiteral("mission time (days, hours)")
                        : scale_ == trend::TimeScale::Utc   ? QStringLiteral("UTC (earliest reception)")
                                                            : QStringLiteral("on-board time (UTC)");
  // The title sits at the widget's bottom edge, right-aligned under the plot.
  painter.drawText(QRect(area.left(), frame.Height - metrics.height() - 2, area.width(), metrics.height()),
                   Qt::AlignRight | Qt::AlignVCenter, title);
}

QStringList TrendPlot::LegendTexts() const {
  if (scatter_) return {scatter_->Legend()};
  const QStringList units = AxisUnits();
  QStringList texts;
  for (const PlotSeries& s : series_) {
    QString text = QStringLiteral("%1 (%2)").arg(s.Name, UnitTitle(s.Unit));
    // The side is named only when there are two axes, e.g. "Temperature (°C), right".
    if (units.size() > 1) text += SideOf(s) == 0 ? QStringLiteral(", left") : QStringLiteral(", right");
    texts.append(text);
  }
  // Series are drawn in the order they were ticked: the last one lies over the others.
  if (texts.size() > 1) texts.back() += QStringLiteral(", drawn on top");
  return texts;
}

// Each entry's mark is a band with its line, as the series is drawn.
void TrendPlot::PaintLegend(QPainter& painter, const QRect& area) {
  const QFontMetrics metrics(font());
  double x = area.left();
  const double y = LegendGap / 2.0 + metrics.ascent();
  const double middle = y - metrics.ascent() / 3.0;
  auto entry = [&](const QColor& colour, const QString& text) {
    painter.fillRect(QRectF(x, middle - 4, 16, 8), BandColour(colour));
    painter.setPen(QPen(colour, 2));
    painter.drawLine(QPointF(x, middle), QPointF(x + 16, middle));
    painter.setPen(Qt::black);
    const QString shown =
        metrics.elidedText(text, Qt::ElideRight, std::max(40, width() - static_cast<int>(x) - 24));
    painter.drawText(QPointF(x + 20, y), shown);
    // The next entry starts after this one's text and a gap of 16 pixels.
    x += 20 + metrics.horizontalAdvance(shown) + 16;
  };
  const QStringList texts = LegendTexts();
  if (scatter_) {
    // A scatter plot has one entry, in the colour of its Y series.
    entry(scatter_->Y().Colour, texts.front());
    return;
  }
  for (std::size_t i = 0; i < series_.size(); ++i) entry(series_[i].Colour, texts[static_cast<qsizetype>(i)]);
}

// For each kind of frame shown, the frame nearest the mouse within its pixel column, with its
// own times; then each series of that kind: that frame's value and, where the column holds
// more than one frame, how many and their lowest and highest value.
std::vector<TrendPlot::ReadoutLine> TrendPlot::TrendReadout(QPoint position) const {
  const QRect area = PlotArea();
  // The column is counted from the plot area's left edge, as ReadColumn and LimitReadout expect.
  const int column = position.x() - area.left();
  const double cursor = TimeAt(position.x());
  std::vector<ReadoutLine> lines;
  std::vector<FrameKind> told;
  for (const PlotSeries& first : series_) {
    const FrameKind kind = teska::mission::KindOfChannel(first.Channel);
    // Each kind of frame is told once, with all its series under it.
    if (std::find(told.begin(), told.end(), kind) != told.end()) continue;
    told.push_back(kind);
    bool framed = false;  // the kind's frame is told
    const PlacedFrames* kindFrames = nullptr;
    std::optional<std::size_t> nearest;
    for (const PlotSeries& s : series_) {
      if (teska::mission::KindOfChannel(s.Channel) != kind) continue;
      const auto reading = s.Frames ? teska::mission::ReadColumn(s.Frames->X, s.Values, view_.Left,
                                                                 view_.Right, area.width(), column, cursor)
                                    : std::nullopt;
      if (!reading) {
        // A series with no frame in this column says so, and the frame line is taken from a later
        // series of its kind.
        lines.push_back({QStringLiteral("%1: no frame here").arg(s.Name), s.Colour.darker(120)});
        continue;
      }
      // The frame line comes from the first series of the kind that has a reading; nearest ends up
      // as the last such series' frame.
      if (!framed) lines.push_back({FrameLine(kind, *s.Frames, reading->Nearest), QColor(40, 40, 40)});
      framed = true;
      kindFrames = s.Frames.get();
      nearest = reading->Nearest;
      const double v = s.Values[reading->Nearest];
      QString text = QStringLiteral("%1: %2").arg(
          s.Name, std::isnan(v) ? QStringLiteral("no value in this frame") : ValueText(s, v, style_));
      if (reading->Frames > 1) {
        text += QStringLiteral(" | %1 frames in this column").arg(reading->Frames);
        if (reading->Lowest)
          text += QStringLiteral(", %1 to %2")
                      .arg(ValueText(s, *reading->Lowest, style_), ValueText(s, *reading->Highest, style_));
      }
      text += LimitReadout(s, v, column);
      lines.push_back({text, s.Colour.darker(120)});
    }
    // With no reading for any series of this kind, no conflict is looked for.
    if (kindFrames == nullptr) continue;
    if (auto conflict = ConflictLine(kind, *kindFrames, column, cursor, nearest))
      lines.push_back(std::move(*conflict));
  }
  return lines;
}

// Where the column holds a frame whose copies disagree: the conflict as the archive tells
// it, with its mission time where it is not the frame told above.
std::optional<TrendPlot::ReadoutLine> TrendPlot::ConflictLine(FrameKind kind, const PlacedFrames& frames,
                                                              int column, double cursor,
                                                              std::optional<std::size_t> nearest) const {
  const QRect area = PlotArea();
  const auto placed = teska::mission::ConflictInColumn(frames.Conflicts, view_.Left, view_.Right,
                                                       area.width(), column, cursor);
  if (!placed) return std::nullopt;
  const teska::mission::FrameTimes times = teska::mission::TimesOfPlacedFrame(frames, *placed);
  std::optional<QString> told;
  // The teller is asked only when the frame's boot is known; otherwise the general text is used.
  if (conflictTeller_ && times.Boot) told = conflictTeller_(kind, *times.Boot, times.MissionTime);
  QString text = told.value_or(QStringLiteral("conflict: copies of this frame disagree"));
  // The mission time is added when the conflicting frame is not the one the frame line already
  // told, or no frame was told.
  const bool same = nearest &&
                    teska::mission::TimesOfPlacedFrame(frames, *nearest).MissionTime == times.MissionTime &&
                    teska::mission::TimesOfPlacedFrame(frames, *nearest).Boot == times.Boot;
  if (!same)
    text += QStringLiteral(" (at mission time %1)")
                .arg(QString::fromStdString(
                    trend::TimeText(times.MissionTime, trend::TimeScale::Mission, style_)));
  return ReadoutLine{text, ConflictColour};
}

// A time in UTC to whole seconds, counted down before 1970 as after it.
QString TrendPlot::UtcText(teska::mission::UtcNanos nanos) const {
  // Rounds towards minus infinity: -1 ns gives -1 second rather than 0, and 1.5 seconds gives 1.
  const teska::mission::UtcNanos seconds = nanos / 1'000'000'000 - (nanos % 1'000'000'000 < 0 ? 1 : 0);
  return QString::fromStdString(trend::TimeText(static_cast<double>(seconds), trend::TimeScale::Utc, style_));
}

// A frame by its own times: mission time, boot, on-board time and its earliest reception.
QString TrendPlot::FrameLine(FrameKind kind, const PlacedFrames& frames, std::size_t placed) const {
  const teska::mission::FrameTimes times = teska::mission::TimesOfPlacedFrame(frames, placed);
  const std::string_view keyword = FrameKeyword(kind);
  QString text =
      QStringLiteral("%1 frame at mission time %2")
          .arg(QString::fromLatin1(keyword.data(), static_cast<qsizetype>(keyword.size())),
               QString::fromStdString(trend::TimeText(times.MissionTime, trend::TimeScale::Mission, style_)));
  if (times.Boot) text += QStringLiteral(", boot %1").arg(*times.Boot);
  if (times.OnBoard) text += QStringLiteral(", on board %1").arg(UtcText(*times.OnBoard));
  if (times.EarliestReception) {
    text += QStringLiteral(", received %1").arg(UtcText(*times.EarliestReception));
  } else {
    text += QStringLiteral(", no reception time");
  }
  return text;
}

QStringList TrendPlot::ReadoutAt(QPoint position) const {
  QStringList texts;
  // The same lines as the painted read-out, without their colours.
  for (const ReadoutLine& line : Readout(position)) texts.append(line.Text);
  return texts;
}

std::vector<TrendPlot::ReadoutLine> TrendPlot::Readout(QPoint position) const {
  const QRect area = PlotArea();
  // Outside the plot area there is no read-out.
  if (!area.contains(position)) return {};
  std::vector<ReadoutLine> lines;
  if (scatter_) {
    for (const QString& text : scatter_->ReadoutAt(position, area, style_))
      lines.push_back({text, QColor(40, 40, 40)});
    return lines;
  }
  return TrendReadout(position);
}

// The read-out in the plot's top corner away from the mouse, over a pale box.
void TrendPlot::PaintReadout(QPainter& painter, const QRect& area) {
  // Nothing is shown while a box is being dragged or the mouse is outside the widget.
  if (!mouse_ || boxFrom_) return;
  const std::vector<ReadoutLine> lines = Readout(*mouse_);
  if (lines.empty()) return;
  const QFontMetrics metrics(font());
  if (!scatter_) {
    // The hovered pixel column, whose frames the read-out tells of.
    painter.setPen(QPen(AxisGrey, 1, Qt::DotLine));
    painter.drawLine(QPointF(mouse_->x() + 0.5, area.top()), QPointF(mouse_->x() + 0.5, area.bottom()));
  }
  int w = 0;
  for (const ReadoutLine& line : lines) w = std::max(w, metrics.horizontalAdvance(line.Text));
  // The box is at most 20 pixels narrower than the area; longer lines are cut with an ellipsis
  // below.
  w = std::min(w, area.width() - 20);
  const QSize size(w + 12, metrics.height() * static_cast<int>(lines.size()) + 8);
  // With the mouse right of the middle, the box goes to the left corner, and the other way round.
  const int left = mouse_->x() > area.center().x() ? area.left() + 4 : area.right() - size.width() - 4;
  const QRect box(QPoint(left, area.top() + 4), size);
  painter.setPen(QColor(180, 180, 180));
  painter.setBrush(QColor(255, 255, 255, 225));
  painter.drawRect(box);
  painter.setBrush(Qt::NoBrush);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    painter.setPen(lines[i].Colour);
    painter.drawText(
        QPointF(box.left() + 6, box.top() + 4 + metrics.ascent() + metrics.height() * static_cast<double>(i)),
        metrics.horizontalAdvance(lines[i].Text) <= w ? lines[i].Text
                                                      : metrics.elidedText(lines[i].Text, Qt::ElideRight, w));
  }
}

void TrendPlot::wheelEvent(QWheelEvent* event) {
  // Accepted even when it does nothing, such as a sideways-only wheel.
  event->accept();
  const int delta = event->angleDelta().y();
  if (delta == 0) return;
  const double factor = delta > 0 ? WheelFactor : 1 / WheelFactor;
  if (scatter_) {
    scatter_->ZoomAt(event->position(), PlotArea(), factor);
    ScatterMoved();
    return;
  }
  const QRect area = PlotArea();
  // A wheel over a margin zooms about the nearest edge of the plot.
  const double x =
      std::clamp(event->position().x(), static_cast<double>(area.left()), static_cast<double>(area.right()));
  ZoomAt(TimeAt(x), factor);
}

// The left button drags a box to zoom to; the middle button, or the left with Shift, pans.
void TrendPlot::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // A press outside the plot area is not accepted and starts neither a pan nor a box.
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
    scatter_->Pan(pixels, PlotArea());
    ScatterMoved();
    return;
  }
  // Pixels become seconds at the view's scale, with the sign turned so a drag to the right shows
  // earlier times: 50 pixels across a 500-pixel, 100-second view pans by -10 seconds.
  PanBy(-pixels.x() * (view_.Right - view_.Left) / std::max(PlotArea().width(), 1));
}

void TrendPlot::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  if (panFrom_) {
    MoveBy(at - *panFrom_);
    // The start point moves with each step, so each move pans only by its own distance.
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
    // A box under 4 pixels in either direction is taken as a click and does not zoom.
    if (box.width() >= ShortestBox && box.height() >= ShortestBox) ZoomToBox(box);
  }
  // Either button ends a pan, however it was started.
  if (event->button() == Qt::MiddleButton || event->button() == Qt::LeftButton) panFrom_.reset();
  update();
  event->accept();
}

// A dragged box: its time span, and the value ranges across it on both axes.
void TrendPlot::ZoomToBox(QRect box) {
  const QRect area = PlotArea();
  // Only the part of the box inside the plot counts.
  box = box.intersected(area);
  if (box.isEmpty()) return;
  if (scatter_) {
    scatter_->ZoomToBox(box, area);
    ScatterMoved();
    return;
  }
  const std::vector<ValueAxis> axes = ValueAxes();
  for (std::size_t side = 0; side < axes.size(); ++side) {
    const ValueAxis& axis = axes[side];
    const double span = axis.Top - axis.Bottom;
    // Pixel rows grow downward, so the box's bottom gives the low end: for an axis of 0 to 100, an
    // area whose bottom is at 400 and 300 pixels high, and a box from 250 to 325, the range
    // becomes 25 to 50.
    fixed_[side] = FixedRange{{axis.Bottom + span * (area.bottom() - box.bottom()) / area.height(),
                               axis.Bottom + span * (area.bottom() - box.top()) / area.height()},
                              axis.Exponent};
  }
  const double from = TimeAt(box.left());
  const double to = TimeAt(box.right());
  // A factor of 1 only holds the box's span within the whole span and to no less than the
  // narrowest view.
  SetView(trend::ZoomAbout({from, to}, whole_, from, 1.0, NarrowestView()));
}

void TrendPlot::mouseDoubleClickEvent(QMouseEvent* event) {
  // The first press of a double click started a box, which must not be left open.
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
      // Left moves the content right by a tenth of the width, showing earlier times, as a drag to
      // the right does.
      MoveBy(QPointF(event->key() == Qt::Key_Left ? tenth : -tenth, 0));
      break;
    }
    case Qt::Key_Plus:
    case Qt::Key_Minus:
    // The = key zooms in like +, which shares its key on common layouts.
    case Qt::Key_Equal: {
      const double factor = event->key() == Qt::Key_Minus ? 1 / WheelFactor : WheelFactor;
      if (scatter_) {
        scatter_->ZoomAt(area.center(), area, factor);
        ScatterMoved();
      } else {
        ZoomAt(view_.Left / 2 + view_.Right / 2, factor);
      }
      break;
    }
    case Qt::Key_Home:
      ShowWhole();
      break;
    default:
      // Other keys go to the widget's default handling, unaccepted.
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

void TrendPlot::leaveEvent(QEvent* event) {
  // With no mouse position, the read-out and the hover line disappear.
  mouse_.reset();
  update();
  QWidget::leaveEvent(event);
}

void TrendPlot::contextMenuEvent(QContextMenuEvent* event) {
  // A box started by the press that opened the menu is dropped.
  boxFrom_.reset();
  menu_->exec(event->globalPos());
  event->accept();
}

// The title above the plot, wrapped where it is longer than the plot is wide.
bool TrendPlot::SaveImage(const QString& path, PlotImage kind, const QString& title) {
  const PictureFormat format = kind == PlotImage::Png ? PictureFormat::Png : PictureFormat::Svg;
  const QFontMetrics metrics(font());
  const QRect titleBox(TitleInset, TitleInset, width() - 2 * TitleInset, height());
  const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;
  // The title band is as high as the wrapped title plus an inset above and below.
  const int band = metrics.boundingRect(titleBox, flags, title).height() + 2 * TitleInset;
  const bool saved =
      SavePicture(path, format, QSize(width(), height() + band), title, [&](QPainter& painter) {
        painter.setFont(font());
        painter.fillRect(QRect(0, 0, width(), band), Qt::white);
        painter.setPen(Qt::black);
        painter.drawText(titleBox, flags, title);
        // The plot is drawn below the band, at its normal size, without read-out or drag box.
        painter.translate(0, band);
        Paint(painter, true);
      });
  // The widget is repainted after drawing for the picture.
  update();
  return saved;
}

}  // namespace teska::ui::mission
