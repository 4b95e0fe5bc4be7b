// SPDX-License-Identifier: GPL-3.0-or-later
// The archive's frames as files other tools read: the window's CSV layout, JSON,
// and InfluxDB line protocol.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive_store.h"
#include "present/format.h"

namespace teska::mission {

enum class ExportFormat { Csv, Json, Influx };

// Every format by the name a command line gives it, in the order a help text lists them.
struct NamedExportFormat {
  ExportFormat Format;
  std::string_view Name;
  std::string_view Note;  // what the name alone does not say, for a help text; empty for none
};
inline constexpr std::array<NamedExportFormat, 3> ExportFormats{{
    {ExportFormat::Csv, "csv", "the window's export layout"},
    {ExportFormat::Json, "json", ""},
    {ExportFormat::Influx, "influx", ""},
}};

std::string_view NameOf(ExportFormat format);
// The format a name names; none for a name that names none.
std::optional<ExportFormat> ExportFormatNamed(std::string_view name);

struct ExportCounts {
  std::uint64_t Frames = 0;          // written
  std::uint64_t WithoutOnBoard = 0;  // left out of influx: no on-board UTC
};

// Writes every frame the query takes, in the archive's order (boot by boot, by mission time;
// the frames that conflict at one time by earliest reception), to out: as the window's export
// of that kind (header, fixed two-decimal values in style, ";" after every field, CR LF, a
// missing value an empty field), as one JSON object per line (its boot, on-board UTC, conflict,
// values and every copy with its receptions), or as one line-protocol line per frame with an
// on-board UTC (its boot as a tag, and a conflict's frames told apart by a copy tag).
ExportCounts WriteExport(archive::ArchiveStore& store, const archive::FrameQuery& query, ExportFormat format,
                         const NumberStyle& style, std::ostream& out);

// Chosen channels as the mission window exports the range it shows: a header, then one
// row per frame the query takes with its earliest reception and on-board UTC (an empty field
// where it has none), its boot, its mission time and the channels of query.Kind in the order
// given (others are left out), each value as WriteExport's CSV writes it.
ExportCounts WriteChannelExport(archive::ArchiveStore& store, const archive::FrameQuery& query,
                                const std::vector<int>& channels, const NumberStyle& style,
                                std::ostream& out);
// The same of several queries of one kind, one after another under one header.
ExportCounts WriteChannelExport(archive::ArchiveStore& store, const std::vector<archive::FrameQuery>& queries,
                                const std::vector<int>& channels, const NumberStyle& style,
                                std::ostream& out);

// A channel's name as a field name: trimmed, lower case, blanks as "_"; "Time"
// becomes "mission_time", since "time" is the line protocol's own.
std::string InfluxFieldName(int channel);

}  // namespace teska::mission
