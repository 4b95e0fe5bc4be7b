// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/boot_keeping.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <utility>

#include "archive/archive_error.h"
#include "archive/boot_table.h"
#include "archive/frame_identity.h"

namespace teska::archive {
namespace {

// How many frames of a boot are looked at for the same frames in another.
constexpr std::size_t SuspectSample = 32;

// Cuts the text FormatUtc gives down to date and minute, joined by a space: the first ten
// characters, then five from position 11, so a time of 12:34:56 gives "YYYY-MM-DD 12:34". It
// relies on FormatUtc keeping that fixed layout.
std::string MinuteOf(UtcNanos time) {
  std::string text = FormatUtc(time);  // YYYY-MM-DDThh:mm:ss...Z
  return text.substr(0, 10) + " " + text.substr(11, 5);
}

// Where the path ends in a separator its filename is empty, and the whole path is kept as the name
// instead.
std::string BaseName(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  return name.empty() ? path : name;
}

}  // namespace

// The latest stored reception time is read after loading, so that Decide can tell a reception
// older than anything stored, which forces a replay.
BootKeeper::BootKeeper(ArchiveStore& store) : store_(store) {
  Load();
  latest_ = store_.LatestReceptionTime();
}

// Rebuilds every in-memory view from the store and throws away the finder's state. Stations with
// no current boot (0) stay out of the finder's map, so such a station counts as having joined
// none.
void BootKeeper::Load() {
  rows_.clear();
  for (BootRow& row : store_.BootRows()) rows_[row.Id] = std::move(row);
  stations_.clear();
  std::map<StationId, BootId> current;
  for (StationRow& station : store_.Stations()) {
    if (station.Current != 0) current[station.Id] = station.Current;
    stations_[station.Id] = std::move(station);
  }
  finder_ = FinderOf(ClustersAsOfEnd(), std::move(current));
}

std::unique_ptr<BootFinder> BootKeeper::FinderOf(std::vector<BootCluster> clusters,
                                                 std::map<StationId, BootId> current) {
  // The callback captures this, so the finder must not outlive the keeper; every boot the finder
  // opens becomes a stored row through NewBoot.
  return std::make_unique<BootFinder>(std::move(clusters), std::move(current),
                                      [this](BootId previous) { return NewBoot(previous); });
}

// Every boot as it stands after the latest reception: the finder's state for receptions to come.
std::vector<BootCluster> BootKeeper::ClustersAsOfEnd() const {
  std::vector<BootCluster> clusters;
  for (const auto& [id, row] : rows_) {
    // Boots without time never reach the finder, so no timed reception can ever join one.
    if (row.Timeless) continue;
    BootCluster cluster;
    cluster.Id = id;
    cluster.T0 = row.T0;
    cluster.FirstMember = row.FirstMember;
    cluster.LastMember = row.LastMember;
    cluster.SplitTarget = row.SplitFrom != 0;
    // Where several boots name this one as SplitFrom, the highest id wins, because the map is
    // walked in id order and each match overwrites the last.
    for (const auto& [other, split] : rows_) {
      if (split.SplitFrom == id) {
        cluster.SplitInto = other;
        cluster.SplitAt = split.SplitAt;
      }
    }
    clusters.push_back(cluster);
  }
  return clusters;
}

BootId BootKeeper::NewBoot(BootId previous) {
  // The finder passes a previous id only when it holds no such boot. A row that exists here but
  // was left out of a replay's starting boots therefore gets its old id back rather than a new
  // row.
  if (previous != 0 && rows_.contains(previous)) return previous;
  BootRow row;
  // opening_ must be set by the caller just before Take, since the name, T0 and opening station
  // and log all come from the reception that opened the boot.
  if (opening_.Offset) {
    row.Name = "T0 " + MinuteOf(*opening_.Offset);
  } else {
    row.Name = opening_.Time ? "opened " + MinuteOf(*opening_.Time) : "opened without T0";
  }
  row.T0 = opening_.Offset;
  row.OpenedT0 = opening_.Offset;
  row.OpenedStation = opening_.Station;
  row.OpenedLog = opening_.Log;
  row.Id = store_.InsertBoot(row);
  rows_[row.Id] = row;
  // Replay looks through opened_ to name the boots it opened after the log of their first
  // reception.
  opened_.push_back(row.Id);
  return row.Id;
}

std::string BootKeeper::StationName(StationId id) const {
  const auto found = stations_.find(id);
  return found == stations_.end() ? std::string() : found->second.Name;
}

void BootKeeper::Hold() {
  // Holds at most once per keeper. Once another writer has changed boots, Load replaces the
  // finder. Replaying from the earliest time of this import then decides all of its receptions
  // again against those boots.
  if (held_) return;
  held_ = true;
  if (store_.HoldBoots()) {
    // Another writer found boots meanwhile: this import's receptions are taken again with them.
    Load();
    if (firstTime_) replayFrom_ = replayFrom_ ? std::min(*replayFrom_, *firstTime_) : *firstTime_;
  }
}

void BootKeeper::NoteMember(StationId station, UtcNanos time) {
  // The first reception of a station records (time, time); later ones only widen the span. Persist
  // merges the span into the station's stored first and last member.
  auto [found, made] = members_.emplace(station, std::pair(time, time));
  if (made) return;
  found->second.first = std::min(found->second.first, time);
  found->second.second = std::max(found->second.second, time);
}

BootDecision BootKeeper::Decide(StationId station, const std::string& log, UtcNanos time,
                                double missionTime) {
  // The finder needs receptions in time order. One older than the latest seen, stored or imported,
  // marks where a replay must start, and the earliest such time is kept.
  if (latest_ && time < *latest_) replayFrom_ = replayFrom_ ? std::min(*replayFrom_, time) : time;
  firstTime_ = firstTime_ ? std::min(*firstTime_, time) : time;
  latest_ = latest_ ? std::max(*latest_, time) : time;
  const std::optional<UtcNanos> offset = OffsetFor(time, missionTime);
  // Planning first lets the boots be held before a boot is opened. Should Hold reload, Take below
  // runs on the new finder.
  if (finder_->Plan(station, time, offset).Opens) Hold();
  opening_ = {StationName(station), log, time, offset};
  // opening_ is filled before Take because Take may call NewBoot, which reads it.
  const BootDecision decision = finder_->Take(station, time, offset);
  if (decision.Role == ReceptionRole::Member) NoteMember(station, time);
  return decision;
}

BootDecision BootKeeper::DecideTimeless(LogRow& log, double missionTime) {
  BootDecision decision;
  // A mission time outside the plausible range still goes to the log's boot without time. It does
  // not move TimelessLast, though, and never starts a new run.
  decision.Role = PlausibleMissionTime(missionTime) ? ReceptionRole::WithoutTime : ReceptionRole::Implausible;
  // A fall of more than the tolerance means a reboot within the log. With TimelessLast at 5000 s
  // and a tolerance of 1200 s, a mission time of 3700 s opens a new run, while 3900 s does not.
  const bool fallsBack = decision.Role == ReceptionRole::WithoutTime && log.TimelessLast &&
                         missionTime < *log.TimelessLast - static_cast<double>(BootTolerance) / 1e9;
  if (log.TimelessBoot == 0 || !rows_.contains(log.TimelessBoot) || fallsBack) {
    BootRow row;
    row.Timeless = true;
    row.Name = "without time, " + BaseName(log.Path);
    row.OpenedStation = log.Station;
    row.OpenedLog = log.Path;
    row.Id = store_.InsertBoot(row);
    rows_[row.Id] = row;
    opened_.push_back(row.Id);
    log.TimelessBoot = row.Id;
    // TimelessLast is cleared so that the new run's first mission time starts its own sequence.
    log.TimelessLast.reset();
  }
  if (decision.Role == ReceptionRole::WithoutTime) log.TimelessLast = missionTime;
  decision.Cluster = log.TimelessBoot;
  return decision;
}

BootId BootKeeper::TargetOf(BootId cluster) const {
  // Follows a chain of joins for at most 64 hops. It stops at an unknown row, at a boot with no
  // target, or at one that names itself; past the limit, it returns wherever the walk stopped.
  for (int hops = 0; hops < 64; ++hops) {
    const auto found = rows_.find(cluster);
    if (found == rows_.end() || found->second.Target == 0 || found->second.Target == cluster) return cluster;
    cluster = found->second.Target;
  }
  return cluster;
}

void BootKeeper::Finish(FrameFiler& filer) {
  // Replay runs Persist itself, so only the in-order case needs it here.
  filer.SettleTouched();
  Hold();
  if (replayFrom_) {
    Replay(*replayFrom_, filer);
  } else {
    Persist();
  }
  Settle(filer);
}

void BootKeeper::ReplayFrom(UtcNanos t0, FrameFiler& filer) {
  // Runs the same sequence as Finish, but the replay starts at a time given by the caller (Split)
  // rather than at one found during import.
  filer.SettleTouched();
  Hold();
  Replay(t0, filer);
  Settle(filer);
}

void BootKeeper::Settle(FrameFiler& filer) {
  Hold();
  // Order matters here. Judging runs without time may refile receptions and leave boots empty, and
  // deleting those must come before positions are recomputed.
  EvaluateTimeless(filer);
  DeleteEmpty();
  KeepOrder();
  filer.SettleTouched();
}

// The finder's state at t0 is what the stored receptions before it made: each boot's T0 as
// its latest member before t0 left it, each station's boot as its latest member did.
void BootKeeper::Replay(UtcNanos t0, FrameFiler& filer) {
  // Load first, so the rows and splits the starting state is built from are the stored ones.
  Load();
  std::map<BootId, BootCluster> clusters;
  std::set<BootId> wanted;  // boots whose T0 at t0 lies with a member before it
  for (BootCluster& cluster : ClustersAsOfEnd()) {
    const BootRow& row = rows_.at(cluster.Id);
    // Worked example: a boot with first member 10:00 and last 12:00, replayed from 11:00, is
    // opened and wanted. Its T0 and last member must come from its latest member before 11:00.
    const bool opened = row.FirstMember && *row.FirstMember < t0;
    const bool awaiting = !row.FirstMember && row.SplitFrom == 0;
    // A boot whose first member is at or after t0 is left out, unless it is a split or still
    // awaits a first member. The replay reopens it, and NewBoot gives back its id.
    if (!opened && !awaiting && row.SplitFrom == 0) continue;
    if (!opened) {
      // A split kept without members before t0 predicts only with the T0 its origin lends it, so
      // its own T0 and members are cleared.
      cluster.T0.reset();
      cluster.FirstMember.reset();
      cluster.LastMember.reset();
    } else if (row.LastMember && *row.LastMember >= t0) {
      wanted.insert(cluster.Id);
    }
    clusters[cluster.Id] = cluster;
  }
  // A split's boot is kept only beside the boot it splits.
  for (auto it = clusters.begin(); it != clusters.end();) {
    const BootRow& row = rows_.at(it->first);
    it = row.SplitFrom != 0 && !clusters.contains(row.SplitFrom) ? clusters.erase(it) : std::next(it);
  }
  std::map<StationId, BootId> current;
  std::set<StationId> stationsWanted;
  for (const auto& [id, station] : stations_) {
    if (!station.FirstMember || *station.FirstMember >= t0) continue;
    // Stations whose last member came before t0 keep their stored boot. Those with members on both
    // sides must look up their latest member before t0, and those with none before t0 start
    // without a boot.
    if (station.LastMember && *station.LastMember < t0) {
      current[id] = station.Current;
    } else {
      stationsWanted.insert(id);
    }
  }
  if (!wanted.empty() || !stationsWanted.empty()) {
    // The first match per boot and per station is taken as its latest before t0. The walk must
    // therefore run newest first, and the callback ends it as soon as nothing is left to find.
    store_.ForEachTimedReception(t0, true, [&](const ReceptionRow& r) {
      if (r.Role != ReceptionRole::Member) return true;
      if (wanted.erase(r.Cluster) > 0) {
        clusters[r.Cluster].T0 = r.Running;
        clusters[r.Cluster].LastMember = r.Time;
      }
      if (stationsWanted.erase(r.Station) > 0) current[r.Station] = r.Cluster;
      return !wanted.empty() || !stationsWanted.empty();
    });
  }
  std::vector<BootCluster> start;
  for (auto& [id, cluster] : clusters) start.push_back(cluster);
  finder_ = FinderOf(std::move(start), std::move(current));
  // Spans are rebuilt from the replayed receptions, so the spans of the import before the replay
  // must not be merged again.
  members_.clear();

  struct Change {
    ReceptionRow Before;
    BootDecision After;
  };
  std::vector<Change> changes;
  store_.ForEachTimedReception(t0, false, [&](const ReceptionRow& r) {
    // Receptions without reception time or mission time have no part in finding boots and keep
    // their filing.
    if (r.Role == ReceptionRole::Untimed || r.Role == ReceptionRole::WithoutTime) return true;
    opening_ = {StationName(r.Station), {}, r.Time, r.Offset};
    // Passing the stored boot as the hint lets a boot that was dropped from the starting state be
    // reopened under the same id.
    const BootDecision decision = finder_->Take(r.Station, *r.Time, r.Offset, r.Cluster);
    if (decision.Role == ReceptionRole::Member) NoteMember(r.Station, *r.Time);
    if (decision.Cluster != r.Cluster || decision.Role != r.Role || decision.Running != r.Running)
      changes.push_back({r, decision});
    return true;
  });
  for (const BootId id : opened_) {
    // A boot the replay opened is named after the log of the reception that opened it.
    BootRow& row = rows_.at(id);
    if (!row.OpenedLog.empty() || row.Timeless) continue;
    for (const Change& change : changes) {
      // The first change that opened this boot names it. The row is stored even when no first line
      // is found.
      if (change.After.Cluster != id || !change.After.Opens) continue;
      if (const auto line = store_.FirstLineOf(change.Before.Id)) row.OpenedLog = line->Path;
      store_.UpdateBoot(row);
      break;
    }
  }
  for (const Change& change : changes) {
    // The old boot may be left without receptions, so it is queued for DeleteEmpty. The reception
    // is filed under the final target of its new boot.
    MayBeEmpty(change.Before.Cluster);
    ReceptionRow after = change.Before;
    after.Cluster = change.After.Cluster;
    after.Role = change.After.Role;
    after.Running = change.After.Running;
    filer.Refile(after, TargetOf(after.Cluster));
  }
  Persist();
}

// Keeps what the finder holds: each boot's T0 and members, each station's boot.
void BootKeeper::Persist() {
  for (const auto& [id, cluster] : finder_->Clusters()) {
    auto found = rows_.find(id);
    if (found == rows_.end()) continue;
    BootRow row = found->second;
    // A lent T0 is only a prediction, so the row keeps its own stored T0 until a member sets one.
    if (!cluster.LentT0) row.T0 = cluster.T0;
    if (!row.OpenedT0) row.OpenedT0 = row.T0;
    row.FirstMember = cluster.FirstMember;
    row.LastMember = cluster.LastMember;
    // Unchanged rows are not written back.
    if (row.T0 == found->second.T0 && row.FirstMember == found->second.FirstMember &&
        row.LastMember == found->second.LastMember && row.OpenedT0 == found->second.OpenedT0) {
      continue;
    }
    store_.UpdateBoot(row);
    found->second = row;
  }
  for (const auto& [id, boot] : finder_->Current()) {
    auto found = stations_.find(id);
    if (found == stations_.end()) continue;
    StationRow row = found->second;
    row.Current = boot;
    if (const auto span = members_.find(id); span != members_.end()) {
      if (!row.FirstMember || span->second.first < *row.FirstMember) row.FirstMember = span->second.first;
      if (!row.LastMember || span->second.second > *row.LastMember) row.LastMember = span->second.second;
    }
    if (row.Current == found->second.Current && row.FirstMember == found->second.FirstMember &&
        row.LastMember == found->second.LastMember) {
      continue;
    }
    store_.UpdateStation(row);
    found->second = row;
  }
}

std::map<BootId, BootId> BootKeeper::ResolvedTargets() const {
  std::map<BootId, BootId> targets;
  // A snapshot of every boot's final target. Comparing a snapshot taken before a change with one
  // taken after shows which boots must be refiled.
  for (const auto& [id, row] : rows_) targets[id] = TargetOf(id);
  return targets;
}

// Files again every reception of each boot whose frames now go elsewhere.
void BootKeeper::RefileMoved(const std::map<BootId, BootId>& before, FrameFiler& filer) {
  for (const auto& [id, target] : ResolvedTargets()) {
    const auto old = before.find(id);
    // A boot missing from the snapshot before, such as one just made, is always refiled.
    if (old != before.end() && old->second == target) continue;
    const BootRow* row = rows_.contains(id) ? &rows_.at(id) : nullptr;
    for (const ReceptionRow& reception : store_.ReceptionsOfCluster(id, row != nullptr && row->Timeless))
      filer.Refile(reception, target);
  }
}

// A run of lines without reception time goes to the boot with the most frames equal to its
// own (at their mission time, agreeing in every value both carry, and received by others),
// of those with a T0 first; on a tie, or without any, it is a boot of its own.
BootId BootKeeper::BestBootFor(const BootRow& run) {
  struct Frame {
    FrameKind Kind;
    TelemetryRecord Record;
  };
  std::vector<Frame> frames;
  std::set<CopyId> seen;
  for (const ReceptionRow& reception : store_.ReceptionsOfCluster(run.Id, true)) {
    // Each copy counts once, and only the run's own receptions without time take part.
    if (reception.Role != ReceptionRole::WithoutTime || !seen.insert(reception.Copy).second) continue;
    const std::optional<CopyRow> copy = store_.CopyById(reception.Copy);
    if (!copy) continue;
    const std::optional<SlotFrame> frame = store_.FrameWithCopies(copy->Frame);
    if (!frame || !frame->Frame.MissionTime()) continue;
    Frame mine{frame->Frame.Kind, {}};
    DecodeCopy(mine.Kind, copy->Text, copy->Blanks, mine.Record);
    // Value[0] is used as the slot key when looking up frames in other boots, so a record without
    // it cannot be compared.
    if (mine.Record.Has(0)) frames.push_back(std::move(mine));
  }
  const BootTable table([this] {
    std::vector<BootRow> rows;
    for (const auto& [id, row] : rows_) rows.push_back(row);
    return rows;
  }());
  std::map<BootId, std::uint64_t> timed;
  std::map<BootId, std::uint64_t> timeless;
  for (const BootId boot : table.Order()) {
    if (boot == run.Id) continue;
    std::uint64_t equal = 0;
    for (const Frame& frame : frames) {
      bool held = false;
      for (const SlotFrame& other : store_.Slot(frame.Kind, boot, frame.Record.Value[0])) {
        // Once some agreeing frame has a reception outside this run, the rest of the slot is
        // skipped.
        if (held || !Agree(other.Frame.Record, frame.Record)) continue;
        for (const ReceptionRow& r : store_.ReceptionsOfFrame(other.Frame.Id))
          held = held || r.Cluster != run.Id;
      }
      if (held) ++equal;
    }
    if (equal == 0) continue;
    if (table.T0Of(boot)) {
      timed[boot] = equal;
    } else if (boot < run.Id) {
      // Of two runs without time that share frames, the later joins the earlier.
      timeless[boot] = equal;
    }
  }
  // Boots with T0 are tried first. A tie there keeps the run on its own without looking at runs
  // without time. Worked example: counts {A:5, B:3} choose A, while {A:5, B:5} leave the run a
  // boot of its own.
  for (const auto* counts : {&timed, &timeless}) {
    BootId best = 0;
    std::uint64_t most = 0;
    bool tie = false;
    for (const auto& [boot, equal] : *counts) {
      if (equal > most) {
        best = boot;
        most = equal;
        tie = false;
      } else if (equal == most) {
        tie = true;
      }
    }
    if (best != 0 && !tie) return best;
    if (tie) return run.Id;
  }
  return run.Id;
}

void BootKeeper::EvaluateTimeless(FrameFiler& filer) {
  // Runs joined by hand are never judged again, so when only those exist there is nothing to do.
  const auto runs = std::count_if(rows_.begin(), rows_.end(), [](const auto& entry) {
    return entry.second.Timeless && !entry.second.JoinedByHand;
  });
  if (runs == 0) return;
  const std::map<BootId, BootId> before = ResolvedTargets();
  // One run's new target can change which frames others see as received elsewhere, so judging is
  // repeated until nothing changes, for at most three rounds.
  for (int round = 0; round < 3; ++round) {
    bool changed = false;
    for (auto& [id, row] : rows_) {
      if (!row.Timeless || row.JoinedByHand) continue;
      const BootId best = BestBootFor(row);
      // Target 0 means the run is filed under itself.
      const BootId target = best == id ? 0 : best;
      if (row.Target == target) continue;
      // A run never joins a boot that is filed under the run itself.
      if (target != 0 && TargetOf(target) == id) continue;
      row.Target = target;
      store_.UpdateBoot(row);
      changed = true;
    }
    if (!changed) break;
  }
  RefileMoved(before, filer);
}

// A boot that lost receptions and is left without any goes, unless a split or a join still
// names it.
void BootKeeper::DeleteEmpty() {
  // The pending list is taken and cleared in one step. A split's boot is never deleted here.
  for (const BootId id : std::exchange(mayBeEmpty_, {})) {
    const auto found = rows_.find(id);
    if (found == rows_.end() || found->second.SplitFrom != 0) continue;
    const bool named = std::any_of(rows_.begin(), rows_.end(), [&](const auto& entry) {
      // A boot that names itself as target does not count as being named by a join.
      return entry.second.SplitFrom == id || (entry.second.Target == id && entry.first != id);
    });
    if (named || store_.ClusterHeld(id)) continue;
    store_.DeleteBoot(id);
    rows_.erase(found);
  }
}

void BootKeeper::KeepOrder() {
  std::vector<BootRow> rows;
  for (const auto& [id, row] : rows_) rows.push_back(row);
  const BootTable table(std::move(rows));
  for (auto& [id, row] : rows_) {
    // Only boots filed under themselves get a position from the table; joined boots get 0. Only
    // changed rows are written.
    const std::int64_t position = table.Resolved(id) == id ? table.PositionOf(id) : 0;
    if (row.Position == position) continue;
    row.Position = position;
    store_.UpdateBoot(row);
  }
}

std::string BootKeeper::Join(BootId keep, BootId joined, FrameFiler& filer) {
  Hold();
  Load();
  // On success the result is empty; otherwise it is a message for the user. Both boots must exist
  // and must not already be joined elsewhere.
  if (keep == joined) return "a boot cannot be joined to itself";
  for (const BootId id : {keep, joined}) {
    if (!rows_.contains(id) || TargetOf(id) != id) return "no boot " + std::to_string(id);
  }
  const std::map<BootId, BootId> before = ResolvedTargets();
  BootRow& row = rows_.at(joined);
  row.Target = keep;
  // Marked as joined by hand, the boot is skipped by EvaluateTimeless and its target is never
  // changed automatically.
  row.JoinedByHand = true;
  store_.UpdateBoot(row);
  RefileMoved(before, filer);
  Settle(filer);
  return {};
}

std::optional<BootId> BootKeeper::Split(UtcNanos at, FrameFiler& filer, std::string& why) {
  Hold();
  Load();
  const BootRow* split = nullptr;
  for (const auto& [id, row] : rows_) {
    // Only a timed boot with members both before and from the given time can be split.
    if (row.Timeless || !row.FirstMember || !row.LastMember || *row.FirstMember >= at || *row.LastMember < at)
      continue;
    // Of several candidates, the one with the latest T0 is chosen; a boot without T0 is taken only
    // while nothing was chosen before it.
    if (split == nullptr || (row.T0 && (!split->T0 || *row.T0 > *split->T0))) split = &row;
  }
  if (split == nullptr) {
    why = "no boot received frames both before and from " + FormatUtc(at);
    return std::nullopt;
  }
  BootRow made;
  made.SplitFrom = split->Id;
  made.SplitAt = at;
  made.Name = "split of boot " + std::to_string(split->Id) + " at " + MinuteOf(at);
  made.OpenedStation = "(by hand)";
  made.Id = store_.InsertBoot(made);
  // A later split of the same boot now splits this one.
  for (auto& [id, row] : rows_) {
    // Later splits of the same boot are relinked, so the boots form a chain: original, this split,
    // then the later split.
    if (row.SplitFrom != split->Id || !row.SplitAt || *row.SplitAt <= at) continue;
    row.SplitFrom = made.Id;
    store_.UpdateBoot(row);
  }
  rows_[made.Id] = made;
  // The replay from the split time refiles every timed reception from then on, now that the split
  // takes the origin's place.
  ReplayFrom(at, filer);
  return made.Id;
}

namespace {

// The boot another boot's sampled frames are found in most, where that is at least half of them.
std::optional<std::pair<BootId, std::size_t>> HolderOfSameFrames(ArchiveStore& store, const BootTable& table,
                                                                 BootId boot, std::size_t& sampled) {
  std::map<BootId, std::size_t> equal;
  sampled = 0;
  // Up to SuspectSample frames of each kind are sampled. Frames with no stored copies or no
  // mission time are left out of the sampled count.
  for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems}) {
    std::vector<StoredFrame> frames;
    ArchiveStore::BootRange range;
    range.Kind = kind;
    range.Boot = boot;
    range.Limit = SuspectSample;
    store.ForEachFrameIn(range, [&](const StoredFrame& frame) { frames.push_back(frame); });
    for (const StoredFrame& frame : frames) {
      const std::optional<SlotFrame> held = store.FrameWithCopies(frame.Id);
      if (!held || !frame.MissionTime()) continue;
      ++sampled;
      for (const BootId other : table.Order()) {
        if (other == boot || !table.T0Of(other)) continue;
        bool same = false;
        for (const SlotFrame& there : store.Slot(kind, other, *frame.MissionTime())) {
          for (const CopyRow& copy : there.Copies) {
            // A frame counts as held in the other boot when any copy there has the same text as
            // any of this frame's copies, at the same mission time.
            for (const CopyRow& mine : held->Copies) same = same || copy.Text == mine.Text;
          }
        }
        if (same) ++equal[other];
      }
    }
  }
  std::optional<std::pair<BootId, std::size_t>> best;
  for (const auto& [id, count] : equal) {
    // The strict comparison gives a tie to the lowest id.
    if (!best || count > best->second) best = std::pair(id, count);
  }
  // At least half is required: of 40 sampled frames, 20 in one boot is enough, while 19 is not.
  // With nothing sampled, equal stays empty and there is no result.
  if (!best || 2 * best->second < sampled) return std::nullopt;
  return best;
}

