// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/frame_reading.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "archive/boot_keeping.h"

namespace teska::archive {
namespace {

// Hands frames on one behind, so that the frames that stand together at one boot and mission
// time can be numbered as the conflict they are.
class ConflictNumbering {
 public:
  explicit ConflictNumbering(const std::function<void(const StoredFrame&)>& visit) : visit_(visit) {}
  ~ConflictNumbering() = default;
  ConflictNumbering(const ConflictNumbering&) = delete;
  ConflictNumbering& operator=(const ConflictNumbering&) = delete;

  // Holds each frame back until the next one arrives, so that its Copy can still be set before it
  // is visited. Two frames count as together only when they share a nonzero boot and both have the
  // same mission time. For example, three frames at boot 4 and mission time 12.5 get Copy 1, 2 and
  // 3 in turn. This works only if equal frames arrive next to each other, which the archive's
  // order ensures.
  void Take(StoredFrame frame) {
    if (held_) {
      const bool together = held_->Boot == frame.Boot && held_->Boot != 0 && held_->MissionTime() &&
                            frame.MissionTime() && *held_->MissionTime() == *frame.MissionTime();
      if (together) {
        // A held frame already numbered by the frame before it keeps that number. This lets a run
        // of three or more count on from it.
        if (held_->Copy == 0) held_->Copy = 1;
        frame.Copy = held_->Copy + 1;
      }
      visit_(*held_);
    }
    held_ = std::move(frame);
  }
  // Must follow the last Take, or the last frame is never visited. The reset makes a second call
  // visit nothing.
  void Finish() {
    if (held_) visit_(*held_);
    held_.reset();
  }

