// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/station_rename.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "archive/frame_filing.h"
#include "archive/station_name.h"
#include "archive/write_attempts.h"

namespace teska::archive {
namespace {

std::optional<StationRow> StationNamed(ArchiveStore& store, const std::string& name) {
  for (StationRow& station : store.Stations()) {
    if (station.Name == name) return std::move(station);
  }
  return std::nullopt;
}

template <typename T>
std::optional<T> Earlier(const std::optional<T>& a, const std::optional<T>& b) {
  return a && b ? std::min(a, b) : a ? a : b;
}

template <typename T>
std::optional<T> Later(const std::optional<T>& a, const std::optional<T>& b) {
  return a && b ? std::max(a, b) : a ? a : b;
}

// The station row of to once from's receptions are its own: the boot finder goes on from
// the boot of the latest member, whichever name received it.
StationRow MergedStation(const StationRow& from, StationRow to) {
  const bool fromLater = from.LastMember && (!to.LastMember || *from.LastMember > *to.LastMember);
  if (fromLater || to.Current == 0) to.Current = from.Current;
  to.FirstMember = Earlier(from.FirstMember, to.FirstMember);
  to.LastMember = Later(from.LastMember, to.LastMember);
  return to;
}

// One log of a path from two of its imports under the two names: the lines of both, the
// counts of every import, and where the later import left it, from which the next goes on.
LogRow MergedLog(const LogRow& from, LogRow to) {
  const LogRow& later = from.LastImport > to.LastImport ? from : to;
  to.Size = later.Size;
  to.Hash = later.Hash;
  to.Read = later.Read;
  to.TimelessBoot = later.TimelessBoot;
  to.TimelessLast = later.TimelessLast;
  to.FirstImport = std::min(from.FirstImport, to.FirstImport);
  to.LastImport = std::max(from.LastImport, to.LastImport);
  to.FramesRead += from.FramesRead;
  to.NewFrames += from.NewFrames;
  to.NewReceptions += from.NewReceptions;
  to.Rewritten += from.Rewritten;
  to.AsTyped = to.AsTyped || from.AsTyped;
  return to;
}

void RefileReceptions(ArchiveStore& store, const StationRow& from, const std::string& to,
                      const std::atomic<int>* cancel, StationRename& result) {
  const StationId target = store.Station(to);
  FrameFiler filer(store);
  const std::vector<ReceptionRow> coinciding = store.CoincidingReceptions(from.Id, target);
  for (const ReceptionRow& reception : coinciding) {
    StopIfCancelled(store, cancel);
    if (filer.Restation(reception, target)) ++result.Merged;
  }
  result.Receptions = coinciding.size() + store.MoveReceptions(from.Id, target);
  filer.SettleTouched();
  store.MoveForwarding(from.Id, target);
  store.UpdateStation(MergedStation(from, *StationNamed(store, to)));
  store.DeleteStation(from.Id);
}

void RefileLogs(ArchiveStore& store, const std::string& from, const std::string& to, StationRename& result) {
  for (LogRow log : store.LogsOf(from)) {
    ++result.Logs;
    if (const std::optional<LogRow> same = store.FindLog(to, log.Path)) {
      store.MoveLogLines(log.Id, same->Id);
      store.DeleteLog(log.Id);
      store.UpdateLog(MergedLog(log, *same));
      ++result.LogsMerged;
      continue;
    }
    log.Station = to;
    store.UpdateLog(log);
  }
}

// A boot opened by a reception of from was opened by to's, which it now is (a boot made by
// hand is no station's).
void RefileOpenings(ArchiveStore& store, const std::string& from, const std::string& to) {
  for (BootRow boot : store.BootRows()) {
    if (boot.OpenedStation != from || boot.SplitFrom != 0) continue;
    boot.OpenedStation = to;
    store.UpdateBoot(boot);
  }
}

std::string NamesProblem(const std::string& from, const std::string& to) {
  if (const std::string problem = StationNameProblem(from); !problem.empty())
    return "the old name: " + problem;
  if (const std::string problem = StationNameProblem(to); !problem.empty()) return "the new name: " + problem;
  if (from == to) return "the old and the new name are the same: nothing to refile";
  return {};
}

}  // namespace

bool HoldsStation(ArchiveStore& store, const std::string& station) {
  const Transaction reading = store.BeginReadUnlessOpen();
  return !store.LogsOf(station).empty();
}

StationRename RenameStation(ArchiveStore& store, const std::string& from, const std::string& to,
                            const std::atomic<int>* cancel) {
  if (std::string problem = NamesProblem(from, to); !problem.empty()) return {std::move(problem)};
  return InOneTransaction(store, cancel, [&] {
    StationRename result;
    const std::optional<StationRow> station = StationNamed(store, from);
    if (!station && store.LogsOf(from).empty()) {
      result.Problem = "no station " + from + " in the archive";
      return result;
    }
    if (station) RefileReceptions(store, *station, to, cancel, result);
    RefileLogs(store, from, to, result);
    RefileOpenings(store, from, to);
    return result;
  });
}

}  // namespace teska::archive