ClockSuspect SuspectOf(const BootTable& table, BootId boot, const std::string& station, BootId other) {
  // Both boots must have a T0, which the callers check. T0s 3600 s apart give 3600, positive where
  // boot's T0 is the later one.
  const double seconds = static_cast<double>(*table.T0Of(boot) - *table.T0Of(other)) / 1e9;
  return {boot, station, other, std::llround(seconds)};
}

}  // namespace

std::vector<ClockSuspect> FindClockSuspects(ArchiveStore& store, const std::map<BootId, std::string>& boots) {
  const BootTable table(store.BootRows());
  std::vector<ClockSuspect> suspects;
  for (const auto& [boot, station] : boots) {
    // Boots joined elsewhere and boots without T0 are not checked.
    if (table.Resolved(boot) != boot || !table.T0Of(boot)) continue;
    std::size_t sampled = 0;
    if (const auto other = HolderOfSameFrames(store, table, boot, sampled))
      suspects.push_back(SuspectOf(table, boot, station, other->first));
  }
  return suspects;
}

std::vector<ClockSuspect> FindClockSuspects(ArchiveStore& store) {
  const BootTable table(store.BootRows());
  const std::vector<BootSummary> summaries = store.BootSummaries();
  std::map<BootId, const BootSummary*> byId;
  for (const BootSummary& summary : summaries) byId[summary.Boot.Id] = &summary;
  std::vector<ClockSuspect> suspects;
  for (const BootSummary& summary : summaries) {
    const BootId boot = summary.Boot.Id;
    // Only boots received by a single station are checked, and that station is the one reported.
    if (table.Resolved(boot) != boot || summary.Stations.size() != 1 || !table.T0Of(boot)) continue;
    std::size_t sampled = 0;
    const auto other = HolderOfSameFrames(store, table, boot, sampled);
    if (!other) continue;
    // Of two such boots that hold each other's frames, the smaller is told (the later on a tie).
    const auto found = byId.find(other->first);
    if (found != byId.end() && found->second->Stations.size() == 1) {
      const std::uint64_t mine = summary.SystFrames + summary.MemsFrames;
      const std::uint64_t theirs = found->second->SystFrames + found->second->MemsFrames;
      // A boot is passed over when the other holds fewer frames, or as many with a later T0.
      if (theirs < mine || (theirs == mine && *table.T0Of(other->first) > *table.T0Of(boot))) continue;
    }
    suspects.push_back(SuspectOf(table, boot, summary.Stations.front(), other->first));
  }
  return suspects;
}

}  // namespace teska::archive