 private:
  // A reference to the caller's function: it must outlive this object, as ForEachFrame's parameter
  // does.
  const std::function<void(const StoredFrame&)>& visit_;
  std::optional<StoredFrame> held_;
};

// With no limit every value passes, even an absent one. With any limit, an absent value fails.
// Both bounds are inclusive.
bool Within(const std::optional<UtcNanos>& value, const std::optional<UtcNanos>& from,
            const std::optional<UtcNanos>& to) {
  if (!from && !to) return true;
  if (!value) return false;
  return (!from || *value >= *from) && (!to || *value <= *to);
}

// Any boot or mission-time limit rejects untimed frames (boot 0 or no mission time). This is what
// makes the dereferences of time below valid.
bool TakenBy(const FrameQuery& query, const StoredFrame& frame) {
  const std::optional<double> time = frame.MissionTime();
  if ((query.FromTime || query.ToTime || query.Boot) && (!time || frame.Boot == 0)) return false;
  if (query.Boot && frame.Boot != *query.Boot) return false;
  if (query.FromTime && *time < *query.FromTime) return false;
  if (query.ToTime && *time > *query.ToTime) return false;
  return Within(frame.OnBoard, query.FromUtc, query.ToUtc) &&
         Within(frame.FirstReception, query.FromReception, query.ToReception);
}

// Mission-time limits for one boot that hold every frame whose on-board UTC the query takes.
ArchiveStore::BootRange RangeOf(const FrameQuery& query, BootId boot, const std::optional<UtcNanos>& t0) {
  ArchiveStore::BootRange range;
  range.Kind = query.Kind;
  range.Boot = boot;
  range.From = query.FromTime;
  range.To = query.ToTime;
  range.FromReception = query.FromReception;
  range.ToReception = query.ToReception;
  range.WithText = query.WithText;
  // On-board limits become mission-time limits relative to the boot's T0, in seconds, widened by 1
  // ms on each side. For example, if FromUtc is 10.5 s after T0, then From is 10.499. They are
  // intersected with any mission-time limits. TakenBy later applies the exact UTC test.
  if (t0 && query.FromUtc) {
    const double from = static_cast<double>(*query.FromUtc - *t0) / 1e9 - 1e-3;
    range.From = range.From ? std::max(*range.From, from) : from;
  }
  if (t0 && query.ToUtc) {
    const double to = static_cast<double>(*query.ToUtc - *t0) / 1e9 + 1e-3;
    range.To = range.To ? std::min(*range.To, to) : to;
  }
  return range;
}

// Timed frames come before untimed ones. Untimed frames are ordered by text, then id. Timed frames
// are ordered by boot position, then mission time, then frames with a reception before those
// without, then earliest reception, then id.
bool OrderedBefore(const BootTable& boots, const StoredFrame& a, const StoredFrame& b) {
  const bool untimedA = a.Boot == 0 || !a.MissionTime();
  const bool untimedB = b.Boot == 0 || !b.MissionTime();
  if (untimedA != untimedB) return untimedB;
  if (untimedA) return a.Text != b.Text ? a.Text < b.Text : a.Id < b.Id;
  const std::int64_t positionA = boots.PositionOf(a.Boot);
  const std::int64_t positionB = boots.PositionOf(b.Boot);
  if (positionA != positionB) return positionA < positionB;
  if (*a.MissionTime() != *b.MissionTime()) return *a.MissionTime() < *b.MissionTime();
  if (a.FirstReception.has_value() != b.FirstReception.has_value()) return a.FirstReception.has_value();
  if (a.FirstReception && *a.FirstReception != *b.FirstReception)
    return *a.FirstReception < *b.FirstReception;
  return a.Id < b.Id;
}

}  // namespace

void ForEachFrame(ArchiveStore& store, const FrameQuery& query,
                  const std::function<void(const StoredFrame&)>& visit) {
  // The boot table is read once for the whole walk; every frame's on-board UTC and the boot order
  // come from it.
  const BootTable boots(store.BootRows());
  ConflictNumbering numbering(visit);
  auto take = [&](StoredFrame frame) {
    // On-board UTC is set before TakenBy, because the UTC limits test it.
    frame.OnBoard = boots.OnBoard(frame);
    if (TakenBy(query, frame)) numbering.Take(std::move(frame));
  };
  // Frames read through logs come in no particular order. They are sorted with the archive's order
  // so that conflicting frames reach the numbering side by side. Text is dropped when the query
  // does not want it.
  if (!query.Logs.empty()) {
    // A few logs of a long mission: their frames are found through their lines.
    std::vector<StoredFrame> frames = store.FramesOfLogs(query.Kind, query.Logs, true);
    std::sort(frames.begin(), frames.end(),
              [&](const StoredFrame& a, const StoredFrame& b) { return OrderedBefore(boots, a, b); });
    for (StoredFrame& frame : frames) {
      if (!query.WithText) frame.Text.clear();
      take(std::move(frame));
    }
    numbering.Finish();
    return;
  }
  const bool onBoardLimited = query.FromUtc || query.ToUtc;
  // Boots are walked in table order. When UTC limits are set, a boot without T0 is skipped, since
  // none of its frames can be placed in UTC.
  for (const BootId boot : boots.Order()) {
    if (query.Boot && boot != *query.Boot) continue;
    const std::optional<UtcNanos> t0 = boots.T0Of(boot);
    if (onBoardLimited && !t0) continue;
    store.ForEachFrameIn(RangeOf(query, boot, t0), [&](const StoredFrame& frame) { take(frame); });
  }
  // Untimed frames are read last, matching OrderedBefore. They are read only when no boot,
  // mission-time or UTC limit is set, since TakenBy would reject them all anyway.
  if (!query.Boot && !query.FromTime && !query.ToTime && !onBoardLimited) {
    ArchiveStore::BootRange untimed;
    untimed.Kind = query.Kind;
    untimed.FromReception = query.FromReception;
    untimed.ToReception = query.ToReception;
    untimed.WithText = query.WithText;
    store.ForEachFrameIn(untimed, [&](const StoredFrame& frame) { take(frame); });
  }
  numbering.Finish();
}

void ArchiveStore::ForEachFrame(const FrameQuery& query,
                                const std::function<void(const StoredFrame&)>& visit) {
  archive::ForEachFrame(*this, query, visit);
}

void ForEachPointInOrder(ArchiveStore& store, const BootTable& boots, FrameKind kind, int valueIndex,
                         std::int64_t fromPosition, std::optional<double> fromTime,
                         const std::function<void(const SeriesPoint&)>& visit) {
  // Points are held one behind, like the frame numbering. When two neighbours share boot and
  // mission time, both are marked Conflict, so a run of three marks all three.
  std::optional<SeriesPoint> held;
  auto take = [&](const SeriesPoint& point) {
    if (held) {
      if (held->Boot == point.Boot && held->MissionTime == point.MissionTime) {
        held->Conflict = true;
        visit(*held);
        held = point;
        held->Conflict = true;
        return;
      }
      visit(*held);
    }
    held = point;
  };
  for (const BootId boot : boots.Order()) {
    const std::int64_t position = boots.PositionOf(boot);
    // Boots before fromPosition are skipped. fromTime applies only to the boot at exactly
    // fromPosition; later boots are read whole.
    if (position < fromPosition) continue;
    store.ForEachPointIn(kind, valueIndex, boot, position == fromPosition ? fromTime : std::nullopt, take);
  }
  // The last held point is only visited here.
  if (held) visit(*held);
}

std::function<void(const SeriesPoint&)> WithOnBoard(const BootTable& boots,
                                                    const std::function<void(const SeriesPoint&)>& visit) {
  // Points come boot by boot: the boot's T0 is looked up once per boot, not per point. Each
  // point is taken over field by field, an optional by its flag and its value: read whole
  // (in wider loads) just after its producer wrote it in parts, it would stall every time.
  return [&boots, &visit, boot = std::optional<BootId>(), t0 = std::optional<UtcNanos>(),
          placed = SeriesPoint()](const SeriesPoint& point) mutable {
    // The captured boot starts empty, so the first point always looks up its T0.
    if (point.Boot != boot) {
      boot = point.Boot;
      t0 = boots.T0Of(point.Boot);
    }
    placed.Frame = point.Frame;
    placed.Boot = point.Boot;
    placed.MissionTime = point.MissionTime;
    placed.Value = point.Value ? std::optional<double>(*point.Value) : std::nullopt;
    placed.FirstReception =
        point.FirstReception ? std::optional<UtcNanos>(*point.FirstReception) : std::nullopt;
    placed.Marks = point.Marks;
    placed.Conflict = point.Conflict;
    // placed is reused across calls, so visit receives the same object each time. Anything visit
    // keeps must be copied.
    placed.OnBoard = BootTable::OnBoard(t0, point.MissionTime, point.Marks);
    visit(placed);
  };
}

std::optional<Conflict> ReadConflict(ArchiveStore& store, const BootTable& boots, const SlotKey& slot) {
  Conflict conflict;
  conflict.Slot = slot;
  ArchiveStore::BootRange range;
  range.Kind = slot.Kind;
  range.Boot = slot.Boot;
  // From equal to To reads only the frames at exactly the slot's mission time.
  range.From = slot.MissionTime;
  range.To = slot.MissionTime;
  range.WithText = true;
  int copy = 0;
  store.ForEachFrameIn(range, [&](const StoredFrame& frame) {
    Conflict::Side side;
    side.Frame = frame;
    // Copies are numbered 1, 2, ... in the order the store hands them over.
    side.Frame.Copy = ++copy;
    side.Frame.OnBoard = boots.OnBoard(frame);
    conflict.Frames.push_back(std::move(side));
  });
  if (conflict.Frames.size() < 2) return std::nullopt;
  for (Conflict::Side& side : conflict.Frames) side.Copies = store.CopiesOf(side.Frame.Id);
  const int first = FirstChannelOf(slot.Kind);
  // A channel differs when some pair of frames both hold a value for it and the values disagree. A
  // value present in one frame and absent in another does not count. Channel numbers are offset by
  // the kind's first channel.
  for (int i = 0; i < EndChannelOf(slot.Kind) - first; ++i) {
    const auto index = static_cast<std::size_t>(i);
    bool differs = false;
    for (const Conflict::Side& a : conflict.Frames) {
      for (const Conflict::Side& b : conflict.Frames) {
        differs = differs || (a.Frame.Record.Has(index) && b.Frame.Record.Has(index) &&
                              !(a.Frame.Record.Value[index] == b.Frame.Record.Value[index]));
      }
    }
    if (differs) conflict.Channels.push_back(first + i);
  }
  return conflict;
}

std::vector<Conflict> ReadConflicts(ArchiveStore& store) {
  const BootTable boots(store.BootRows());
  std::vector<SlotKey> slots = store.ConflictSlots();
  // Sorted by kind index, then boot position, then mission time, so the conflicts come out in the
  // archive's order.
  std::sort(slots.begin(), slots.end(), [&](const SlotKey& a, const SlotKey& b) {
    if (a.Kind != b.Kind) return KindIndex(a.Kind) < KindIndex(b.Kind);
    if (boots.PositionOf(a.Boot) != boots.PositionOf(b.Boot))
      return boots.PositionOf(a.Boot) < boots.PositionOf(b.Boot);
    return a.MissionTime < b.MissionTime;
  });
  std::vector<Conflict> conflicts;
  for (const SlotKey& slot : slots) {
    // Slots where fewer than two frames are found yield no conflict and are left out.
    if (std::optional<Conflict> conflict = ReadConflict(store, boots, slot))
      conflicts.push_back(std::move(*conflict));
  }
  return conflicts;
}

CheckReport CheckArchive(ArchiveStore& store) {
  CheckReport report = store.Check();
  // The count comes straight from the store's conflict slots, without reading each one as
  // ReadConflict does.
  report.Conflicts = store.ConflictSlots().size();
  report.ClockSuspects = FindClockSuspects(store);
  return report;
}

}  // namespace teska::archive
