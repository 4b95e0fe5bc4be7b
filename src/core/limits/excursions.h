// SPDX-License-Identifier: GPL-3.0-or-later
// Excursions: the intervals in which a channel's alarm was raised, found over frames in
// order. One finder serves every reader of frames alike:
//
// - frame by frame, as frames are decoded or read (the window over its load, the
//   command-line decoder over each log's frames however many, the archive over its frames
//   in mission order across passes): Feed(kind, record, index) for each frame. A frame
//   whose values all lie in limits, with no alarm raised or counting, costs one pass over
//   its values, a few nanoseconds;
// - channel by channel over a series of values, one per frame of the channel's kind, NaN
//   where a frame did not carry the value (the mission's series arrays): FeedSeries. It
//   skips runs of values in limits without touching the alarm, so a million frames of
//   forty channels take a fraction of a second.
//
// Each channel counts on its own, so a caller may feed one channel's whole series before
// the next's, or whole frames; only each channel's own frames must come in order. The
// index is the caller's number for a frame (its number in the load, its position in a
// series), carried into the excursions and never interpreted.
//
//   ExcursionFinder finder(limits);
//   for (each frame) finder.Feed(kind, record, index);
//   std::vector<Excursion> found = finder.TakeClosed();     // those whose alarm cleared
//   for (const Excursion& e : finder.Ongoing()) ...           // alarms still raised
//
// Memory: the tracks of the channels with limits, and the excursions closed since the
// last TakeClosed; a caller that lists them as they come (or keeps only so many) takes
// them as it goes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/limits/alarm.h"
#include "core/limits/limits.h"
#include "core/records.h"

namespace teska::limits {

struct Excursion {
  int Channel = 0;
  // The highest level the alarm reached.
  LimitLevel Level = LimitLevel::Warning;
  // The frames of the first and of the last value out of limits: from the start of the run
  // that raised the alarm to the last value out before it cleared.
  std::int64_t First = 0;
  std::int64_t Last = 0;
  // Values out of limits from First to Last (frames in limits or without the value between
  // them not counted).
  std::int64_t Frames = 0;
  // The worst value: the most severe state, and of those the farthest beyond its bound.
  double Worst = 0;
  ValueState WorstState = ValueState::WarningHigh;
  std::int64_t WorstIndex = 0;
  // The alarm was still raised after the last frame fed: Last is not final.
  bool Ongoing = false;

  LimitSide Side() const { return SideOf(WorstState); }
  bool operator==(const Excursion&) const = default;
};

// Sorts excursions by their first frame, then by channel: the order of a list over time
// when the indexes of both kinds count in one order (a caller that numbers each kind's
// frames apart orders by its own times).
void SortByFirstFrame(std::vector<Excursion>& excursions);

class ExcursionFinder {
 public:
  // Takes what it needs of limits: the finder may outlive them.
  explicit ExcursionFinder(const LimitSet& limits);

  // One frame of kind: each of its channels with limits takes its value, or its absence.
  void Feed(FrameKind kind, const TelemetryRecord& record, std::int64_t index);
  // One value of one channel; NaN for a frame that did not carry it. Nothing for a
  // channel without limits.
  void FeedValue(int channel, double value, std::int64_t index);
  // Consecutive frames of one channel, values[i] being frame firstIndex + i; NaN where a
  // frame did not carry the value.
  void FeedSeries(int channel, std::span<const double> values, std::int64_t firstIndex);

  // The excursions whose alarm cleared since the last call, in the order they cleared.
  [[nodiscard]] std::vector<Excursion> TakeClosed();
  // One excursion per channel whose alarm is raised now, Ongoing set, in channel order.
  std::vector<Excursion> Ongoing() const;

  // The alarm of channel now; None for a channel without limits.
  AlarmLevel AlarmOf(int channel) const;
  // The highest alarm any channel reached so far.
  AlarmLevel Highest() const { return highest_; }

 private:
  struct Track {
    int Channel;
    std::size_t Kind;        // 0 SYST, 1 MEMS
    std::size_t ValueIndex;  // of the channel in its kind's record
    Bounds Limits;
    Alarm State;
    Excursion Current;       // the run counting towards an alarm, or the raised alarm's
    double WorstBeyond = 0;  // how far Current.Worst lies beyond its bound
    bool Counting = false;   // Current holds at least one value out of limits
  };
  // What every frame of a kind reads, slot by slot of its record, kept apart from the
  // tracks: a frame's values are all checked at once without a branch, and only those
  // that may change an alarm go on to their track.
  struct KindChecks {
    std::array<double, ValueCount> Low;   // a value in limits lies within Low..High
    std::array<double, ValueCount> High;  // (-inf..inf for a slot without limits)
    std::array<std::size_t, ValueCount> Track{};
    std::uint32_t Limited = 0;  // slots with limits
    std::uint32_t Quiet = 0;    // slots whose alarm is quiet: a value in limits changes nothing
  };

  void Step(std::size_t track, double value, std::int64_t index);
  std::optional<std::size_t> TrackOf(int channel) const;

  // One per channel with limits, in channel order.
  std::vector<Track> tracks_;
  std::array<KindChecks, 2> checks_{};  // SYST, MEMS
  std::vector<Excursion> closed_;
  AlarmLevel highest_ = AlarmLevel::None;
};

}  // namespace teska::limits
