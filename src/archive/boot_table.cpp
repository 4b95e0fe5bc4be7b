// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/boot_table.h"

#include <algorithm>
#include <cmath>

namespace teska::archive {

// Each filed boot's T0 is the lowest T0 of the boots that resolve to it, skipping timeless rows;
// t0_[filed] makes an entry for every filed boot, so one whose boots are all timeless or without
// T0 is still ordered, with no T0.
BootTable::BootTable(std::vector<BootRow> rows) : rows_(std::move(rows)) {
  for (std::size_t i = 0; i < rows_.size(); ++i) index_[rows_[i].Id] = i;
  for (const BootRow& row : rows_) {
    const BootId filed = Resolved(row.Id);
    auto& t0 = t0_[filed];
    if (row.T0 && !row.Timeless && (!t0 || *row.T0 < *t0)) t0 = row.T0;
  }
  for (const auto& [id, t0] : t0_) order_.push_back(id);
  std::sort(order_.begin(), order_.end(), [&](BootId a, BootId b) {
    const auto& ta = t0_.at(a);
    const auto& tb = t0_.at(b);
    // Boots with a T0 come before those without, then by T0, then by id: T0s 5 and none give the
    // one with 5 first.
    if (ta.has_value() != tb.has_value()) return ta.has_value();
    if (ta && *ta != *tb) return *ta < *tb;
    return a < b;
  });
  // Positions count from 1, so the first boot in order is at 1.
  for (std::size_t i = 0; i < order_.size(); ++i) position_[order_[i]] = static_cast<std::int64_t>(i) + 1;
}

BootId BootTable::Resolved(BootId id) const {
  // Follows Target links until an unknown id, a zero target or a self-target; after 64 hops it
  // stops and returns the id it has reached.
  for (int hops = 0; hops < 64; ++hops) {
    const auto found = index_.find(id);
    if (found == index_.end()) return id;
    const BootRow& row = rows_[found->second];
    if (row.Target == 0 || row.Target == id) return id;
    id = row.Target;
  }
  return id;
}

std::int64_t BootTable::PositionOf(BootId id) const {
  const auto found = position_.find(id);
  // An unknown boot is placed after all: with three filed boots it gets 4.
  return found == position_.end() ? static_cast<std::int64_t>(order_.size()) + 1 : found->second;
}

std::optional<UtcNanos> BootTable::T0Of(BootId id) const {
  const auto found = t0_.find(id);
  return found == t0_.end() ? std::nullopt : found->second;
}

const BootRow* BootTable::Row(BootId id) const {
  const auto found = index_.find(id);
  return found == index_.end() ? nullptr : &rows_[found->second];
}

std::optional<UtcNanos> BootTable::OnBoard(const FrameRow& frame) const {
  const std::optional<double> time = frame.MissionTime();
  if (!time) return std::nullopt;
  return OnBoard(T0Of(frame.Boot), *time, frame.Marks);
}

std::optional<UtcNanos> BootTable::OnBoard(std::optional<UtcNanos> t0, double missionTime,
                                           std::uint8_t marks) {
  // There is no on-board time without a T0, for a frame marked ahead or implausible, or where the
  // mission time is implausible.
  if (!t0 || (marks & (MarkAhead | MarkImplausible)) != 0 || !PlausibleMissionTime(missionTime))
    return std::nullopt;
  // Mission time is in seconds, rounded to nanoseconds: 12.5 s gives T0 + 12,500,000,000.
  return *t0 + std::llround(missionTime * 1e9);
}

}  // namespace teska::archive
