// SPDX-License-Identifier: GPL-3.0-or-later
// Filing copies and receptions by the identity rule, through a store's plain methods: a copy
// goes to the frame at its kind, boot and mission time that it agrees with, or makes one of
// its own (beside a frame it disagrees with: a conflict); a reception of a frame by one
// station at one time is kept once, with every line that holds it. What a frame carries,
// when it was first received and what it is marked with follow from its copies and
// receptions, and are brought up to date whenever they change.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <tuple>

#include "archive/archive_store.h"

namespace teska::archive {

// Where a copy was filed.
struct Placed {
  FrameRow Frame;  // as it stands after the copy joined it
  CopyId Copy = 0;
  bool NewFrame = false;
  bool NewCopy = false;
  bool Completed = false;  // the copy gave its frame values it did not carry
};

class FrameFiler {
 public:
  // soleWriter: nobody else writes the archive meanwhile, so that a frame beyond the latest
  // one of its boot that this filer knows of needs no look for others at its mission time.
  explicit FrameFiler(ArchiveStore& store, bool soleWriter = false)
      : store_(store), soleWriter_(soleWriter) {}

  // Files a copy (kind, text, blanks, decoded record) in boot (0: it has no mission time);
  // a new frame gets firstReception and marks as its first reception gives them.
  Placed Place(FrameKind kind, BootId boot, std::string_view text, int blanks, const TelemetryRecord& record,
               std::optional<UtcNanos> firstReception, ReceptionRole role);

  // Files a copy's reception by station at time (or without one), as reception (its Copy and
  // Station and Time aside), and the line of log that holds it (none for log 0). Another
  // copy's reception of the same frame by the same station at the same time is that reception
  // (the fuller copy kept). True when the reception is new.
  bool Receive(const Placed& placed, const ReceptionRow& reception, const TelemetryRecord& record, LogId log,
               std::uint64_t line);

  // Files an existing reception under station instead, its boot as it was: where station
  // holds a reception of the same frame at the same time already, the two are one hearing,
  // merged as Receive merges them, every line kept. True when it was merged.
  bool Restation(const ReceptionRow& reception, StationId station);

  // Files an existing reception again in boot, after the finder changed its mind: into the
  // frame there of its copy's text, where another reception of that frame by the same station
  // at the same time may take it in. Its old frame is settled.
  void Refile(const ReceptionRow& reception, BootId boot);

  // A frame whose copies or receptions changed: gone with its last copy, else given the values
  // its copies carry, its earliest reception and its marks again. Copies without any reception
  // go first.
  void Settle(FrameId frame);
  // The frames at one kind, boot and mission time, grouped again by the rule.
  void Regroup(FrameKind kind, BootId boot, double missionTime);

  // Frames touched since last settled: settles them and regroups where frames conflict.
  // Returns how many mission times came to hold conflicting frames that held one frame before.
  std::uint64_t SettleTouched();
  void Touch(FrameId frame) { touched_.insert(frame); }
  // Over this filer's life: frames taken out for want of any copy, and mission times that
  // came to hold conflicting frames.
  std::uint64_t FramesDeleted() const { return framesDeleted_; }
  std::uint64_t Conflicts() const { return conflicts_; }
  // What this filer added, net of what it took out again (a frame filed in one boot and then
  // merged into another's counts nowhere).
  FilingCounts Counts() const;
  std::int64_t FramesNet() const { return framesNet_; }
  std::int64_t ReceptionsNet() const { return receptionsNet_; }

 private:
  CopyId AddCopy(FrameId frame, std::string_view text, int blanks, bool untimed);
  FrameId NewFrame(FrameKind kind, BootId boot, const TelemetryRecord& record,
                   std::optional<UtcNanos> firstReception, ReceptionRole role);

  bool JoinsReception(ReceptionRow& existing, const Placed& placed, const TelemetryRecord& record);
  bool IsBeyondEveryFrame(FrameKind kind, BootId boot, double missionTime);
  void NoteLatest(FrameKind kind, BootId boot, double missionTime);
  void FoldReceptions(FrameId frame);

  ArchiveStore& store_;
  bool soleWriter_;
  std::set<FrameId> touched_;
  // Mission times to group again, and whether each held a single frame before this filer came.
  std::map<std::tuple<int, BootId, double>, bool> regroup_;
  std::map<std::pair<int, BootId>, std::optional<double>> latest_;
  std::uint64_t framesDeleted_ = 0;
  std::uint64_t conflicts_ = 0;
  std::int64_t framesNet_ = 0;
  std::int64_t receptionsNet_ = 0;
  std::uint64_t completed_ = 0;
};

// Files each copy as it comes, through the filer.
class OneByOneFiling final : public CopyFiling {
 public:
  OneByOneFiling(ArchiveStore& store, bool soleWriter) : filer_(store, soleWriter) {}

  void Add(const FrameCopy& copy, bool decisionFinal) override;
  FilingCounts Finish() override;

 private:
  FrameFiler filer_;
};

// A frame's marks as its receptions' roles and its mission time give them.
std::uint8_t MarksOf(const FrameRow& frame, bool anyMember, bool anyAhead);

}  // namespace teska::archive
