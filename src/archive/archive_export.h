// SPDX-License-Identifier: GPL-3.0-or-later
// The archive's frames as files other tools read: the window's CSV layout, JSON,
// and InfluxDB line protocol.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "archive/archive_store.h"
#include "present/format.h"

namespace teska::archive {

enum class ExportFormat { Csv, Json, Influx };

struct ExportCounts {
  std::uint64_t Frames = 0;         // written
  std::uint64_t WithoutTime = 0;    // left out of influx: no reception time
  std::uint64_t WithoutValues = 0;  // left out of influx: no value present
};

// Writes every frame the query takes, in its order, to out: as the window's export
// of that kind (header, fixed two-decimal values in style, ";" after every field,
// CR LF, a missing value an empty field), as one JSON object per line, or as one
// line-protocol line per frame with a reception time.
ExportCounts WriteExport(ArchiveStore& store, const FrameQuery& query, ExportFormat format,
                         const NumberStyle& style, std::ostream& out);

// Chosen channels as the mission window exports the range it shows: a header, then one
// row per frame the query takes with its earliest reception (UTC, an empty field where
// it has none), its mission time and the channels of query.Kind in the order given
// (others are left out), each value as WriteExport's CSV writes it.
ExportCounts WriteChannelExport(ArchiveStore& store, const FrameQuery& query,
                                const std::vector<int>& channels, const NumberStyle& style,
                                std::ostream& out);

// A channel's name as a field name: trimmed, lower case, blanks as "_"; "Time"
// becomes "mission_time", since "time" is the line protocol's own.
std::string InfluxFieldName(int channel);

}  // namespace teska::archive
