// SPDX-License-Identifier: GPL-3.0-or-later
#include "ui/mission/boot_marks.h"

#include <QFontMetrics>
#include <QPolygonF>
#include <algorithm>

#include "ui/mission/plot_drawing.h"

namespace teska::ui::mission {
namespace {

// The mark is a triangle 9 pixels wide, 4.5 either side of its place, and 8 tall; a boot label's
// baseline is set below this height, so labels sit under the marks and do not overlap them.
constexpr double MarkHalfWidth = 4.5;
constexpr double MarkHeight = 8.0;

}  // namespace

const QColor ConflictColour(170, 0, 150);

std::vector<BootLabel> BootLabelsIn(const teska::mission::BootLayout& layout, trend::Span view) {
  std::vector<BootLabel> labels;
  if (!layout.Split()) return labels;
  for (const teska::mission::BootSegment& segment : layout.Segments) {
    if (segment.Last < view.Left || segment.First > view.Right) continue;
    labels.push_back({QStringLiteral("boot %1").arg(segment.Boot), std::max(segment.First, view.Left)});
  }
  return labels;
}

void PaintBootSegments(QPainter& painter, const QRect& area, const teska::mission::BootLayout& layout,
                       trend::Span view, const std::function<double(double)>& xOf) {
  if (!layout.Split()) return;
  painter.save();
  painter.setPen(QPen(AxisGrey, 1, Qt::DashLine));
  // Starts at 1 because the first segment has no gap before it; each later segment's From is where
  // the line between it and the one before is drawn.
  for (std::size_t k = 1; k < layout.Segments.size(); ++k) {
    const double gap = layout.Segments[k].From;
    if (gap < view.Left || gap > view.Right) continue;
    const double x = xOf(gap);
    painter.drawLine(QPointF(x, area.top()), QPointF(x, area.bottom()));
  }
  const QFontMetrics metrics(painter.font());
  painter.setPen(AxisGrey);
  for (const BootLabel& label : BootLabelsIn(layout, view)) {
    // Within the plot, where a boot begins at its right edge too.
    const double widest = area.right() - 3.0 - metrics.horizontalAdvance(label.Text);
    // The text starts 3 px right of its place, but it is pulled left so that it ends 3 px short of
    // the right edge, and the left bound wins when the text is wider than the plot. In an area
    // 0..200 with text 50 wide at pixel 190, widest is 147 and x is 147.
    const double x = std::max(std::min(xOf(label.At) + 3, widest), area.left() + 3.0);
    painter.drawText(QPointF(x, area.top() + MarkHeight + 2 + metrics.ascent()), label.Text);
  }
  painter.restore();
}

std::vector<double> ConflictMarksIn(const teska::mission::ConflictPlaces& conflicts, trend::Span view) {
  std::vector<double> places;
  // Assumes conflicts.X is sorted ascending. The two searches take the inclusive range from Left
  // to Right, and equal neighbours collapse, so the result is sorted with no repeats: 3, 5, 5, 7
  // in a view of 4..6 gives 5.
  const auto from = std::lower_bound(conflicts.X.begin(), conflicts.X.end(), view.Left);
  const auto to = std::upper_bound(from, conflicts.X.end(), view.Right);
  for (auto at = from; at != to; ++at) {
    if (places.empty() || places.back() != *at) places.push_back(*at);
  }
  return places;
}

void PaintConflictMarks(QPainter& painter, const QRect& area, const std::vector<double>& places,
                        const std::function<double(double)>& xOf) {
  painter.save();
  painter.setPen(Qt::NoPen);
  painter.setBrush(ConflictColour);
  for (const double place : places) {
    const double x = xOf(place);
    const QPolygonF mark{QPointF(x - MarkHalfWidth, area.top() + 1),
                         QPointF(x + MarkHalfWidth, area.top() + 1), QPointF(x, area.top() + 1 + MarkHeight)};
    painter.drawPolygon(mark);
  }
  painter.restore();
}

}  // namespace teska::ui::mission
