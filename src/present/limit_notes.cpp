// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/limit_notes.h"

namespace teska {
namespace {

const std::optional<limits::Range>& RangeOf(limits::LimitLevel level,
                                            const limits::ChannelLimits& channelLimits) {
  // Every level other than Critical reads the Warning range.
  return level == limits::LimitLevel::Critical ? channelLimits.Critical : channelLimits.Warning;
}

}  // namespace

std::optional<double> CrossedLimit(limits::ValueState state, const limits::ChannelLimits& channelLimits) {
  if (!limits::IsOutOfLimits(state)) return std::nullopt;
  const std::optional<limits::Range>& range = RangeOf(limits::LevelOf(state), channelLimits);
  // A level without a configured range crossed nothing, and LimitNote then returns an empty text.
  if (!range) return std::nullopt;
  return limits::SideOf(state) == limits::LimitSide::Low ? range->Min : range->Max;
}

std::string LimitNote(limits::ValueState state, const limits::ChannelLimits& channelLimits,
                      std::string_view unit, const NumberStyle& style) {
  const std::optional<double> limit = CrossedLimit(state, channelLimits);
  if (!limit) return {};
  const limits::LimitLevel level = limits::LevelOf(state);
  // The range is present here, because CrossedLimit returns a value only when this same range is
  // set.
  const limits::Range& range = *RangeOf(level, channelLimits);
  const bool low = limits::SideOf(state) == limits::LimitSide::Low;
  // An end the range leaves out is itself out of limits.
  const bool exclusive = low ? range.MinExclusive : range.MaxExclusive;
  std::string note(limits::StateName(state));
  note += ": ";
  // With an excluded maximum of 8.5 V, a critical high value gives "CRITICAL HIGH: at or above the
  // critical limit 8.5 V".
  if (exclusive) note += "at or ";
  note += low ? "below the " : "above the ";
  note += limits::LevelName(level);
  // General form, so 8.5 is written "8.5", not "8.50".
  note += " limit " + FormatGeneral(*limit, style);
  if (!unit.empty()) note += " " + std::string(unit);
  return note;
}

}  // namespace teska
