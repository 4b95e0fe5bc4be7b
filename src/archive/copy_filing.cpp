// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/copy_filing.h"

#include <algorithm>
#include <string>

#include "core/parser.h"

namespace teska::archive {
namespace {

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

std::optional<double> MissionTimeOf(const TelemetryRecord& record) {
  return record.Has(0) ? std::optional<double>(record.Value[0]) : std::nullopt;
}

}  // namespace

std::optional<std::optional<double>> OtherMissionTime(FrameKind kind, std::string_view text, int blanks) {
  // Only a frame of at most one token can read its mission time one way or the other.
  if (SplitFrameTokens(text, 0).Count > 1) return std::nullopt;
  TelemetryRecord with;
  TelemetryRecord without;
  const std::string blank = std::string(text) + " ";
  DecodeFrame(kind, blank, with);
  DecodeFrame(kind, text, without);
  const std::optional<double> own = MissionTimeOf(blanks > 0 ? with : without);
  const std::optional<double> other = MissionTimeOf(blanks > 0 ? without : with);
  if (own == other) return std::nullopt;
  return other;
}

OneByOneFiling::OneByOneFiling(ArchiveStore& store, LogId log) : store_(store), log_(log) {
  for (const FrameKind kind : {FrameKind::Syst, FrameKind::Mems})
    latest_[KindIndex(kind)] = store.LatestMissionTime(kind);
}

void OneByOneFiling::Add(const FrameCopy& copy) {
  const FrameId id = FindOrInsert(copy);
  const Reception reception{id, log_, copy.Line, copy.Time,
                            static_cast<std::uint32_t>(std::min<std::size_t>(copy.Text.size(), UINT32_MAX))};
  if (!store_.InsertReception(reception)) return;
  ++counts_.NewReceptions;
  if (copy.Time && id != insertedId_) store_.NoteReceptionTime(id, *copy.Time);
}

// The frame this copy is, by the identity rule: the same text, or (with the same kind
// and mission time) a whole copy of which this one is a cut; a new frame otherwise,
// which takes over a cut copy of itself that came first.
FrameId OneByOneFiling::FindOrInsert(const FrameCopy& copy) {
  insertedId_ = 0;
  const std::optional<double> missionTime = MissionTimeOf(*copy.Record);
  std::optional<FrameText> cut;
  std::optional<FrameText> whole;
  if (missionTime && IsBeyondEveryFrame(copy.Kind, *missionTime)) {
    // A log read in time order mostly holds such frames: no other can share their time.
  } else if (missionTime) {
    for (FrameText& other : store_.FramesAt(copy.Kind, *missionTime)) {
      if (other.Text == copy.Text) return other.Id;
      if (StartsWith(other.Text, copy.Text) && (!whole || other.Text < whole->Text))
        whole = std::move(other);
      else if (StartsWith(copy.Text, other.Text))
        cut = std::move(other);
    }
  } else if (const auto id = store_.FindUntimedFrame(copy.Kind, copy.Text)) {
    return *id;
  }
  if (const auto same = FindTheSameTextElsewhere(copy)) return *same;
  if (whole) return whole->Id;
  frame_.Kind = copy.Kind;
  frame_.Text.assign(copy.Text);
  frame_.TrailingBlanks = copy.TrailingBlanks;
  frame_.Record.Value = copy.Record->Value;
  frame_.Record.Present = copy.Record->Present;
  frame_.Record.RawText = frame_.Text;
  frame_.FirstReception = copy.Time;
  insertedId_ = store_.InsertFrame(frame_);
  if (missionTime) {
    std::optional<double>& latest = latest_[KindIndex(copy.Kind)];
    if (!latest || *missionTime > *latest) latest = missionTime;
  }
  if (cut) {
    TakeOver(cut->Id);
  } else {
    ++counts_.NewFrames;
  }
  return insertedId_;
}

// A text is one frame however its copies read their mission time: a one-token frame
// heard once with a blank after its token and once without is still one frame.
std::optional<FrameId> OneByOneFiling::FindTheSameTextElsewhere(const FrameCopy& copy) {
  const auto other = OtherMissionTime(copy.Kind, copy.Text, copy.TrailingBlanks);
  if (!other) return std::nullopt;
  if (!*other) return store_.FindUntimedFrame(copy.Kind, copy.Text);
  for (const FrameText& frame : store_.FramesAt(copy.Kind, **other)) {
    if (frame.Text == copy.Text) return frame.Id;
  }
  return std::nullopt;
}

void OneByOneFiling::TakeOver(FrameId cutId) {
  const std::optional<StoredFrame> old = store_.Frame(cutId);
  store_.MoveReceptions(cutId, insertedId_);
  store_.DeleteFrame(cutId);
  if (old && old->FirstReception) store_.NoteReceptionTime(insertedId_, *old->FirstReception);
  ++counts_.CompletedFrames;
}

// Whether time lies beyond the mission time of every frame of kind in the archive.
bool OneByOneFiling::IsBeyondEveryFrame(FrameKind kind, double time) const {
  const std::optional<double>& latest = latest_[KindIndex(kind)];
  return !latest || time > *latest;
}

}  // namespace teska::archive
