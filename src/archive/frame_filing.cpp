// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/frame_filing.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include "archive/frame_identity.h"

namespace teska::archive {
namespace {

// Builds the key of regroup_ from a kind's index, a boot and a mission time; SettleTouched turns
// the index back into a kind with KindAtIndex.
std::tuple<int, BootId, double> SlotOf(FrameKind kind, BootId boot, double missionTime) {
  return {static_cast<int>(KindIndex(kind)), boot, missionTime};
}

// A copy decoded again from its stored text.
TelemetryRecord Decoded(FrameKind kind, const CopyRow& copy) {
  // Decodes the stored identity text and blanks as the copy's line was decoded, and returns only
  // the decoded values, with RawText emptied.
  TelemetryRecord record;
  DecodeCopy(kind, copy.Text, copy.Blanks, record);
  record.RawText.clear();
  return record;
}

// A missing time is never earlier, and any present time is earlier than a missing one: a=5, b=none
// gives true; a=none gives false whatever b is.
bool EarlierTime(const std::optional<UtcNanos>& a, const std::optional<UtcNanos>& b) {
  return a && (!b || *a < *b);
}

}  // namespace

// Implausible is set only when a mission time is present and fails PlausibleMissionTime. Ahead is
// set only when no reception is a member and at least one is ahead.
std::uint8_t MarksOf(const FrameRow& frame, bool anyMember, bool anyAhead) {
  std::uint8_t marks = 0;
  const std::optional<double> time = frame.MissionTime();
  if (time && !PlausibleMissionTime(*time)) marks |= MarkImplausible;
  if (!anyMember && anyAhead) marks |= MarkAhead;
  return marks;
}

// Only a sole writer may trust its cache. The latest mission time per kind and boot is read from
// the store once and then kept. A boot with no frame at all counts as beyond. With latest 100.0, a
// time of 100.0 is not beyond, because the test is strict, so the slot is searched.
bool FrameFiler::IsBeyondEveryFrame(FrameKind kind, BootId boot, double missionTime) {
  if (!soleWriter_) return false;
  const auto key = std::pair(static_cast<int>(KindIndex(kind)), boot);
  auto found = latest_.find(key);
  if (found == latest_.end()) found = latest_.emplace(key, store_.LatestMissionTime(kind, boot)).first;
  return !found->second || missionTime > *found->second;
}

// Only updates an entry IsBeyondEveryFrame has already cached, so nothing is noted for a boot that
// was never looked at.
void FrameFiler::NoteLatest(FrameKind kind, BootId boot, double missionTime) {
  const auto found = latest_.find(std::pair(static_cast<int>(KindIndex(kind)), boot));
  if (found != latest_.end() && (!found->second || missionTime > *found->second)) found->second = missionTime;
}

// The untimed flag marks a copy filed without a mission time.
CopyId FrameFiler::AddCopy(FrameId frame, std::string_view text, int blanks, bool untimed) {
  CopyRow copy;
  copy.Frame = frame;
  copy.Text.assign(text);
  copy.Blanks = blanks;
  copy.Untimed = untimed;
  return store_.InsertCopy(copy);
}

// framesNet_ counts every frame made here, including those Regroup makes. Marks come from the
// first reception's role alone until Settle recomputes them from all receptions.
FrameId FrameFiler::NewFrame(FrameKind kind, BootId boot, const TelemetryRecord& record,
                             std::optional<UtcNanos> firstReception, ReceptionRole role) {
  FrameRow frame;
  frame.Kind = kind;
  frame.Boot = boot;
  frame.Record.Value = record.Value;
  frame.Record.Present = record.Present;
  frame.FirstReception = firstReception;
  frame.Marks = MarksOf(frame, role == ReceptionRole::Member, role == ReceptionRole::Ahead);
  ++framesNet_;
  return store_.InsertFrame(frame);
}

// Steps: untimed copies are matched by text; with a time, the beyond-latest shortcut comes first,
// then an exact text match in the slot, then the first agreeing frame, else a frame of its own.
Placed FrameFiler::Place(FrameKind kind, BootId boot, std::string_view text, int blanks,
                         const TelemetryRecord& record, std::optional<UtcNanos> firstReception,
                         ReceptionRole role) {
  Placed placed;
  auto makeFrame = [&] {
    // A copy whose record lacks value 0, its mission time, is filed under boot 0 even when a boot
    // was given.
    const BootId filed = record.Has(0) ? boot : 0;
    placed.Frame.Id = NewFrame(kind, filed, record, firstReception, role);
    placed.Frame.Kind = kind;
    placed.Frame.Boot = filed;
    placed.Frame.Record.Value = record.Value;
    placed.Frame.Record.Present = record.Present;
    placed.Frame.FirstReception = firstReception;
    placed.Frame.Marks = MarksOf(placed.Frame, role == ReceptionRole::Member, role == ReceptionRole::Ahead);
    // The copy is untimed when it is filed in boot 0 or carries no mission time.
    placed.Copy = AddCopy(placed.Frame.Id, text, blanks, boot == 0 || !record.Has(0));
    placed.NewFrame = true;
    placed.NewCopy = true;
  };
  // Untimed copies share a frame only by identical text. A match returns that frame and its first
  // copy, with NewFrame and NewCopy false and nothing written.
  if (boot == 0 || !record.Has(0)) {
    if (auto found = store_.UntimedFrame(kind, text)) {
      placed.Frame = std::move(found->Frame);
      placed.Copy = found->Copies.at(0).Id;
      return placed;
    }
    makeFrame();
    return placed;
  }
  const double missionTime = record.Value[0];
  if (IsBeyondEveryFrame(kind, boot, missionTime)) {
    // A log read in time order mostly holds such frames: no other can stand at their time.
    makeFrame();
    NoteLatest(kind, boot, missionTime);
    return placed;
  }
  // A copy whose text is already stored at this slot is the same copy: nothing is added, and
  // NewCopy stays false.
  std::vector<SlotFrame> slot = store_.Slot(kind, boot, missionTime);
  for (SlotFrame& frame : slot) {
    for (const CopyRow& copy : frame.Copies) {
      if (copy.Text != text) continue;
      placed.Frame = std::move(frame.Frame);
      placed.Copy = copy.Id;
      return placed;
    }
  }
  // Takes the first agreeing frame in the order the store returns the slot.
  const auto agreeing = std::find_if(
      slot.begin(), slot.end(), [&](const SlotFrame& frame) { return Agree(frame.Frame.Record, record); });
  const auto key = SlotOf(kind, boot, missionTime);
  if (agreeing == slot.end()) {
    makeFrame();
    NoteLatest(kind, boot, missionTime);
    // Disagreeing with every frame in a non-empty slot is a conflict to regroup. Single records
    // whether the slot held exactly one frame, so SettleTouched can count a newly conflicting
    // time. emplace keeps a flag already recorded for the key.
    if (!slot.empty()) regroup_.emplace(key, slot.size() == 1);
    return placed;
  }
  placed.Frame = std::move(agreeing->Frame);
  placed.Copy = AddCopy(placed.Frame.Id, text, blanks, false);
  placed.NewCopy = true;
  // Completed, and completed_ counted, only when the copy adds values the frame lacked. Values the
  // frame carries are never replaced.
  if (!CarriesAllOf(placed.Frame.Record, record)) {
    MergeInto(placed.Frame.Record, record);
    store_.UpdateFrame(placed.Frame);
    placed.Completed = true;
    ++completed_;
  }
  // Where the slot already held several frames, the new copy may bridge them, so the slot is
  // regrouped, with single false.
  if (slot.size() > 1) regroup_.emplace(key, false);
  return placed;
}

// Whether a reception of placed's copy (its values record) is existing, the same station's
// reception of the same frame at the same time: one hearing, read from two lines that may
// differ (one cut short). It keeps the copy that carries what the other does (existing takes
// placed's where that one does); where neither does, they stay two.
bool FrameFiler::JoinsReception(ReceptionRow& existing, const Placed& placed, const TelemetryRecord& record) {
  // The same copy heard again is the same reception, and nothing changes.
  if (existing.Copy == placed.Copy) return true;
  const FrameRow& frame = placed.Frame;
  const std::optional<CopyRow> kept = store_.CopyById(existing.Copy);
  const TelemetryRecord keptRecord = kept ? Decoded(frame.Kind, *kept) : TelemetryRecord{};
  // The new copy carries all of the kept copy's values, so the reception takes it. The frame is
  // touched because the old copy may now have no reception and be deleted by Settle.
  if (CarriesAllOf(record, keptRecord)) {
    existing.Copy = placed.Copy;
    store_.UpdateReception(existing);
    touched_.insert(frame.Id);
    return true;
  }
  // The kept copy carries all of the new one's values (say 0–5 against 0–3), so the reception
  // stays. A copy Place just made is then unreceived, and touching lets Settle delete it.
  if (CarriesAllOf(keptRecord, record)) {
    if (placed.NewCopy) touched_.insert(frame.Id);
    return true;
  }
  return false;
}

bool FrameFiler::Receive(const Placed& placed, const ReceptionRow& reception, const TelemetryRecord& record,
                         LogId log, std::uint64_t line) {
  const FrameRow& frame = placed.Frame;
  // A frame this copy has just made has no reception yet: no need to look.
  std::optional<ReceptionRow> existing;
  // existing is only read for a frame that already stood.
  if (!placed.NewFrame) existing = store_.FindReception(frame.Id, reception.Station, reception.Time);
  if (existing && JoinsReception(*existing, placed, record)) {
    // A joined reception still records this line, against the reception that absorbed it, and
    // returns false.
    if (log != 0) store_.InsertLine(log, line, existing->Id);
    return false;
  }
  ReceptionRow row = reception;
  row.Copy = placed.Copy;
  row.Id = store_.InsertReception(row);
  ++receptionsNet_;
  if (log != 0) store_.InsertLine(log, line, row.Id);
  // A new frame already got its first reception and marks in Place.
  if (placed.NewFrame) return true;
  // The frame's earliest reception and marks, as this reception changes them.
  FrameRow changed = frame;
  if (EarlierTime(reception.Time, frame.FirstReception)) changed.FirstReception = reception.Time;
  // A member reception clears Ahead, since Ahead needs no member at all.
  if (reception.Role == ReceptionRole::Member) changed.Marks &= static_cast<std::uint8_t>(~MarkAhead);
  // Ahead can be set only by looking at every reception, so the frame is left for Settle.
  if (reception.Role == ReceptionRole::Ahead && (frame.Marks & MarkAhead) == 0) touched_.insert(frame.Id);
  // The frame is written only when its first reception or marks moved.
  if (changed.FirstReception != frame.FirstReception || changed.Marks != frame.Marks)
    store_.UpdateFrame(changed);
  return true;
}

// When the copy or its frame cannot be found, the reception only changes station.
bool FrameFiler::Restation(const ReceptionRow& reception, StationId station) {
  const std::optional<CopyRow> copy = store_.CopyById(reception.Copy);
  const std::optional<SlotFrame> frame = copy ? store_.FrameWithCopies(copy->Frame) : std::nullopt;
  if (frame) {
    Placed placed;
    placed.Frame = frame->Frame;
    placed.Copy = copy->Id;
    std::optional<ReceptionRow> existing = store_.FindReception(frame->Frame.Id, station, reception.Time);
    if (existing && JoinsReception(*existing, placed, Decoded(frame->Frame.Kind, *copy))) {
      // Lines move before the reception is deleted, so no line loses its reception.
      store_.MoveLines(reception.Id, existing->Id);
      store_.DeleteReception(reception.Id);
      --receptionsNet_;
      // Its copy may be held by no reception now, and the frame's marks follow its receptions.
      touched_.insert(frame->Frame.Id);
      return true;
    }
  }
  // Without a reception to join, the row keeps its copy and frame and only its station changes.
  ReceptionRow moved = reception;
  moved.Station = station;
  store_.UpdateReception(moved);
  return false;
}

void FrameFiler::Refile(const ReceptionRow& reception, BootId boot) {
  const std::optional<CopyRow> copy = store_.CopyById(reception.Copy);
  if (!copy) return;
  const std::optional<SlotFrame> old = store_.FrameWithCopies(copy->Frame);
  if (!old) return;
  const FrameKind kind = old->Frame.Kind;
  const TelemetryRecord record = Decoded(kind, *copy);
  // The time is the same when both lack value 0, or both carry it equal.
  const bool sameTime = record.Has(0) == old->Frame.Record.Has(0) &&
                        (!record.Has(0) || record.Value[0] == old->Frame.Record.Value[0]);
  // Same boot and time: the frame stays. The row is written as given, and the frame is touched so
  // its first reception and marks are recomputed.
  if (old->Frame.Boot == boot && sameTime) {
    store_.UpdateReception(reception);
    touched_.insert(old->Frame.Id);
    return;
  }
  // The reception's time and role give a frame Place makes its first reception and marks.
  const Placed placed = Place(kind, boot, copy->Text, copy->Blanks, record, reception.Time, reception.Role);
  const std::optional<ReceptionRow> existing =
      store_.FindReception(placed.Frame.Id, reception.Station, reception.Time);
  // A different reception of the target frame by the same station at the same time takes this
  // one's lines, and this row is deleted.
  if (existing && existing->Id != reception.Id) {
    store_.MoveLines(reception.Id, existing->Id);
    store_.DeleteReception(reception.Id);
    --receptionsNet_;
  } else {
    ReceptionRow moved = reception;
    moved.Copy = placed.Copy;
    store_.UpdateReception(moved);
  }
  // Both frames are settled later: the old one may have lost its last reception, and the new one's
  // marks and first reception changed.
  touched_.insert(old->Frame.Id);
  touched_.insert(placed.Frame.Id);
}

// Receptions of one station at one time that grouping brought into one frame are one.
void FrameFiler::FoldReceptions(FrameId frame) {
  const std::optional<SlotFrame> held = store_.FrameWithCopies(frame);
  if (!held) return;
  // Values carried per copy; operator[] gives 0 for a copy not held by the frame.
  std::map<CopyId, std::size_t> carried;
  for (const CopyRow& copy : held->Copies) carried[copy.Id] = Decoded(held->Frame.Kind, copy).Present.count();
  std::map<std::pair<StationId, std::optional<UtcNanos>>, ReceptionRow> kept;
  for (const ReceptionRow& reception : store_.ReceptionsOfFrame(frame)) {
    const auto key = std::pair(reception.Station, reception.Time);
    const auto found = kept.find(key);
    if (found == kept.end()) {
      kept.emplace(key, reception);
      continue;
    }
    ReceptionRow gone = reception;
    // Of two receptions of one station and time, the one whose copy carries more values stays, for
    // example 6 over 4. On a tie, the one met first stays.
    if (carried[reception.Copy] > carried[found->second.Copy]) std::swap(gone, found->second);
    store_.MoveLines(gone.Id, found->second.Id);
    store_.DeleteReception(gone.Id);
    --receptionsNet_;
  }
}

void FrameFiler::Settle(FrameId id) {
  std::optional<SlotFrame> held = store_.FrameWithCopies(id);
  if (!held) return;
  const std::vector<ReceptionRow> receptions = store_.ReceptionsOfFrame(id);
  std::vector<CopyRow> copies;
  // A copy no reception refers to is deleted before the values are rebuilt.
  for (CopyRow& copy : held->Copies) {
    const bool received = std::any_of(receptions.begin(), receptions.end(),
                                      [&](const ReceptionRow& r) { return r.Copy == copy.Id; });
    if (received) {
      copies.push_back(std::move(copy));
    } else {
      store_.DeleteCopy(copy.Id);
    }
  }
  // A frame left with no copy is deleted and counted in framesDeleted_.
  if (copies.empty()) {
    store_.DeleteFrame(id);
    ++framesDeleted_;
    --framesNet_;
    return;
  }
  FrameRow frame = held->Frame;
  std::vector<TelemetryRecord> records;
  records.reserve(copies.size());
  std::vector<CopyValues> values;
  for (const CopyRow& copy : copies) records.push_back(Decoded(frame.Kind, copy));
  for (std::size_t i = 0; i < copies.size(); ++i) values.push_back({copies[i].Text, &records[i]});
  // The fullest copy first, so that the frame's values are the same whatever came first.
  frame.Record = TelemetryRecord{};
  for (const std::vector<std::size_t>& group : GroupCopies(values)) {
    for (const std::size_t i : group) MergeInto(frame.Record, records[i]);
  }
  // The first reception is recomputed over all receptions, and one without a time never wins.
  frame.FirstReception.reset();
  bool anyMember = false;
  bool anyAhead = false;
  for (const ReceptionRow& r : receptions) {
    if (EarlierTime(r.Time, frame.FirstReception)) frame.FirstReception = r.Time;
    anyMember = anyMember || r.Role == ReceptionRole::Member;
    anyAhead = anyAhead || r.Role == ReceptionRole::Ahead;
  }
  // MarkCompletedBefore is kept from the old marks; the others are recomputed.
  frame.Marks = static_cast<std::uint8_t>(MarksOf(frame, anyMember, anyAhead) |
                                          (held->Frame.Marks & MarkCompletedBefore));
  const bool same = frame.Record.Present == held->Frame.Record.Present &&
                    frame.Record.Value == held->Frame.Record.Value &&
                    frame.FirstReception == held->Frame.FirstReception && frame.Marks == held->Frame.Marks;
  // Written only when something differs, which saves a store update on unchanged frames.
  if (!same) store_.UpdateFrame(frame);
}

void FrameFiler::Regroup(FrameKind kind, BootId boot, double missionTime) {
  std::vector<SlotFrame> slot = store_.Slot(kind, boot, missionTime);
  // A slot of fewer than two frames has nothing to regroup.
  if (slot.size() < 2) return;
  std::vector<CopyRow> copies;
  // holder[i] is the frame copies[i] stood in, kept in step with copies.
  std::vector<FrameId> holder;
  for (const SlotFrame& frame : slot) {
    for (const CopyRow& copy : frame.Copies) {
      copies.push_back(copy);
      holder.push_back(frame.Frame.Id);
    }
  }
  std::vector<TelemetryRecord> records;
  records.reserve(copies.size());
  for (const CopyRow& copy : copies) records.push_back(Decoded(kind, copy));
  std::vector<CopyValues> values;
  for (std::size_t i = 0; i < copies.size(); ++i) values.push_back({copies[i].Text, &records[i]});
  std::vector<FrameId> used;
  std::vector<FrameId> kept;
  for (const std::vector<std::size_t>& group : GroupCopies(values)) {
    // The frame that holds most of the group's copies stays its frame.
    FrameId frame = 0;
    // Walks the group's copies fullest first and keeps the first holder no earlier group has
    // taken.
    for (const std::size_t i : group) {
      if (std::find(used.begin(), used.end(), holder[i]) == used.end()) {
        frame = holder[i];
        break;
      }
    }
    // Every holder is already used by an earlier group, so a frame is made from the group's merged
    // values. It has no first reception yet, and Settle gives it one.
    if (frame == 0) {
      TelemetryRecord merged;
      for (const std::size_t i : group) MergeInto(merged, records[i]);
      frame = NewFrame(kind, boot, merged, std::nullopt, ReceptionRole::Member);
    }
    used.push_back(frame);
    for (const std::size_t i : group) {
      // Only copies not already in the chosen frame move. Their receptions follow, since a
      // reception refers to its copy.
      if (holder[i] != frame) store_.MoveCopy(copies[i].Id, frame);
    }
    kept.push_back(frame);
  }
  // A frame no group kept has had all its copies moved away, so it is deleted.
  for (const SlotFrame& frame : slot) {
    if (std::find(kept.begin(), kept.end(), frame.Frame.Id) != kept.end()) continue;
    store_.DeleteFrame(frame.Frame.Id);
    --framesNet_;
  }
  for (const FrameId frame : kept) {
    // Duplicate receptions are folded first, so Settle then drops copies left without a reception
    // and recomputes marks from the folded set.
    FoldReceptions(frame);
    Settle(frame);
  }
}

std::uint64_t FrameFiler::SettleTouched() {
  std::uint64_t conflicts = 0;
  // Runs at most four rounds, each taking the touched frames, and then the slots to regroup, out
  // of the filer.
  for (int round = 0; round < 4 && (!touched_.empty() || !regroup_.empty()); ++round) {
    // Frames touched while this round runs wait for the next round.
    const std::set<FrameId> touched = std::exchange(touched_, {});
    for (const FrameId frame : touched) {
      // The frame is read before Settle, which may delete it, so its slot is still regrouped.
      const std::optional<SlotFrame> held = store_.FrameWithCopies(frame);
      Settle(frame);
      if (held && held->Frame.Boot != 0 && held->Frame.MissionTime()) {
        regroup_.emplace(SlotOf(held->Frame.Kind, held->Frame.Boot, *held->Frame.MissionTime()), false);
      }
    }
    const auto regroup = std::exchange(regroup_, {});
    for (const auto& [key, single] : regroup) {
      const auto& [kind, boot, missionTime] = key;
      Regroup(KindAtIndex(kind), boot, missionTime);
      // Only slots that held a single frame and now hold more than one count as new conflicts.
      if (single && store_.Slot(KindAtIndex(kind), boot, missionTime).size() > 1) ++conflicts;
    }
  }
  conflicts_ += conflicts;
  return conflicts;
}

FilingCounts FrameFiler::Counts() const {
  FilingCounts counts;
  // Net counts can fall below zero when more was deleted than added, and are reported as 0 then.
  counts.NewFrames = static_cast<std::uint64_t>(std::max<std::int64_t>(framesNet_, 0));
  counts.NewReceptions = static_cast<std::uint64_t>(std::max<std::int64_t>(receptionsNet_, 0));
  counts.CompletedFrames = completed_;
  counts.NewConflicts = conflicts_;
  return counts;
}

void OneByOneFiling::Add(const FrameCopy& copy, bool) {
  // copy.Target is the boot the copy is filed in. The decisionFinal argument is not used.
  const Placed placed =
      filer_.Place(copy.Kind, copy.Target, copy.Text, copy.Blanks, *copy.Record, copy.Time, copy.Boot.Role);
  ReceptionRow reception;
  reception.Station = copy.Station;
  reception.Time = copy.Time;
  reception.Cluster = copy.Boot.Cluster;
  reception.Role = copy.Boot.Role;
  reception.Offset = copy.Boot.Offset;
  reception.Running = copy.Boot.Running;
  filer_.Receive(placed, reception, *copy.Record, copy.Log, copy.Line);
}

FilingCounts OneByOneFiling::Finish() {
  // Touched frames and pending regroups are settled before the counts are read.
  filer_.SettleTouched();
  return filer_.Counts();
}

}  // namespace teska::archive
