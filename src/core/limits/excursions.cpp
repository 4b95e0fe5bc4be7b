// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/limits/excursions.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace teska::limits {
namespace {

std::size_t KindSlot(FrameKind kind) {
  return kind == FrameKind::Syst ? 0 : 1;
}

// Whether a value in state, beyond its bound by so much, lies worse than the worst so far:
// critical before warning, then farther out.
bool Worse(ValueState state, double beyond, ValueState worstState, double worstBeyond) {
  if (IsCritical(state) != IsCritical(worstState)) return IsCritical(state);
  return beyond > worstBeyond;
}

using Values = std::array<double, ValueCount>;

// Whether any value lies below its low or above its high bound; a NaN lies within. Two at
// a time where the processor can: the compiler does not compare doubles side by side by
// itself, as a comparison may trap.
bool AnyOutside(const Values& values, const Values& low, const Values& high) {
  std::size_t i = 0;
  bool outside = false;
#if defined(__SSE2__)
  __m128d out = _mm_setzero_pd();
  for (; i + 2 <= ValueCount; i += 2) {
    const __m128d value = _mm_loadu_pd(&values[i]);
    out = _mm_or_pd(out, _mm_or_pd(_mm_cmplt_pd(value, _mm_loadu_pd(&low[i])),
                                   _mm_cmpgt_pd(value, _mm_loadu_pd(&high[i]))));
  }
  outside = _mm_movemask_pd(out) != 0;
#endif
  for (; i < ValueCount; ++i) outside = outside || values[i] < low[i] || values[i] > high[i];
  return outside;
}

}  // namespace

void SortByFirstFrame(std::vector<Excursion>& excursions) {
  std::stable_sort(excursions.begin(), excursions.end(), [](const Excursion& a, const Excursion& b) {
    return std::pair(a.First, a.Channel) < std::pair(b.First, b.Channel);
  });
}

ExcursionFinder::ExcursionFinder(const LimitSet& limits) {
  for (KindChecks& checks : checks_) {
    checks.Low.fill(-std::numeric_limits<double>::infinity());
    checks.High.fill(std::numeric_limits<double>::infinity());
  }
  for (int channel = 0; channel < ChannelCount; ++channel) {
    const ChannelLimits* channelLimits = limits.Of(channel);
    if (!channelLimits) continue;
    const ChannelInfo& info = FixedChannels()[static_cast<std::size_t>(channel)];
    const std::size_t kind = KindSlot(info.Kind);
    const auto value = static_cast<std::size_t>(info.ValueIndex);
    const Bounds& bounds = *limits.BoundsOf(channel);
    KindChecks& checks = checks_[kind];
    checks.Low[value] = bounds.InLow;
    checks.High[value] = bounds.InHigh;
    checks.Track[value] = tracks_.size();
    checks.Limited |= 1u << value;
    checks.Quiet |= 1u << value;
    tracks_.push_back(
        Track{channel, kind, value, bounds, Alarm(channelLimits->Frames), Excursion{}, 0, false});
  }
}

std::optional<std::size_t> ExcursionFinder::TrackOf(int channel) const {
  const auto found = std::lower_bound(tracks_.begin(), tracks_.end(), channel,
                                      [](const Track& track, int c) { return track.Channel < c; });
  if (found == tracks_.end() || found->Channel != channel) return std::nullopt;
  return static_cast<std::size_t>(found - tracks_.begin());
}

void ExcursionFinder::Feed(FrameKind kind, const TelemetryRecord& record, std::int64_t index) {
  const KindChecks& checks = checks_[KindSlot(kind)];
  // Mostly every value lies in limits and every alarm is quiet: one pass tells so, and
  // nothing else is done.
  if (checks.Quiet == checks.Limited && !AnyOutside(record.Value, checks.Low, checks.High)) return;
  std::uint32_t inLimits = 0;
  for (std::size_t i = 0; i < ValueCount; ++i) {
    const double value = record.Value[i];
    inLimits |= static_cast<std::uint32_t>(checks.Low[i] <= value && value <= checks.High[i]) << i;
  }
  const auto carried = static_cast<std::uint32_t>(record.Present.to_ulong());
  // Only the values that may change an alarm go on to their track.
  for (std::uint32_t attend = carried & checks.Limited & ~(inLimits & checks.Quiet); attend != 0;
       attend &= attend - 1) {
    const auto i = static_cast<std::size_t>(std::countr_zero(attend));
    Step(checks.Track[i], record.Value[i], index);
  }
}

void ExcursionFinder::FeedValue(int channel, double value, std::int64_t index) {
  if (const auto track = TrackOf(channel)) Step(*track, value, index);
}

void ExcursionFinder::FeedSeries(int channel, std::span<const double> values, std::int64_t firstIndex) {
  const auto t = TrackOf(channel);
  if (!t) return;
  const Track& track = tracks_[*t];
  const double low = track.Limits.InLow;
  const double high = track.Limits.InHigh;
  const std::size_t size = values.size();
  for (std::size_t i = 0; i < size; ++i) {
    if (track.State.Quiet()) {
      // Values in limits change nothing while quiet: run past them in a tight loop.
      while (i < size && low <= values[i] && values[i] <= high) ++i;
      if (i == size) break;
    }
    Step(*t, values[i], firstIndex + static_cast<std::int64_t>(i));
  }
}

void ExcursionFinder::Step(std::size_t t, double value, std::int64_t index) {
  Track& track = tracks_[t];
  const ValueState state = track.Limits.StateOf(value);
  if (state == ValueState::NoValue) return;
  const AlarmLevel before = track.State.Level();
  const AlarmLevel after = track.State.Take(state);
  Excursion& current = track.Current;
  if (IsOutOfLimits(state)) {
    const double beyond = track.Limits.Beyond(state, value);
    if (!track.Counting) {
      current = Excursion{track.Channel, LimitLevel::Warning, index, index, 0, value, state, index, false};
      track.WorstBeyond = beyond;
      track.Counting = true;
    } else if (Worse(state, beyond, current.WorstState, track.WorstBeyond)) {
      current.Worst = value;
      current.WorstState = state;
      current.WorstIndex = index;
      track.WorstBeyond = beyond;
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
  const std::uint32_t slot = 1u << track.ValueIndex;
  KindChecks& checks = checks_[track.Kind];
  checks.Quiet = track.State.Quiet() ? checks.Quiet | slot : checks.Quiet & ~slot;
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
  const auto track = TrackOf(channel);
  return track ? tracks_[*track].State.Level() : AlarmLevel::None;
}

}  // namespace teska::limits
