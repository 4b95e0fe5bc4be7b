// SPDX-License-Identifier: GPL-3.0-or-later
// The report of the shown SYST frame and the two semicolon-separated exports.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/io_failure.h"
#include "core/parser.h"
#include "core/records.h"
#include "present/format.h"
#include "present/frame_view.h"

namespace teska {

// One export row of record: its first `fields` values with two decimals, each
// followed by ";" (a value the frame did not carry leaves its field empty), then
// CR LF. Every writer of an export row goes through this one.
void AppendCsvRow(std::string& out, const TelemetryRecord& record, int fields, const NumberStyle& style);

// An export's header line: the names of the channels of kind, each followed by ";".
void AppendCsvHeader(std::string& text, const ChannelTable& channels, FrameKind kind);

// File contents, CR LF after every line.
std::string FrameReportText(const LoadState& state, const FrameView& systView);
std::string SystCsvText(const LoadState& state, const NumberStyle& style);
std::string MemsCsvText(const LoadState& state, const NumberStyle& style);

// One export text and what it was made from.
struct CachedExport {
  bool Built = false;
  std::uint64_t LoadSerial = 0;  // of the load the text was made from
  int Rows = 0;                  // table rows the text holds
  std::string DecimalSeparator;
  std::string Text;
};

// The two export texts, each made in full once per load of its table and after
// that only extended by the rows the load gained: an export does not depend on
// the shown frame, so a frame step need not format 42,000 values again.
class ExportCache {
 public:
  // The export text of the table as it stands, equal to SystCsvText / MemsCsvText.
  const std::string& SystText(const LoadState& state, const NumberStyle& style);
  const std::string& MemsText(const LoadState& state, const NumberStyle& style);

 private:
  CachedExport syst_;
  CachedExport mems_;
};

// Replaces the report at ReportPath.
[[nodiscard]] std::optional<IoFailure> WriteFrameReport(const LoadState& state, const FrameView& systView);

// Where the export of kind goes: named after LogPath, cut at the first "." of its file name.
std::string ExportPath(const LoadState& state, FrameKind kind);

// Set CsvPath to ExportPath and write the export there. An empty LogPath names no
// export: nothing is written and CsvPath is left as it was.
[[nodiscard]] std::optional<IoFailure> WriteSystCsv(LoadState& state, const NumberStyle& style);
[[nodiscard]] std::optional<IoFailure> WriteMemsCsv(LoadState& state, const NumberStyle& style);

// The same, with the text taken from cache.
[[nodiscard]] std::optional<IoFailure> WriteSystCsv(LoadState& state, ExportCache& cache,
                                                    const NumberStyle& style);
[[nodiscard]] std::optional<IoFailure> WriteMemsCsv(LoadState& state, ExportCache& cache,
                                                    const NumberStyle& style);
// WriteSystCsv or WriteMemsCsv, as kind says.
[[nodiscard]] std::optional<IoFailure> WriteExport(LoadState& state, ExportCache& cache, FrameKind kind,
                                                   const NumberStyle& style);

}  // namespace teska
