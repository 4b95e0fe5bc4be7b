// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the satellite's boots on the ground. After a reboot its mission time counts from 0
// again, so a frame is known by its boot and its mission time, and a boot's time zero (T0)
// maps mission time to UTC. Boots are found from the receptions, taken in the order of their
// reception time: each reception's offset (reception UTC - mission time) lies at or a little
// above the T0 of the boot that sent the frame, since reception can only follow transmission.
// The finder itself knows nothing of any store: it is given the boots as they stood before a
// stretch of receptions and decides one reception at a time, so that the same receptions give
// the same boots however they reached the archive.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <vector>

#include "archive/reception_time.h"

namespace teska::archive {

using BootId = std::int64_t;
using StationId = std::int64_t;

// How far a reception's offset may lie from its boot's T0. Clocks of stations kept by hand or
// by a time service are off by seconds, or minutes at worst, well within it; a station clock
// written in the wrong time zone is off by at least 30 minutes, beyond it, and so stands out
// as a boot of its own. A reboot is seen once the satellite ran longer than this before it.
inline constexpr UtcNanos BootTolerance = 20LL * 60 * 1'000'000'000;

// Mission times beyond 20 years, or below 0, are no satellite clock's: such a frame takes no
// part in finding boots and has no on-board time.
inline constexpr double LongestMissionTime = 20 * 365.25 * 86400.0;

bool PlausibleMissionTime(double missionTime);

// Reception time minus mission time, in nanoseconds; none for an implausible mission time.
std::optional<UtcNanos> OffsetFor(UtcNanos receptionTime, double missionTime);

// What a reception is to its boot.
enum class ReceptionRole : std::uint8_t {
  Member = 0,       // takes part in its boot's T0 and in finding boots
  Ahead = 1,        // its mission time lies more than the tolerance above what its boot predicts
  Implausible = 2,  // its mission time is below 0 or beyond 20 years
  WithoutTime = 3,  // its line has no reception time: its log's boot is found by its frames
  Untimed = 4,      // its frame has no mission time, and so no boot
};

// One boot as the finder sees it (a hand-made join only renames where frames are filed, and
// does not concern it).
struct BootCluster {
  BootId Id = 0;
  std::optional<UtcNanos> T0;  // the lowest offset of its members so far; none for a boot without time
  // Its T0 is only lent by the boot it was split from, for predicting: its first member sets it.
  bool LentT0 = false;
  bool Closed = false;       // split by hand: from then on its split takes its place
  bool Timeless = false;     // a run of receptions without time: no timed reception joins it
  bool SplitTarget = false;  // made by a hand-made split: it waits for the boot it splits
  BootId SplitInto = 0;      // a hand-made split of it, from SplitAt on
  std::optional<UtcNanos> SplitAt;
  std::optional<UtcNanos> FirstMember;
  std::optional<UtcNanos> LastMember;
};

struct BootDecision {
  BootId Cluster = 0;
  ReceptionRole Role = ReceptionRole::Member;
  std::optional<UtcNanos> Offset;   // for a plausible mission time
  std::optional<UtcNanos> Running;  // a member's: its boot's T0 once it joined
  bool Opens = false;               // it opens a new boot
};

class BootFinder {
 public:
  // A new boot's number (reusing previous where that is no boot the finder holds).
  using NewBoot = std::function<BootId(BootId previous)>;

  // clusters: the boots as they stood just before the receptions to come; current: the boot
  // each station's latest member joined by then.
  BootFinder(std::vector<BootCluster> clusters, std::map<StationId, BootId> current, NewBoot newBoot);

  // What a timed reception is, without taking it: whether it would open a boot, above all.
  // Receptions come in the order of their reception time; offset is none for an implausible
  // mission time (OffsetFor).
  BootDecision Plan(StationId station, UtcNanos time, std::optional<UtcNanos> offset);
  // Takes a reception as Plan decided it; a boot it opens is made with previous as a hint.
  BootDecision Take(StationId station, UtcNanos time, std::optional<UtcNanos> offset, BootId previous = 0);

  const std::map<BootId, BootCluster>& Clusters() const { return clusters_; }
  const std::map<StationId, BootId>& Current() const { return current_; }

 private:
  void SplitUpTo(UtcNanos time);
  BootId Resolved(BootId id) const;
  const BootCluster* Fitting(UtcNanos offset) const;
  const BootCluster* StartedBy(UtcNanos time) const;
  const BootCluster* Awaiting() const;
  bool AnyWithT0() const;
  bool AnyNotAheadOf(UtcNanos offset) const;

  std::map<BootId, BootCluster> clusters_;
  std::map<StationId, BootId> current_;
  NewBoot newBoot_;
};

}  // namespace teska::archive
