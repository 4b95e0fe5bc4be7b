// SPDX-License-Identifier: GPL-3.0-or-later
// Bringing an archive of an older version up to date, for every store alike: its logs kept
// (paths typed relative then marked as such), every reception it held filed again by the rules
// of this version, in reception-time order, so that boots are found as an import would find
// them, copies are told apart and one station's duplicate receptions are folded into one.
#pragma once

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "archive/archive_store.h"

namespace teska::archive {

// One reception of an older archive: its frame's text as that reception had it (an older
// version kept one text per frame, and a shorter length for a cut copy).
struct OldReception {
  LogId Log = 0;
  std::uint64_t Line = 0;
  std::optional<UtcNanos> Time;
  FrameKind Kind = FrameKind::Syst;
  std::string Text;
  int Blanks = 0;
  // The older version took a longer copy for this reception's frame than this one was.
  bool Completed = false;
};

// An older archive as a store reads it, the archive itself left as it is.
class OldArchive {
 public:
  virtual ~OldArchive() = default;
  virtual int Version() const = 0;
  virtual std::vector<LogRow> Logs() = 0;
  // Every reception: those with a reception time in its order first, then the others by log
  // and line.
  virtual void ForEachReception(const std::function<void(const OldReception&)>& visit) = 0;
};

// Files everything old holds into target, whose tables of this version are empty, inside the
// caller's write transaction of target.
MigrationReport MigrateArchive(OldArchive& old, ArchiveStore& target, const std::atomic<int>* cancel);

}  // namespace teska::archive
