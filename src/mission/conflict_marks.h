// SPDX-License-Identifier: GPL-3.0-or-later
// The frames whose copies disagree, as the mission window marks them: where the plot shows
// them, and what its read-out tells of them, read from the archive as the conflicts
// listing reads them.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_store.h"
#include "mission/mission_series.h"
#include "present/trend/time_placement.h"

namespace teska::mission {

// The placed frames that conflict with another at their boot and mission time, in axis order.
struct ConflictPlaces {
  std::vector<double> X;            // their places on the axis
  std::vector<std::size_t> Placed;  // their indexes among the placed frames

  bool operator==(const ConflictPlaces&) const = default;
};

// Of frames placed at x (ascending) by place from timeline, those marked as conflicting.
ConflictPlaces ConflictsAmong(std::span<const double> x, const trend::Placement& place,
                              const Timeline& timeline);

// The conflicting frame that a plot columns wide over left to right draws in column, by the
// rule the read-out follows, the one nearest cursor where there are several: its index
// among the placed frames. None where the column holds none.
std::optional<std::size_t> ConflictInColumn(const ConflictPlaces& conflicts, double left, double right,
                                            int columns, int column, double cursor);

// A conflict as the read-out tells it.
struct ConflictSummary {
  std::size_t Copies = 0;                          // frames that disagree
  std::vector<int> Channels;                       // whose values differ
  std::vector<std::vector<std::string>> Stations;  // per copy, in the archive's order: who heard it
};

// The conflict at one boot and mission time of kind; none where nothing conflicts there.
std::optional<ConflictSummary> ReadConflictAt(archive::ArchiveStore& store, FrameKind kind,
                                              archive::BootId boot, double missionTime);

// "conflict: 2 copies disagree on Battery Voltage; copy 1 from alpha, copy 2 from beta".
std::string ConflictText(const ConflictSummary& conflict);

}  // namespace teska::mission
