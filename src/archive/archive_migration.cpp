// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/archive_migration.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "archive/archive_error.h"
#include "archive/boot_keeping.h"
#include "archive/boot_table.h"
#include "archive/frame_filing.h"
#include "archive/frame_identity.h"

namespace teska::archive {
namespace {

// Only a leading '/' counts as absolute; an empty path is not absolute.
bool IsAbsolute(const std::string& path) {
  return !path.empty() && path.front() == '/';
}

// The older version's logs, one per station and path: a log it kept twice under one path (read
// again after its bytes changed) is one log that was rewritten.
std::map<LogId, LogRow*> KeepLogs(OldArchive& old, ArchiveStore& target, std::vector<LogRow>& kept,
                                  MigrationReport& report) {
  // kept holds one row per (station, path) pair. index maps every old id, including the ids of
  // later duplicates, to that row's place in kept.
  std::vector<LogRow> logs = old.Logs();
  kept.reserve(logs.size());
  std::map<std::pair<std::string, std::string>, std::size_t> byName;
  std::map<LogId, std::size_t> index;
  for (LogRow& log : logs) {
    const auto key = std::pair(log.Station, log.Path);
    const auto found = byName.find(key);
    // A duplicate adds its counts to the first row. Size, Hash, Read and LastImport come from
    // whichever row was imported later. For example, rows with LastImport 5 and 9 keep the second
    // row's hash, and Rewritten becomes 1.
    if (found != byName.end()) {
      LogRow& first = kept[found->second];
      ++first.Rewritten;
      if (log.LastImport > first.LastImport) {
        first.Size = log.Size;
        first.Hash = log.Hash;
        first.Read = log.Read;
        first.LastImport = log.LastImport;
      }
      first.FramesRead += log.FramesRead;
      first.NewFrames += log.NewFrames;
      first.NewReceptions += log.NewReceptions;
      index[log.Id] = found->second;
      continue;
    }
    const LogId oldId = log.Id;
    // A relative path other than "-" (standard input) is one recorded as typed.
    log.AsTyped = !IsAbsolute(log.Path) && log.Path != "-";
    if (log.AsTyped) ++report.PathsAsTyped;
    byName[key] = kept.size();
    index[oldId] = kept.size();
    kept.push_back(std::move(log));
  }
  // New ids from target replace the old ones only once kept has stopped growing. The pointers
  // taken below then stay valid for as long as the caller's vector lives.
  for (LogRow& log : kept) log.Id = target.InsertLog(log);
  std::map<LogId, LogRow*> byOldId;
  for (const auto& [oldId, at] : index) byOldId[oldId] = &kept[at];
  return byOldId;
}

// Marks the frames that hold a copy an older version completed others with.
void MarkCompleted(ArchiveStore& target, const std::set<std::pair<int, std::string>>& completed,
                   MigrationReport& report) {
  // The boots are read once. A timed copy's frame is looked for at its mission time in every boot,
  // since the boot is not known here.
  const BootTable boots(target.BootRows());
  for (const std::pair<int, std::string>& entry : completed) {
    const int kind = entry.first;
    const std::string& text = entry.second;
    TelemetryRecord record;
    DecodeCopy(KindAtIndex(kind), text, 0, record);
    std::vector<SlotFrame> frames;
    if (!record.Has(0)) {
      if (auto frame = target.UntimedFrame(KindAtIndex(kind), text)) frames.push_back(std::move(*frame));
    } else {
      for (const BootId boot : boots.Order()) {
        for (SlotFrame& frame : target.Slot(KindAtIndex(kind), boot, record.Value[0]))
          frames.push_back(std::move(frame));
      }
    }
    for (SlotFrame& frame : frames) {
      const bool holds = std::any_of(frame.Copies.begin(), frame.Copies.end(),
                                     [&](const CopyRow& copy) { return copy.Text == text; });
      // Skips frames that lack this exact text or are already marked, so each frame is counted
      // once.
      if (!holds || (frame.Frame.Marks & MarkCompletedBefore) != 0) continue;
      frame.Frame.Marks |= MarkCompletedBefore;
      target.UpdateFrame(frame.Frame);
      ++report.CompletedBefore;
    }
  }
}

}  // namespace

MigrationReport MigrateArchive(OldArchive& old, ArchiveStore& target, const std::atomic<int>* cancel) {
  MigrationReport report;
  report.FromVersion = old.Version();
  std::vector<LogRow> logs;
  const std::map<LogId, LogRow*> logOf = KeepLogs(old, target, logs, report);
  std::map<std::string, StationId> stations;
  BootKeeper boots(target);
  // Filing may keep at most 1 GiB (1 << 30 bytes) in memory.
  const std::unique_ptr<CopyFiling> filing = target.FileCopies(std::uint64_t{1} << 30);
  std::set<std::pair<int, std::string>> completed;
  std::uint64_t receptions = 0;
  TelemetryRecord record;
  old.ForEachReception([&](const OldReception& r) {
    // Checked for every reception. The throw leaves the caller's write transaction to roll back.
    if (cancel != nullptr && cancel->load() != 0)
      throw ArchiveFailure(target.Name(), ArchiveError::Interrupted);
    const auto log = logOf.find(r.Log);
    // A reception whose log is not in old.Logs() is dropped.
    if (log == logOf.end()) return;
    LogRow& row = *log->second;
    auto station = stations.find(row.Station);
    // Station ids are cached by name, so target.Station runs once per station.
    if (station == stations.end()) station = stations.emplace(row.Station, target.Station(row.Station)).first;
    // record is reused for every reception. copy.Record points at it, and the next decode
    // overwrites it.
    DecodeCopy(r.Kind, r.Text, r.Blanks, record);
    FrameCopy copy;
    copy.Kind = r.Kind;
    copy.Log = row.Id;
    copy.Station = station->second;
    copy.Line = r.Line;
    copy.Time = r.Time;
    copy.Text = r.Text;
    copy.Blanks = r.Blanks;
    copy.Record = &record;
    // Without a mission time, the frame is found by its text. With a reception time, the boot is
    // decided from station, path, time and mission time. Otherwise it is decided from the log's
    // run of receptions without time.
    if (!record.Has(0)) {
      copy.Boot.Role = ReceptionRole::Untimed;
    } else if (r.Time) {
      copy.Boot = boots.Decide(station->second, row.Path, *r.Time, record.Value[0]);
      copy.Target = boots.TargetOf(copy.Boot.Cluster);
    } else {
      copy.Boot = boots.DecideTimeless(row, record.Value[0]);
      copy.Target = boots.TargetOf(copy.Boot.Cluster);
    }
    filing->Add(copy, boots.DecisionsFinal());
    if (r.Completed) completed.emplace(static_cast<int>(KindIndex(r.Kind)), r.Text);
    ++receptions;
  });
  const FilingCounts counts = filing->Finish();
  FrameFiler filer(target);
  boots.Finish(filer);
  // DecideTimeless received each row by reference, so the rows are written again after filing.
  for (const LogRow& log : logs) target.UpdateLog(log);
  // This runs after filing, because it looks up frames in target.
  MarkCompleted(target, completed, report);
  const CheckReport held = target.Check();
  // The totals come from target's own Check rather than from counting here.
  report.Frames = held.SystFrames + held.MemsFrames;
  report.Receptions = held.Receptions;
  // For example, 120 receptions seen and 100 new gives 20 folded. The min keeps the unsigned
  // subtraction from wrapping.
  report.FoldedReceptions = receptions - std::min(receptions, counts.NewReceptions);
  report.Boots = held.Boots;
  report.Conflicts = target.ConflictSlots().size();
  return report;
}

}  // namespace teska::archive
