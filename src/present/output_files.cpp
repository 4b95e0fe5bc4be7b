// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/output_files.h"

#include <array>

#include "core/atomic_file.h"
#include "present/format.h"

namespace teska {
namespace {

constexpr std::string_view LineEnd = "\r\n";
constexpr std::string_view ReportRule = "----------------------------------------------";
constexpr std::string_view SystCsvSuffix = "_syst.csv";
constexpr std::string_view MemsCsvSuffix = "_mems.csv";

// Room for a typical field ("-1234.56;") so that a full table rarely reallocates.
constexpr std::size_t TypicalFieldBytes = 10;

void AppendReportLine(std::string& out, const ChannelInfo& channel, const std::string& valueText) {
  out += channel.Name;
  out += ": ";
  out += valueText;
  out += ' ';
  out += channel.Unit;
}

// Rows first..last of records, one line each.
void AppendCsvRows(std::string& text, const RecordTable& records, int fields, int first, int last,
                   const NumberStyle& style) {
  for (int n = first; n <= last; ++n) AppendCsvRow(text, records(n), fields, style);
}

// One table as an export: a header of channel names, then one row per record of this load.
std::string CsvText(const LoadState& state, const RecordTable& records, int firstChannel, int lastChannel,
                    const NumberStyle& style) {
  const int count = records.Count();
  const int fields = lastChannel - firstChannel + 1;
  std::string text;
  text.reserve(static_cast<std::size_t>((count + 1) * fields) * TypicalFieldBytes);
  AppendCsvHeader(text, state.Channels, firstChannel == 0 ? FrameKind::Syst : FrameKind::Mems);
  AppendCsvRows(text, records, fields, 1, count, style);
  return text;
}

// The export named after LogPath; the callers make sure there is one.
std::optional<IoFailure> WriteCsv(LoadState& state, FrameKind kind, const std::string& text) {
  state.CsvPath = ExportPath(state, kind);
  return ReplaceFileAtomically(state.CsvPath, text, state.LogIdentity);
}

// Brings a cached export up to its table: made afresh after a new load (or in
// another number style), extended by the new rows while the same load grows.
const std::string& UpdatedExport(CachedExport& entry, const LoadState& state, const RecordTable& records,
                                 int firstChannel, int lastChannel, const NumberStyle& style) {
  const int count = records.Count();
  const bool sameLoad = entry.Built && entry.LoadSerial == state.LoadSerial && entry.Rows <= count &&
                        entry.DecimalSeparator == style.DecimalSeparator;
  if (!sameLoad) {
    entry.Text = CsvText(state, records, firstChannel, lastChannel, style);
  } else if (entry.Rows < count) {
    AppendCsvRows(entry.Text, records, lastChannel - firstChannel + 1, entry.Rows + 1, count, style);
  }
  entry.Built = true;
  entry.LoadSerial = state.LoadSerial;
  entry.Rows = count;
  entry.DecimalSeparator = style.DecimalSeparator;
  return entry.Text;
}

}  // namespace

void AppendCsvRow(std::string& out, const TelemetryRecord& record, int fields, const NumberStyle& style) {
  for (int i = 0; i < fields; ++i) {
    const auto index = static_cast<std::size_t>(i);
    // A value the frame did not carry is an empty field, which spreadsheets read as no value.
    if (record.Has(index)) AppendFixed2(out, record.Value[index], style);
    out += ';';
  }
  out += LineEnd;
}

void AppendCsvHeader(std::string& text, const ChannelTable& channels, FrameKind kind) {
  const int first = kind == FrameKind::Syst ? 0 : FirstMemsChannel;
  const int last = kind == FrameKind::Syst ? FirstMemsChannel - 1 : ChannelCount - 1;
  for (int k = first; k <= last; ++k) {
    text += channels[static_cast<std::size_t>(k)].Name;
    text += ';';
  }
  text += LineEnd;
}

namespace {

// The report after its raw line: the raw line is the frame's whole line, which may be many
// megabytes long, and is written from where the view holds it instead of being copied.
std::string FrameReportAfterRawLine(const LoadState& state, const FrameView& systView) {
  std::string text;
  text.reserve(2048);
  text += LineEnd;
  text += ReportRule;
  text += LineEnd;
  AppendReportLine(text, state.Channels[0], systView.ChannelTexts[0]);
  text += " --> ";
  text += systView.ElapsedText;
  text += LineEnd;
  for (std::size_t i = 1; i < FirstMemsChannel; ++i) {
    AppendReportLine(text, state.Channels[i], systView.ChannelTexts[i]);
    text += LineEnd;
  }
  return text;
}

}  // namespace

std::string FrameReportText(const LoadState& state, const FrameView& systView) {
  const std::string rest = FrameReportAfterRawLine(state, systView);
  std::string text;
  text.reserve(systView.RawLine.size() + rest.size());
  text += systView.RawLine;
  text += rest;
  return text;
}

std::string SystCsvText(const LoadState& state, const NumberStyle& style) {
  return CsvText(state, state.SystRecords, 0, FirstMemsChannel - 1, style);
}

std::string MemsCsvText(const LoadState& state, const NumberStyle& style) {
  return CsvText(state, state.MemsRecords, FirstMemsChannel, ChannelCount - 1, style);
}

std::string ExportPath(const LoadState& state, FrameKind kind) {
  return DerivePath(state.LogPath, kind == FrameKind::Syst ? SystCsvSuffix : MemsCsvSuffix);
}

std::optional<IoFailure> WriteFrameReport(const LoadState& state, const FrameView& systView) {
  const std::string rest = FrameReportAfterRawLine(state, systView);
  const std::array<std::string_view, 2> pieces{systView.RawLine, rest};
  return ReplaceFileAtomically(state.ReportPath, pieces, state.LogIdentity, Durability::Synced,
                               TemporaryFile::UnnamedWhereOffered);
}

std::optional<IoFailure> WriteSystCsv(LoadState& state, const NumberStyle& style) {
  ExportCache fresh;
  return WriteSystCsv(state, fresh, style);
}

std::optional<IoFailure> WriteMemsCsv(LoadState& state, const NumberStyle& style) {
  ExportCache fresh;
  return WriteMemsCsv(state, fresh, style);
}

const std::string& ExportCache::SystText(const LoadState& state, const NumberStyle& style) {
  return UpdatedExport(syst_, state, state.SystRecords, 0, FirstMemsChannel - 1, style);
}

const std::string& ExportCache::MemsText(const LoadState& state, const NumberStyle& style) {
  return UpdatedExport(mems_, state, state.MemsRecords, FirstMemsChannel, ChannelCount - 1, style);
}

// Without a log there is no name for an export, so nothing is written.
std::optional<IoFailure> WriteSystCsv(LoadState& state, ExportCache& cache, const NumberStyle& style) {
  if (state.LogPath.empty()) return std::nullopt;
  return WriteCsv(state, FrameKind::Syst, cache.SystText(state, style));
}

std::optional<IoFailure> WriteMemsCsv(LoadState& state, ExportCache& cache, const NumberStyle& style) {
  if (state.LogPath.empty()) return std::nullopt;
  return WriteCsv(state, FrameKind::Mems, cache.MemsText(state, style));
}

std::optional<IoFailure> WriteExport(LoadState& state, ExportCache& cache, FrameKind kind,
                                     const NumberStyle& style) {
  return kind == FrameKind::Syst ? WriteSystCsv(state, cache, style) : WriteMemsCsv(state, cache, style);
}

}  // namespace teska
