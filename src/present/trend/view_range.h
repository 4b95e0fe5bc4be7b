// SPDX-License-Identifier: GPL-3.0-or-later
// Which stretch of time a trend shows, and how zooming and panning move it: never past
// the mission's ends, never narrower than a few frames.
#pragma once

namespace teska::trend {

struct Span {
  double Left = 0.0;
  double Right = 1.0;

  bool operator==(const Span&) const = default;
};

// The narrowest view of a series: four of its usual spacings, and at least ten seconds.
double NarrowestSpan(double typicalSpacing);

// The whole of first..last with a margin of 2 % on each side, so that no point sits on the
// plot's edge; a single time, or none (first > last), gets a view narrowest wide around it
// (around 0 for none).
Span WholeSpan(double first, double last, double narrowest);

// view zoomed by factor (above 1 narrows it) about the time anchor, which stays where it
// is on the plot; never narrower than narrowest (nor than whole), never beyond whole.
Span ZoomAbout(Span view, Span whole, double anchor, double factor, double narrowest);

// view moved by seconds (positive: later), stopping at whole's ends.
Span Pan(Span view, Span whole, double seconds);

// view shifted into whole, and cut to it where wider.
Span KeepWithin(Span view, Span whole);

}  // namespace teska::trend
