// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/boot_finder.h"

#include <cmath>
#include <utility>

namespace teska::archive {

bool PlausibleMissionTime(double missionTime) {
  return missionTime >= 0 && missionTime <= LongestMissionTime;
}

std::optional<UtcNanos> OffsetFor(UtcNanos receptionTime, double missionTime) {
  if (!PlausibleMissionTime(missionTime)) return std::nullopt;
  return receptionTime - std::llround(missionTime * 1e9);
}

BootFinder::BootFinder(std::vector<BootCluster> clusters, std::map<StationId, BootId> current,
                       NewBoot newBoot)
    : current_(std::move(current)), newBoot_(std::move(newBoot)) {
  for (BootCluster& cluster : clusters) clusters_[cluster.Id] = std::move(cluster);
}

// A boot split by hand at a moment gives way to its split from then on: the split predicts
// with its T0 until its own first member.
void BootFinder::SplitUpTo(UtcNanos time) {
  for (auto& [id, cluster] : clusters_) {
    if (cluster.Closed || cluster.SplitInto == 0 || !cluster.SplitAt || *cluster.SplitAt > time) continue;
    cluster.Closed = true;
    const auto split = clusters_.find(cluster.SplitInto);
    if (split == clusters_.end()) continue;
    if (!split->second.FirstMember) {
      split->second.T0 = cluster.T0;
      split->second.LentT0 = true;
    }
    for (auto& [station, boot] : current_) {
      if (boot == id) boot = cluster.SplitInto;
    }
  }
}

BootId BootFinder::Resolved(BootId id) const {
  for (int hops = 0; hops < 64; ++hops) {
    const auto found = clusters_.find(id);
    if (found == clusters_.end() || !found->second.Closed || found->second.SplitInto == 0) return id;
    id = found->second.SplitInto;
  }
  return id;
}

// The latest boot a reception of this offset is not ahead of, where it fits that boot.
const BootCluster* BootFinder::Fitting(UtcNanos offset) const {
  const BootCluster* best = nullptr;
  for (const auto& [id, cluster] : clusters_) {
    if (cluster.Closed || cluster.Timeless || !cluster.T0 || *cluster.T0 > offset + BootTolerance) continue;
    if (best == nullptr || *cluster.T0 > *best->T0) best = &cluster;
  }
  if (best == nullptr || offset > *best->T0 + BootTolerance) return nullptr;
  return best;
}

// The boot that had started by time, the latest of them; else the earliest one.
const BootCluster* BootFinder::StartedBy(UtcNanos time) const {
  const BootCluster* latest = nullptr;
  const BootCluster* earliest = nullptr;
  for (const auto& [id, cluster] : clusters_) {
    if (cluster.Closed || cluster.Timeless || !cluster.T0) continue;
    if (earliest == nullptr || *cluster.T0 < *earliest->T0) earliest = &cluster;
    if (*cluster.T0 <= time && (latest == nullptr || *cluster.T0 > *latest->T0)) latest = &cluster;
  }
  return latest != nullptr ? latest : earliest;
}

// A boot made for receptions that could join none, waiting for the first that opens one.
const BootCluster* BootFinder::Awaiting() const {
  for (const auto& [id, cluster] : clusters_) {
    if (!cluster.Closed && !cluster.Timeless && !cluster.SplitTarget && !cluster.T0 && !cluster.FirstMember)
      return &cluster;
  }
  return nullptr;
}

// Whether some boot started no later than a reception of this offset could have been sent.
bool BootFinder::AnyNotAheadOf(UtcNanos offset) const {
  for (const auto& [id, cluster] : clusters_) {
    if (!cluster.Closed && !cluster.Timeless && cluster.T0 && *cluster.T0 <= offset + BootTolerance)
      return true;
  }
  return false;
}

bool BootFinder::AnyWithT0() const {
  for (const auto& [id, cluster] : clusters_) {
    if (!cluster.Closed && !cluster.Timeless && cluster.T0) return true;
  }
  return false;
}

BootDecision BootFinder::Plan(StationId station, UtcNanos time, std::optional<UtcNanos> offsetIfAny) {
  SplitUpTo(time);
  BootDecision decision;
  const auto current = current_.find(station);
  const BootCluster* own = nullptr;
  if (current != current_.end()) {
    const auto found = clusters_.find(Resolved(current->second));
    if (found != clusters_.end() && !found->second.Closed) own = &found->second;
  }
  if (!offsetIfAny) {
    decision.Role = ReceptionRole::Implausible;
    const BootCluster* home = own != nullptr ? own : StartedBy(time);
    if (home == nullptr) home = Awaiting();
    if (home != nullptr) {
      decision.Cluster = home->Id;
    } else {
      decision.Opens = true;  // a boot without T0 yet, which the next boot opened takes over
    }
    return decision;
  }
  const UtcNanos offset = *offsetIfAny;
  decision.Offset = offset;
  if (const BootCluster* fit = Fitting(offset)) {
    decision.Cluster = fit->Id;
    decision.Running = fit->LentT0 ? offset : std::min(*fit->T0, offset);
    return decision;
  }
  // Ahead of the station's own boot: its mission time lies above what that boot predicts.
  if (own != nullptr && own->T0 && offset < *own->T0 - BootTolerance) {
    decision.Cluster = own->Id;
    decision.Role = ReceptionRole::Ahead;
    return decision;
  }
  // Ahead of every boot known, from a station that has joined none: filed in the boot that
  // had started by its reception.
  if (own == nullptr && AnyWithT0() && !AnyNotAheadOf(offset)) {
    decision.Cluster = StartedBy(time)->Id;
    decision.Role = ReceptionRole::Ahead;
    return decision;
  }
  decision.Opens = true;
  decision.Running = offset;
  if (const BootCluster* waiting = Awaiting()) decision.Cluster = waiting->Id;
  return decision;
}

BootDecision BootFinder::Take(StationId station, UtcNanos time, std::optional<UtcNanos> offset,
                              BootId previous) {
  BootDecision decision = Plan(station, time, offset);
  if (decision.Opens && decision.Cluster == 0) {
    const bool held = previous != 0 && clusters_.contains(previous);
    decision.Cluster = newBoot_(held ? 0 : previous);
    BootCluster made;
    made.Id = decision.Cluster;
    clusters_[made.Id] = made;
  }
  if (decision.Role != ReceptionRole::Member) return decision;
  BootCluster& cluster = clusters_[decision.Cluster];
  cluster.T0 = decision.Running;
  cluster.LentT0 = false;
  if (!cluster.FirstMember || time < *cluster.FirstMember) cluster.FirstMember = time;
  if (!cluster.LastMember || time > *cluster.LastMember) cluster.LastMember = time;
  current_[station] = decision.Cluster;
  return decision;
}

}  // namespace teska::archive
