// SPDX-License-Identifier: GPL-3.0-or-later
// Refiling one station's receptions and logs under another name: a machine that filed its
// adds under its host name before its station name was set, or a station renamed. The one
// road for every front end.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "archive/archive_store.h"

namespace teska::archive {

// What a rename did, or why it did nothing.
struct [[nodiscard]] StationRename {
  std::string Problem;           // why nothing was refiled; empty when it was done
  std::uint64_t Receptions = 0;  // receptions of the old name refiled, those merged included
  std::uint64_t Merged = 0;      // of them, merged into the new name's reception of the same frame and time
  std::uint64_t Logs = 0;        // logs refiled, those merged included
  std::uint64_t LogsMerged = 0;  // of them, merged into the new name's log of the same path
};

// Whether the archive holds anything of a station of that name: logs filed under it, whose
// lines hold every reception of it (a station whose logs were all removed holds none).
bool HoldsStation(ArchiveStore& store, const std::string& station);

// Files every reception and log of station from under station to, in one transaction. Both
// names must pass the station-name rule and differ, and from must be one the archive holds.
// A reception that to holds already (the same frame at the same time) is one hearing: the two
// merge as an import merges them, keeping every line of every log; a log of from at a path to
// has a log at too is merged into that one, keeping every line and the state of the later
// import. Boots, copies and conflicts stay as they are. Throws ArchiveFailure when the
// archive fails or cancel is set; the archive is then as it was.
StationRename RenameStation(ArchiveStore& store, const std::string& from, const std::string& to,
                            const std::atomic<int>* cancel);

}  // namespace teska::archive
