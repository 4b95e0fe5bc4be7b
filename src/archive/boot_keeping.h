// SPDX-License-Identifier: GPL-3.0-or-later
// Keeping the archive's boots true while receptions come and go: an import's receptions
// decided as they are read (finally where they come after every reception the archive held,
// else again from the earliest of them once all are in), runs of lines without reception time
// given the boot whose frames they share, a hand-made split or join kept for every later
// import, and the boots' order. Every change of a reception's boot files it again.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_store.h"
#include "archive/boot_finder.h"
#include "archive/frame_filing.h"

namespace teska::archive {

class BootKeeper {
 public:
  // Reads the boots and stations as they stand.
  explicit BootKeeper(ArchiveStore& store);

  // A timed reception of an import, in reading order, from station in log.
  BootDecision Decide(StationId station, const std::string& log, UtcNanos time, double missionTime);
  // A reception without reception time, in log's reading order: log's run of such lines, a
  // further one where mission time falls back by more than the tolerance.
  BootDecision DecideTimeless(LogRow& log, double missionTime);
  // The boot a reception decided into a boot is filed under.
  BootId TargetOf(BootId cluster) const;
  // Whether every decision so far is final: none came before a reception taken earlier.
  bool DecisionsFinal() const { return !replayFrom_; }

  // After an import's copies are filed: takes the receptions again where needed, gives the
  // runs without time their boot and keeps the boots' order; changes are filed through filer.
  void Finish(FrameFiler& filer);
  // Takes every timed reception from t0 on again (some were taken out, or changed), then as Finish.
  void ReplayFrom(UtcNanos t0, FrameFiler& filer);
  // As Finish, without any import: the runs without time and the order.
  void Settle(FrameFiler& filer);

  // By hand: the frames of joined are filed under keep from now on. Empty, or why not.
  std::string Join(BootId keep, BootId joined, FrameFiler& filer);
  // By hand: the boot that received frames on both sides of at is split there; the new boot,
  // or why not.
  std::optional<BootId> Split(UtcNanos at, FrameFiler& filer, std::string& why);

  // The boots this keeper opened, and any boot's row as it now stands.
  const std::vector<BootId>& Opened() const { return opened_; }
  const BootRow* Row(BootId id) const {
    const auto found = rows_.find(id);
    return found == rows_.end() ? nullptr : &found->second;
  }
  // A boot that lost receptions: gone at the end, where it holds none.
  void MayBeEmpty(BootId boot) { mayBeEmpty_.insert(boot); }

 private:
  struct Opening {
    std::string Station;
    std::string Log;
    std::optional<UtcNanos> Time;
    std::optional<UtcNanos> Offset;
  };

  void Load();
  std::unique_ptr<BootFinder> FinderOf(std::vector<BootCluster> clusters,
                                       std::map<StationId, BootId> current);
  std::vector<BootCluster> ClustersAsOfEnd() const;
  BootId NewBoot(BootId previous);
  void Replay(UtcNanos t0, FrameFiler& filer);
  void Persist();
  void NoteMember(StationId station, UtcNanos time);
  void EvaluateTimeless(FrameFiler& filer);
  BootId BestBootFor(const BootRow& run);
  std::map<BootId, BootId> ResolvedTargets() const;
  void RefileMoved(const std::map<BootId, BootId>& before, FrameFiler& filer);
  void KeepOrder();
  void DeleteEmpty();
  void Hold();
  std::string StationName(StationId id) const;

  ArchiveStore& store_;
  std::map<BootId, BootRow> rows_;
  std::map<StationId, StationRow> stations_;
  std::unique_ptr<BootFinder> finder_;
  std::optional<UtcNanos> latest_;      // the latest reception time taken so far
  std::optional<UtcNanos> firstTime_;   // this import's earliest
  std::optional<UtcNanos> replayFrom_;  // where decisions were provisional from
  bool held_ = false;
  Opening opening_;
  std::vector<BootId> opened_;
  std::set<BootId> mayBeEmpty_;
  // Stations whose members this keeper took: their first and latest member.
  std::map<StationId, std::pair<UtcNanos, UtcNanos>> members_;
};

// Boots that hold one station's receptions only and whose frames (a sample of them) another
// boot holds too: of every boot, or of the boots given, each with the one station it holds.
std::vector<ClockSuspect> FindClockSuspects(ArchiveStore& store);
std::vector<ClockSuspect> FindClockSuspects(ArchiveStore& store, const std::map<BootId, std::string>& boots);

}  // namespace teska::archive
