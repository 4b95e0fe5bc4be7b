// SPDX-License-Identifier: GPL-3.0-or-later
#include "mission/boot_segments.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace teska::mission {
namespace {

// A boot's frames as the layout sees them.
struct BootExtent {
  archive::BootId Boot = 0;
  double Lowest = 0.0;  // mission times
  double Highest = 0.0;
  std::optional<UtcNanos> T0;
  std::size_t Met = 0;  // the order the boots were met in, for those without T0
};

// Every boot of the frames shown, with the span of their mission times.
std::vector<BootExtent> ExtentsOf(std::span<const ShownTimeline> timelines) {
  std::map<archive::BootId, BootExtent> extents;
  for (const ShownTimeline& shown : timelines) {
    const Timeline& timeline = *shown.Frames;
    BootExtent* current = nullptr;  // a timeline runs boot by boot: the boot of the frame before
    for (std::size_t i = 0; i < timeline.Size(); ++i) {
      // An empty Keep shows every frame. With a Keep given, an index past its end counts as
      // hidden.
      if (!shown.Keep.empty() && (i >= shown.Keep.size() || shown.Keep[i] == 0)) continue;
      const double time = timeline.MissionTime[i];
      if (!std::isfinite(time)) continue;
      const archive::BootId boot = timeline.Boot[i];
      // A boot's frames come in runs, so the extent is looked up only when the boot changes from
      // the frame before.
      if (current == nullptr || current->Boot != boot) {
        const BootExtent met{boot, time, time, std::nullopt, extents.size()};
        // try_emplace keeps the extent of a boot met earlier (in another timeline or an earlier
        // run), so Met stays the order of first meeting. Pointers into the std::map stay valid as
        // boots are added.
        current = &extents.try_emplace(boot, met).first->second;
      }
      BootExtent& extent = *current;
      extent.Lowest = std::min(extent.Lowest, time);
      extent.Highest = std::max(extent.Highest, time);
      // T0 comes from the first of the boot's frames that has an on-board time; a boot with none
      // sorts last.
      if (!extent.T0 && timeline.OnBoardAt(i) != NoReceptionTime) extent.T0 = timeline.T0Of(boot);
    }
  }
  std::vector<BootExtent> ordered;
  for (const auto& [boot, extent] : extents) ordered.push_back(extent);
  // The archive's order of boots: by T0, those without one last.
  std::sort(ordered.begin(), ordered.end(), [](const BootExtent& a, const BootExtent& b) {
    // A boot with a T0 comes before one without. Ties of T0, and boots without one, keep the order
    // they were met in.
    if (a.T0.has_value() != b.T0.has_value()) return a.T0.has_value();
    if (a.T0 && *a.T0 != *b.T0) return *a.T0 < *b.T0;
    return a.Met < b.Met;
  });
  return ordered;
}

}  // namespace

const BootSegment* BootLayout::SegmentAt(double x) const {
  for (const BootSegment& segment : Segments) {
    // Stretches are half-open, [From, To), so a place on the border between two segments belongs
    // to the later one.
    if (x >= segment.From && x < segment.To) return &segment;
  }
  // The fallback catches x = +infinity, which is not below the last segment's infinite To. NaN, or
  // a place before the first From, gets null.
  return Segments.empty() || !(x >= Segments.back().From) ? nullptr : &Segments.back();
}

const BootSegment* BootLayout::SegmentOf(archive::BootId boot) const {
  for (const BootSegment& segment : Segments) {
    if (segment.Boot == boot) return &segment;
  }
  return nullptr;
}

BootLayout LayOutBoots(std::span<const ShownTimeline> timelines, double joinGap) {
  const std::vector<BootExtent> extents = ExtentsOf(timelines);
  double stretches = 0.0;
  for (const BootExtent& extent : extents) stretches += extent.Highest - extent.Lowest;
  // For example, boots stretching 1000 s and 1500 s with joinGap 30 get max(60, 100, 1) = 100. The
  // floor of 1 keeps a gap even when every stretch is zero.
  const double gap = std::max({2.0 * joinGap, stretches / 25.0, 1.0});
  BootLayout layout;
  for (const BootExtent& extent : extents) {
    BootSegment segment;
    segment.Boot = extent.Boot;
    if (!layout.Segments.empty()) {
      BootSegment& before = layout.Segments.back();
      // The boot's lowest mission time lands a gap after the previous boot's last place. With
      // before.Last 1000, gap 100 and Lowest 5, Offset is 1095 and First is 1100.
      segment.Offset = before.Last + gap - extent.Lowest;
      // The border sits in the middle of the gap, at 1050 in that example, and becomes the earlier
      // segment's To.
      segment.From = before.Last + gap / 2;
      before.To = segment.From;
    }
    // The first segment keeps Offset 0 and From at -infinity, so its frames stand at their own
    // mission times.
    segment.First = segment.Offset + extent.Lowest;
    segment.Last = segment.Offset + extent.Highest;
    layout.Segments.push_back(segment);
  }
  return layout;
}

std::vector<double> PlacesOn(const BootLayout& layout, const Timeline& timeline) {
  std::vector<double> places(timeline.MissionTime.begin(), timeline.MissionTime.end());
  // With one boot or none, places are plain mission times.
  if (!layout.Split()) return places;
  const BootSegment* segment = nullptr;
  for (std::size_t i = 0; i < places.size(); ++i) {
    // The segment is looked up again only when the boot changes, since frames come boot by boot.
    if (segment == nullptr || segment->Boot != timeline.Boot[i]) segment = layout.SegmentOf(timeline.Boot[i]);
    if (segment != nullptr) places[i] += segment->Offset;
  }
  return places;
}

std::optional<MissionPlace> MissionPlaceAt(const BootLayout& layout, double x) {
  const BootSegment* segment = layout.SegmentAt(x);
  if (segment == nullptr) return std::nullopt;
  return MissionPlace{segment->Boot, x - segment->Offset};
}

std::vector<trend::TimeTick> SegmentTicks(const BootLayout& layout, double left, double right,
                                          int mostTicks) {
  std::vector<trend::TimeTick> ticks;
  if (!(right > left) || !std::isfinite(left) || !std::isfinite(right)) return ticks;
  for (std::size_t k = 0; k < layout.Segments.size(); ++k) {
    const BootSegment& segment = layout.Segments[k];
    double from = std::max(left, segment.From);
    // A later boot's mission time starts at 0: no tick before that.
    if (k > 0) from = std::max(from, segment.Offset + std::min(0.0, segment.First - segment.Offset));
    const double to = std::min(right, segment.To);
    if (!(to > from)) continue;
    // For example, with mostTicks 10, a segment covering 30% of the view gets ceil(3) = 3 ticks,
    // and one covering 2% still gets 1.
    const int share = std::max(1, static_cast<int>(std::ceil(mostTicks * (to - from) / (right - left))));
    for (trend::TimeTick tick :
         trend::TimeTicks(from - segment.Offset, to - segment.Offset, share, trend::TimeScale::Mission)) {
      // Ticks are laid out in the boot's own mission time, then moved to their places on the axis.
      tick.At += segment.Offset;
      ticks.push_back(std::move(tick));
    }
  }
  return ticks;
}

}  // namespace teska::mission
