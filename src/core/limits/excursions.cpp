// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/limits/excursions.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace teska::limits {
namespace {

std::size_t KindSlot(FrameKind kind) {
  return kind == FrameKind::Syst ? 0 : 1;
}

// Whether value in state lies worse than the worst so far: critical before warning, then
// farther beyond the bound.
bool Worse(const Bounds& bounds, ValueState state, double value, const Excursion& so) {
  if (IsCritical(state) != IsCritical(so.WorstState)) return IsCritical(state);
  return bounds.Beyond(state, value) > bounds.Beyond(so.WorstState, so.Worst);
}

}  // namespace

void SortByFirstFrame(std::vector<Excursion>& excursions) {
  std::stable_sort(excursions.begin(), excursions.end(), [](const Excursion& a, const Excursion& b) {
    return std::pair(a.First, a.Channel) < std::pair(b.First, b.Channel);
  });
}

ExcursionFinder::ExcursionFinder(const LimitSet& limits) {
  trackOfChannel_.fill(-1);
  for (int channel = 0; channel < ChannelCount; ++channel) {
    const ChannelLimits* channelLimits = limits.Of(channel);
    if (!channelLimits) continue;
    const ChannelInfo& info = FixedChannels()[static_cast<std::size_t>(channel)];
    trackOfChannel_[static_cast<std::size_t>(channel)] = static_cast<int>(tracks_.size());
    tracksOfKind_[KindSlot(info.Kind)].push_back(static_cast<int>(tracks_.size()));
    tracks_.push_back(Track{channel, static_cast<std::size_t>(info.ValueIndex), *limits.BoundsOf(channel),
                            Alarm(channelLimits->Frames), Excursion{}, false});
  }
}

ExcursionFinder::Track* ExcursionFinder::TrackOf(int channel) {
  if (channel < 0 || channel >= ChannelCount) return nullptr;
  const int track = trackOfChannel_[static_cast<std::size_t>(channel)];
  return track < 0 ? nullptr : &tracks_[static_cast<std::size_t>(track)];
}

void ExcursionFinder::Feed(FrameKind kind, const TelemetryRecord& record, std::int64_t index) {
  for (const int t : tracksOfKind_[KindSlot(kind)]) {
    Track& track = tracks_[static_cast<std::size_t>(t)];
    if (!record.Has(track.ValueIndex)) continue;
    const double value = record.Value[track.ValueIndex];
    if (track.State.Quiet() && track.Limits.InLow <= value && value <= track.Limits.InHigh) continue;
    Step(track, value, index);
  }
}

void ExcursionFinder::FeedValue(int channel, double value, std::int64_t index) {
  if (Track* track = TrackOf(channel)) Step(*track, value, index);
}

void ExcursionFinder::FeedSeries(int channel, std::span<const double> values, std::int64_t firstIndex) {
  Track* track = TrackOf(channel);
  if (!track) return;
  const double low = track->Limits.InLow;
  const double high = track->Limits.InHigh;
  const std::size_t size = values.size();
  for (std::size_t i = 0; i < size; ++i) {
    if (track->State.Quiet()) {
      // Values in limits change nothing while quiet: run past them in a tight loop.
      while (i < size && low <= values[i] && values[i] <= high) ++i;
      if (i == size) break;
    }
    Step(*track, values[i], firstIndex + static_cast<std::int64_t>(i));
  }
}

void ExcursionFinder::Step(Track& track, double value, std::int64_t index) {
  const ValueState state = track.Limits.StateOf(value);
  if (state == ValueState::NoValue) return;
  const AlarmLevel before = track.State.Level();
  const AlarmLevel after = track.State.Take(state);
  Excursion& current = track.Current;
  if (IsOutOfLimits(state)) {
    if (!track.Counting) {
      current = Excursion{track.Channel, LimitLevel::Warning, index, index, 0, value, state, index, false};
      track.Counting = true;
    } else if (Worse(track.Limits, state, value, current)) {
      current.Worst = value;
      current.WorstState = state;
      current.WorstIndex = index;
    }
    current.Last = index;
    ++current.Frames;
  } else if (after == AlarmLevel::None) {
    // A value in limits ends a run that raised no alarm, or the alarm it cleared.
    if (before != AlarmLevel::None) closed_.push_back(current);
    track.Counting = false;
  }
  if (after == AlarmLevel::Critical) current.Level = LimitLevel::Critical;
  highest_ = std::max(highest_, after);
}

std::vector<Excursion> ExcursionFinder::TakeClosed() {
  return std::exchange(closed_, {});
}

std::vector<Excursion> ExcursionFinder::Ongoing() const {
  std::vector<Excursion> ongoing;
  for (const Track& track : tracks_) {
    if (track.State.Level() == AlarmLevel::None) continue;
    ongoing.push_back(track.Current);
    ongoing.back().Ongoing = true;
  }
  return ongoing;  // tracks_ are in channel order
}

AlarmLevel ExcursionFinder::AlarmOf(int channel) const {
  if (channel < 0 || channel >= ChannelCount) return AlarmLevel::None;
  const int track = trackOfChannel_[static_cast<std::size_t>(channel)];
  return track < 0 ? AlarmLevel::None : tracks_[static_cast<std::size_t>(track)].State.Level();
}

}  // namespace teska::limits
