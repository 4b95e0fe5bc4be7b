// SPDX-License-Identifier: GPL-3.0-or-later
// A channel's safe ranges and the state of one value against them, beside the
// channel table: a value is in limits, out on one side at one level, without a limit
// (its channel has none) or not there at all (the frame did not carry it).
//
// Channels are the channel table's numbers (0..40). The ranges are the normal side,
// as a team's existing definitions write them: a value inside the warning range and
// inside the critical range is in limits; outside the critical range it is CRITICAL,
// whatever the warning range says (the more severe wins where ranges overlap), and
// outside the warning range only, WARNING. A warning range equal to the critical one
// therefore leaves no WARNING band.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"

namespace teska::limits {

enum class LimitLevel : std::uint8_t { Warning, Critical };
enum class LimitSide : std::uint8_t { Low, High };

// The state of one value, at once, with no regard to the frames before it.
enum class ValueState : std::uint8_t {
  InLimits,
  WarningLow,
  WarningHigh,
  CriticalLow,
  CriticalHigh,
  NoLimit,  // its channel has no range
  NoValue,  // the frame did not carry it: never in or out of limits
};

inline constexpr bool IsOutOfLimits(ValueState state) {
  return state >= ValueState::WarningLow && state <= ValueState::CriticalHigh;
}
inline constexpr bool IsCritical(ValueState state) {
  return state == ValueState::CriticalLow || state == ValueState::CriticalHigh;
}
// Level and side of a state out of limits; meaningless for any other.
inline constexpr LimitLevel LevelOf(ValueState state) {
  return IsCritical(state) ? LimitLevel::Critical : LimitLevel::Warning;
}
inline constexpr LimitSide SideOf(ValueState state) {
  return state == ValueState::WarningLow || state == ValueState::CriticalLow ? LimitSide::Low
                                                                             : LimitSide::High;
}
inline constexpr ValueState OutOfLimits(LimitLevel level, LimitSide side) {
  if (level == LimitLevel::Critical)
    return side == LimitSide::Low ? ValueState::CriticalLow : ValueState::CriticalHigh;
  return side == LimitSide::Low ? ValueState::WarningLow : ValueState::WarningHigh;
}

// "WARNING LOW", "CRITICAL HIGH", "in limits", "no limit", "no value".
std::string_view StateName(ValueState state);
std::string_view LevelName(LimitLevel level);  // "warning", "critical", as the limits file writes them
std::string_view SideName(LimitSide side);     // "low", "high"

// The normal side of one level: the values it holds. An absent end holds everything on
// its side; an exclusive end does not hold the end itself.
struct Range {
  std::optional<double> Min;
  std::optional<double> Max;
  bool MinExclusive = false;
  bool MaxExclusive = false;

  // Whether value lies below Min or above Max (never true for NaN).
  bool Below(double value) const;
  bool Above(double value) const;
  bool operator==(const Range&) const = default;
};

// Frames in a row that start and end an alarm (see alarm.h).
struct Persistence {
  std::int64_t MinViolations = 1;
  std::int64_t MinConformance = 1;
  bool operator==(const Persistence&) const = default;
};

// The limits of one channel, as read from a limits file.
struct ChannelLimits {
  std::optional<Range> Warning;
  std::optional<Range> Critical;
  Persistence Frames;
  bool operator==(const ChannelLimits&) const = default;
};

// One channel's ranges made into inclusive bounds, for the checks run on every value:
// an exclusive end becomes the next double inside it and an absent end an infinity, so
// that the state of a value is four comparisons. A value is in limits exactly when
// InLow <= value <= InHigh, the overlap of both ranges.
struct Bounds {
  double CriticalLow;
  double CriticalHigh;
  double WarningLow;
  double WarningHigh;
  double InLow;
  double InHigh;

  static Bounds Of(const ChannelLimits& limits);

  // The state of a value the frame carried (NaN is a value not carried).
  ValueState StateOf(double value) const {
    if (InLow <= value && value <= InHigh) return ValueState::InLimits;
    if (std::isnan(value)) return ValueState::NoValue;
    if (value < CriticalLow) return ValueState::CriticalLow;
    if (value > CriticalHigh) return ValueState::CriticalHigh;
    return value < WarningLow ? ValueState::WarningLow : ValueState::WarningHigh;
  }
  // How far value lies beyond the bound of its state's level and side: the larger, the worse.
  double Beyond(ValueState state, double value) const;
};

inline double Bounds::Beyond(ValueState state, double value) const {
  switch (state) {
    case ValueState::CriticalLow:
      return CriticalLow - value;
    case ValueState::CriticalHigh:
      return value - CriticalHigh;
    case ValueState::WarningLow:
      return WarningLow - value;
    case ValueState::WarningHigh:
      return value - WarningHigh;
    default:
      return 0;
  }
}

// The limits of every channel: a channel without any has NoLimit for every value.
class LimitSet {
 public:
  void Set(int channel, const ChannelLimits& limits);
  // The channel's limits, nullptr when it has none (or is no channel).
  const ChannelLimits* Of(int channel) const;
  const Bounds* BoundsOf(int channel) const;
  bool Empty() const;
  // How many channels have limits.
  int Count() const;

  // The state of a value of channel: NoLimit for a channel without limits, NoValue for NaN.
  ValueState StateOf(int channel, double value) const;
  // The state of channel's value in a frame of the channel's kind: NoValue where the frame
  // did not carry it, as TelemetryRecord::Has says.
  ValueState StateOf(int channel, const TelemetryRecord& record) const;

  bool operator==(const LimitSet&) const;

 private:
  struct Entry {
    ChannelLimits Limits;
    Bounds Compiled;
  };
  std::array<std::optional<Entry>, ChannelCount> channels_;
};

// A channel's name as the exports write it, and as a limits file keys it: the channel
// table's name without its padding, with "SYST Time" and "MEMS Time" for the two
// mission times.
std::string LimitsNameOf(int channel);
// Whether a channel may have limits: every one but "not used", whose value means nothing.
bool CanHaveLimits(int channel);
// The channel of such a name, exactly as written (letter case included), among those that
// may have limits; nullopt for any other text.
std::optional<int> ChannelOfLimitsName(std::string_view name);

}  // namespace teska::limits
