// SPDX-License-Identifier: GPL-3.0-or-later
// What the trend draws over its channels of the archive's boots and conflicts: on a
// mission-time axis split by reboots, a dashed line in each gap between two boots and each
// boot's label ("boot 2") at the top of its stretch; and a mark at the top of the plot
// where a frame shown has copies that disagree.
#pragma once

#include <QColor>
#include <QPainter>
#include <QRect>
#include <QString>
#include <functional>
#include <vector>

#include "mission/boot_segments.h"
#include "mission/conflict_marks.h"
#include "present/trend/view_range.h"

namespace teska::ui::mission {

// The colour of a conflict's mark and of its line in the read-out.
extern const QColor ConflictColour;

// A boot's label, and the place on the axis where it stands: its first frame's, or the
// view's left edge where that lies further left.
struct BootLabel {
  QString Text;
  double At = 0.0;
};

// The labels of the boots in view, left to right; none where the axis holds one boot.
std::vector<BootLabel> BootLabelsIn(const teska::mission::BootLayout& layout, trend::Span view);

// The gaps' lines and the boots' labels in view. xOf gives a place's pixel.
void PaintBootSegments(QPainter& painter, const QRect& area, const teska::mission::BootLayout& layout,
                       trend::Span view, const std::function<double(double)>& xOf);

// The places in view of the conflicting frames, each once.
std::vector<double> ConflictMarksIn(const teska::mission::ConflictPlaces& conflicts, trend::Span view);

// A small triangle pointing down from the top of the plot at each of places.
void PaintConflictMarks(QPainter& painter, const QRect& area, const std::vector<double>& places,
                        const std::function<double(double)>& xOf);

}  // namespace teska::ui::mission
