// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/limits/limits.h"

#include <algorithm>
#include <limits>

namespace teska::limits {
namespace {

// Stands for an absent end of a range, and gives the direction in which nextafter steps.
constexpr double Infinity = std::numeric_limits<double>::infinity();

bool ValidChannel(int channel) {
  return channel >= 0 && channel < ChannelCount;
}

// The lowest value a range holds at its low end, -inf for none.
double InclusiveLow(const std::optional<Range>& range) {
  // Without the range or its Min there is no low end, so every value that is not NaN lies at or
  // above the result.
  if (!range || !range->Min) return -Infinity;
  // An exclusive Min becomes the next double above it, so value >= result holds exactly when value
  // > Min; for an exclusive Min of 0 that is the smallest positive subnormal.
  return range->MinExclusive ? std::nextafter(*range->Min, Infinity) : *range->Min;
}

// The highest value a range holds at its high end, +inf for none.
double InclusiveHigh(const std::optional<Range>& range) {
  // Mirrors InclusiveLow: with no range or no Max the result is +inf, and an exclusive Max steps
  // one double down towards -inf.
  if (!range || !range->Max) return Infinity;
  return range->MaxExclusive ? std::nextafter(*range->Max, -Infinity) : *range->Max;
}

std::string_view TrimmedName(int channel) {
  std::string_view name = FixedChannels()[static_cast<std::size_t>(channel)].Name;
  // Drops trailing spaces: for "Time  " the last non-space is at index 3, so 4 characters stay and
  // 2 go. A name of spaces only gives npos, npos + 1 wraps to 0, and the whole name is removed.
  name.remove_suffix(name.size() - (name.find_last_not_of(' ') + 1));
  return name;
}

}  // namespace

std::string_view StateName(ValueState state) {
  switch (state) {
    case ValueState::InLimits:
      return "in limits";
    case ValueState::WarningLow:
      return "WARNING LOW";
    case ValueState::WarningHigh:
      return "WARNING HIGH";
    case ValueState::CriticalLow:
      return "CRITICAL LOW";
    case ValueState::CriticalHigh:
      return "CRITICAL HIGH";
    case ValueState::NoLimit:
      return "no limit";
    case ValueState::NoValue:
      return "no value";
  }
  return "";
}

std::string_view LevelName(LimitLevel level) {
  return level == LimitLevel::Critical ? "critical" : "warning";
}

std::string_view SideName(LimitSide side) {
  return side == LimitSide::Low ? "low" : "high";
}

// A missing Min never counts as below, and a NaN compares false, so it never does either.
bool Range::Below(double value) const {
  return Min && (MinExclusive ? value <= *Min : value < *Min);
}

bool Range::Above(double value) const {
  return Max && (MaxExclusive ? value >= *Max : value > *Max);
}

Bounds Bounds::Of(const ChannelLimits& limits) {
  Bounds bounds{};
  bounds.CriticalLow = InclusiveLow(limits.Critical);
  bounds.CriticalHigh = InclusiveHigh(limits.Critical);
  bounds.WarningLow = InclusiveLow(limits.Warning);
  bounds.WarningHigh = InclusiveHigh(limits.Warning);
  // A value in limits must lie inside both ranges, so the higher low end and the lower high end
  // win. With critical [0,100] and warning [10,90], InLow is 10 and InHigh is 90.
  bounds.InLow = std::max(bounds.CriticalLow, bounds.WarningLow);
  bounds.InHigh = std::min(bounds.CriticalHigh, bounds.WarningHigh);
  return bounds;
}

void LimitSet::Set(int channel, const ChannelLimits& limits) {
  if (!ValidChannel(channel)) return;
  // An invalid channel is silently ignored. Setting a channel again replaces its entry, and the
  // bounds are rebuilt along with it, so the two always match.
  channels_[static_cast<std::size_t>(channel)] = Entry{limits, Bounds::Of(limits)};
}

const ChannelLimits* LimitSet::Of(int channel) const {
  if (!ValidChannel(channel)) return nullptr;
  const auto& entry = channels_[static_cast<std::size_t>(channel)];
  return entry ? &entry->Limits : nullptr;
}

const Bounds* LimitSet::BoundsOf(int channel) const {
  if (!ValidChannel(channel)) return nullptr;
  const auto& entry = channels_[static_cast<std::size_t>(channel)];
  return entry ? &entry->Compiled : nullptr;
}

bool LimitSet::Empty() const {
  return Count() == 0;
}

int LimitSet::Count() const {
  return static_cast<int>(
      std::count_if(channels_.begin(), channels_.end(), [](const auto& entry) { return entry.has_value(); }));
}

ValueState LimitSet::StateOf(int channel, double value) const {
  const Bounds* bounds = BoundsOf(channel);
  return bounds ? bounds->StateOf(value) : ValueState::NoLimit;
}

// Has is checked before the value is read, so a value the frame did not carry gives NoValue
// whatever the slot holds.
ValueState LimitSet::StateOf(int channel, const TelemetryRecord& record) const {
  const Bounds* bounds = BoundsOf(channel);
  if (!bounds) return ValueState::NoLimit;
  const auto value = static_cast<std::size_t>(FixedChannels()[static_cast<std::size_t>(channel)].ValueIndex);
  return record.Has(value) ? bounds->StateOf(record.Value[value]) : ValueState::NoValue;
}

// Compares the limits as read, not the compiled bounds; a channel set in one set and unset in the
// other makes the sets differ.
bool LimitSet::operator==(const LimitSet& other) const {
  for (int channel = 0; channel < ChannelCount; ++channel) {
    const ChannelLimits* mine = Of(channel);
    const ChannelLimits* theirs = other.Of(channel);
    if ((mine == nullptr) != (theirs == nullptr)) return false;
    if (mine && !(*mine == *theirs)) return false;
  }
  return true;
}

std::string LimitsNameOf(int channel) {
  if (!ValidChannel(channel)) return {};
  const std::string_view name = TrimmedName(channel);
  if (name != "Time") return std::string(name);
  // Both frame kinds have a channel named Time, so the channel number against FirstMemsChannel
  // picks the prefix that tells them apart.
  return std::string(channel < FirstMemsChannel ? "SYST " : "MEMS ") + std::string(name);
}

bool CanHaveLimits(int channel) {
  return ValidChannel(channel) && TrimmedName(channel) != "not used";
}

std::optional<int> ChannelOfLimitsName(std::string_view name) {
  // Made once: a limits file may hold many thousands of names to look up.
  static const std::array<std::string, ChannelCount> names = [] {
    std::array<std::string, ChannelCount> made;
    for (int channel = 0; channel < ChannelCount; ++channel) {
      if (CanHaveLimits(channel)) made[static_cast<std::size_t>(channel)] = LimitsNameOf(channel);
    }
    return made;
  }();
  for (int channel = 0; channel < ChannelCount; ++channel) {
    const std::string& known = names[static_cast<std::size_t>(channel)];
    // Empty slots are skipped, so an empty name matches no channel, and the first channel with an
    // equal name wins.
    if (!known.empty() && known == name) return channel;
  }
  return std::nullopt;
}

}  // namespace teska::limits
