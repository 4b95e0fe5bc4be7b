// The report of the shown SYST frame and the two semicolon-separated exports.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"
#include "core/text_file.h"
#include "present/frame_view.h"

namespace teska {

// File contents, CR LF after every line.
std::string FrameReportText(const LoadState& state, const FrameView& systView);
std::string SystCsvText(const LoadState& state, std::string_view decimalSeparator = ".");
std::string MemsCsvText(const LoadState& state, std::string_view decimalSeparator = ".");

// Replaces the report at ReportPath.
std::optional<IoFailure> WriteFrameReport(const LoadState& state, const FrameView& systView);

// Set CsvPath from LogPath and write the export there. An empty LogPath names no
// export: nothing is written and CsvPath is left as it was.
std::optional<IoFailure> WriteSystCsv(LoadState& state, std::string_view decimalSeparator = ".");
std::optional<IoFailure> WriteMemsCsv(LoadState& state, std::string_view decimalSeparator = ".");

}  // namespace teska
