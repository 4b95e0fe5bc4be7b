// SPDX-License-Identifier: GPL-3.0-or-later
// The mission-time axis through reboots. Mission time starts again at each boot, so each
// boot's frames are laid on a stretch of the axis of their own: one boot after another in
// the boots' order (by T0, boots without one last), the first at its own mission time, each
// next one a gap after the one before ends. A line never runs across that gap, and a place
// on the axis reads back as a boot and a mission time.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include "mission/mission_series.h"
#include "present/trend/time_axis.h"

namespace teska::mission {

// One boot's stretch of the mission-time axis.
struct BootSegment {
  archive::BootId Boot = 0;
  double Offset = 0.0;  // a frame of this boot stands at Offset + its mission time
  double First = 0.0;   // the places of its first and last frame
  double Last = 0.0;
  // The stretch of the axis it answers for: to the middle of the gap on either side; the
  // first and the last boot's reach on beyond the frames.
  double From = -std::numeric_limits<double>::infinity();
  double To = std::numeric_limits<double>::infinity();

  bool operator==(const BootSegment&) const = default;
};

struct BootLayout {
  std::vector<BootSegment> Segments;  // along the axis

  // More than one boot: the axis is no longer plain mission time.
  bool Split() const { return Segments.size() > 1; }
  // The segment that answers for place x, or that of boot; null where none does.
  const BootSegment* SegmentAt(double x) const;
  const BootSegment* SegmentOf(archive::BootId boot) const;
};

// The frames of one kind to lay out: its timeline, and which of its frames are shown (one
// mark per frame; every frame where empty).
struct ShownTimeline {
  const Timeline* Frames = nullptr;
  std::span<const std::uint8_t> Keep;
};

// Lays out the boots of the frames shown of every timeline given (frames whose mission time
// is not finite have no place). Between two boots lies a gap of a twenty-fifth of the
// boots' stretches together, and never less than twice joinGap, the distance across which
// the plot joins no points.
BootLayout LayOutBoots(std::span<const ShownTimeline> timelines, double joinGap);

// The place of each frame of timeline on layout: its mission time where the layout has one
// boot or none, or where the frame's boot has no segment.
std::vector<double> PlacesOn(const BootLayout& layout, const Timeline& timeline);

// A place on the axis as a boot and a mission time; none without segments.
struct MissionPlace {
  archive::BootId Boot = 0;
  double MissionTime = 0.0;

  bool operator==(const MissionPlace&) const = default;
};
std::optional<MissionPlace> MissionPlaceAt(const BootLayout& layout, double x);

// The ticks of a view from left to right of a split axis: each segment's own mission-time
// ticks within the stretch it answers for, its share of mostTicks as of the view's width
// (rounded up: at least one to a segment in view).
std::vector<trend::TimeTick> SegmentTicks(const BootLayout& layout, double left, double right, int mostTicks);

}  // namespace teska::mission
