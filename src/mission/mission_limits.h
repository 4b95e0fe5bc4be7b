// SPDX-License-Identifier: GPL-3.0-or-later
// The mission's excursions: each channel with limits counted over its kind's timed frames
// in the archive's order, across passes, as teska-archive limits lists them. A channel is
// read as the mission's series reads it (from the archive's series cache where it is
// current), one channel at a time, so that memory stays one kind's timeline and one
// channel's values however many channels have limits.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <vector>

#include "archive/archive_store.h"
#include "core/limits/excursions.h"
#include "core/limits/limits.h"
#include "mission/mission_series.h"
#include "present/format.h"

namespace teska::mission {

// Which frames count, and which excursions are listed.
struct ExcursionQuery {
  // Mission time limits, inclusive.
  std::optional<double> FromTime;
  std::optional<double> ToTime;
  // Earliest reception limits, inclusive: frames without a reception time are left out.
  std::optional<UtcNanos> FromUtc;
  std::optional<UtcNanos> ToUtc;
  // Only frames received in one of these logs; empty: every log.
  std::vector<LogId> Logs;
  // Excursions whose alarm reached at least this level.
  limits::LimitLevel Lowest = limits::LimitLevel::Warning;
};

// An excursion over the mission, its frames told by their mission time and earliest
// reception (NoReceptionTime where a frame has none).
struct MissionExcursion {
  // First, Last and WorstIndex are positions on the kind's timeline of the reading.
  limits::Excursion Found;
  FrameId FirstFrame = 0;
  FrameId LastFrame = 0;
  double FirstTime = 0;
  double LastTime = 0;
  double WorstTime = 0;
  UtcNanos FirstReception = NoReceptionTime;
  UtcNanos LastReception = NoReceptionTime;

  bool operator==(const MissionExcursion&) const = default;
};

// Every excursion of the frames the query takes, in the archive's frame order: by the
// mission time of its first frame, then by channel. Frames without a mission time have no
// place in that order and are not counted. The caller holds a read transaction where it
// wants one consistent view of an archive others write.
std::vector<MissionExcursion> FindMissionExcursions(archive::ArchiveStore& store,
                                                    const limits::LimitSet& limits,
                                                    const ExcursionQuery& query);

// One channel's excursions over the positions of its kind's timeline that keep marks (every
// position where keep is empty), values holding one per position: counted in the timeline's
// order as FindMissionExcursions counts them, so that the mission window marks what
// teska-archive limits lists. First, Last and WorstIndex are positions; an alarm still
// raised at the last position comes last, Ongoing. None for a channel without limits.
std::vector<limits::Excursion> ChannelExcursions(const limits::LimitSet& limits, int channel,
                                                 std::span<const double> values,
                                                 std::span<const std::uint8_t> keep);

enum class ExcursionFormat { Csv, Json };

// Writes excursions to out in their order: as CSV (a header, then one row per excursion,
// ";" after every field, CR LF, mission times and values with two decimals in style as the
// archive's exports write them, an empty field for a frame without a reception time), or
// as one JSON object per line.
void WriteExcursions(const std::vector<MissionExcursion>& excursions, ExcursionFormat format,
                     const NumberStyle& style, std::ostream& out);

}  // namespace teska::mission
