// SPDX-License-Identifier: GPL-3.0-or-later
// Any bytes as a limits file: no crash, no undefined behaviour. A refusal names a place
// within the text and a short message, and keeps no limits; what is accepted keeps the
// file's rules (every range has a finite end, min not above max, frames within bounds, only
// channels that may have limits), and each value's state at and beside every end agrees
// with the ranges as written. A seed: fuzz/corpus/limits_example; tokens for the keys:
//   build/fuzz/fuzz/fuzz_limits_file -dict=fuzz/limits.dict CORPUS
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "core/limits/excursions.h"
#include "core/limits/limits_file.h"

namespace {

using namespace teska::limits;

void CheckRefusal(const LimitsReading& reading, std::string_view text) {
  const LimitsFailure& failure = *reading.Failure;
  if (failure.Code != LimitsError::Mistake || failure.What.empty()) std::abort();
  if (!reading.Limits.Empty()) std::abort();
  const auto lines = static_cast<std::uint32_t>(std::count(text.begin(), text.end(), '\n') + 1);
  if (failure.Line < 1 || failure.Line > lines || failure.Column < 1) std::abort();
  if (failure.Message().size() > failure.Path.size() + 400) std::abort();
}

void CheckRange(const Range& range) {
  if (!range.Min && !range.Max) std::abort();
  if (range.Min && !std::isfinite(*range.Min)) std::abort();
  if (range.Max && !std::isfinite(*range.Max)) std::abort();
  if (range.Min && range.Max && *range.Min > *range.Max) std::abort();
}

// The state the ranges as written give a value, the way an operator reads them.
ValueState AsWritten(const ChannelLimits& limits, double value) {
  if (limits.Critical && limits.Critical->Below(value)) return ValueState::CriticalLow;
  if (limits.Critical && limits.Critical->Above(value)) return ValueState::CriticalHigh;
  if (limits.Warning && limits.Warning->Below(value)) return ValueState::WarningLow;
  if (limits.Warning && limits.Warning->Above(value)) return ValueState::WarningHigh;
  return ValueState::InLimits;
}

void CheckChannel(const LimitSet& set, int channel, ExcursionFinder& finder) {
  const ChannelLimits& limits = *set.Of(channel);
  if (!CanHaveLimits(channel) || (!limits.Warning && !limits.Critical)) std::abort();
  if (limits.Warning) CheckRange(*limits.Warning);
  if (limits.Critical) CheckRange(*limits.Critical);
  for (const std::int64_t frames : {limits.Frames.MinViolations, limits.Frames.MinConformance}) {
    if (frames < 1 || frames > MaxPersistenceFrames) std::abort();
  }
  constexpr double Infinity = std::numeric_limits<double>::infinity();
  std::int64_t index = 0;
  for (const auto& range : {limits.Warning, limits.Critical}) {
    for (const auto& end : {range ? range->Min : std::nullopt, range ? range->Max : std::nullopt}) {
      if (!end) continue;
      for (const double value : {*end, std::nextafter(*end, -Infinity), std::nextafter(*end, Infinity)}) {
        if (set.StateOf(channel, value) != AsWritten(limits, value)) std::abort();
        finder.FeedValue(channel, value, ++index);
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const LimitsReading reading = ParseLimitsText(text, "fuzz.toml");
  if (!reading.Read()) {
    CheckRefusal(reading, text);
    return 0;
  }
  ExcursionFinder finder(reading.Limits);
  for (int channel = 0; channel < teska::ChannelCount; ++channel) {
    if (reading.Limits.Of(channel)) CheckChannel(reading.Limits, channel, finder);
  }
  (void)finder.TakeClosed();
  return 0;
}
