// SPDX-License-Identifier: GPL-3.0-or-later
// How a value out of limits is told in words, for a value box's tooltip and description:
// its state and the limit it crossed, written as the window writes its numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/limits/limits.h"
#include "present/format.h"

namespace teska {

// "CRITICAL HIGH: above the critical limit 8.5 V"; "at or above" where the range leaves
// its end out. Empty for a state in limits, without a limit or without a value.
std::string LimitNote(limits::ValueState state, const limits::ChannelLimits& channelLimits,
                      std::string_view unit, const NumberStyle& style);

// The end of the range a state out of limits crossed; nullopt for any other state.
std::optional<double> CrossedLimit(limits::ValueState state, const limits::ChannelLimits& channelLimits);

}  // namespace teska
