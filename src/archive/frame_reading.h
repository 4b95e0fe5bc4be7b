// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the archive in its order, for every store alike: boot by boot (by T0), by mission
// time within each, the frames that conflict at one mission time told apart, each frame's
// on-board UTC; the conflicts with their copies and receptions; the check.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_store.h"
#include "archive/boot_table.h"

namespace teska::archive {

// Every frame the query takes, in the archive's order.
void ForEachFrame(ArchiveStore& store, const FrameQuery& query,
                  const std::function<void(const StoredFrame&)>& visit);

// The points of a channel of kind, in the archive's order, from the boot at position
// fromPosition and mission time fromTime on; each told whether another frame stands at its
// boot and mission time.
void ForEachPointInOrder(ArchiveStore& store, const BootTable& boots, FrameKind kind, int valueIndex,
                         std::int64_t fromPosition, std::optional<double> fromTime,
                         const std::function<void(const SeriesPoint&)>& visit);

// Hands each point on to visit with its on-board UTC, as boots (read in the transaction the
// points are read in) place it. Both must outlive what it returns.
std::function<void(const SeriesPoint&)> WithOnBoard(const BootTable& boots,
                                                    const std::function<void(const SeriesPoint&)>& visit);

// One conflict: the frames that disagree at one boot and mission time, each with its copies
// and their receptions, and the channels whose values differ between them.
struct Conflict {
  SlotKey Slot;
  struct Side {
    StoredFrame Frame;
    std::vector<CopyView> Copies;
  };
  std::vector<Side> Frames;   // in the archive's order (Frame.Copy 1, 2, ...)
  std::vector<int> Channels;  // channel numbers whose values differ
};
std::vector<Conflict> ReadConflicts(ArchiveStore& store);
// The conflict at one boot and mission time; none where fewer than two frames stand there.
std::optional<Conflict> ReadConflict(ArchiveStore& store, const BootTable& boots, const SlotKey& slot);

// The database's own check, with the conflicts counted, the clocks suspected and the frames
// an older version completed.
CheckReport CheckArchive(ArchiveStore& store);

}  // namespace teska::archive
