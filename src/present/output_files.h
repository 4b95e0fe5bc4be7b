// The report of the shown SYST frame and the two semicolon-separated exports.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/io_failure.h"
#include "core/records.h"
#include "present/format.h"
#include "present/frame_view.h"

namespace teska {

// File contents, CR LF after every line.
std::string FrameReportText(const LoadState& state, const FrameView& systView);
std::string SystCsvText(const LoadState& state, const NumberStyle& style);
std::string MemsCsvText(const LoadState& state, const NumberStyle& style);

// Replaces the report at ReportPath.
std::optional<IoFailure> WriteFrameReport(const LoadState& state, const FrameView& systView);

// Set CsvPath from LogPath and write the export there. An empty LogPath names no
// export: nothing is written and CsvPath is left as it was.
std::optional<IoFailure> WriteSystCsv(LoadState& state, const NumberStyle& style);
std::optional<IoFailure> WriteMemsCsv(LoadState& state, const NumberStyle& style);

}  // namespace teska
