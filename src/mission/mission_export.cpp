// SPDX-License-Identifier: GPL-3.0-or-later
#include "mission/mission_export.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "present/output_files.h"

namespace teska::mission {
namespace {

using archive::ArchiveStore;
using archive::FormatUtc;
using archive::FrameQuery;
using archive::ReceptionView;
using archive::StoredFrame;

// Output is handed on in pieces of about this size, so memory stays flat.
constexpr std::size_t FlushBytes = 1 << 16;

int FieldCount(FrameKind kind) {
  return EndChannelOf(kind) - FirstChannelOf(kind);
}

std::string TrimmedName(int channel) {
  std::string name = FixedChannels()[static_cast<std::size_t>(channel)].Name;
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

void Flush(std::string& text, std::ostream& out, bool always) {
  if (!always && text.size() < FlushBytes) return;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  text.clear();
}

// The shortest text that reads back as the same double.
void AppendExactNumber(std::string& text, double value) {
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, error == std::errc() ? end : buffer);
}

nlohmann::ordered_json JsonOf(ArchiveStore& store, const StoredFrame& frame) {
  nlohmann::ordered_json object;
  object["kind"] = std::string(FrameKeyword(frame.Kind));
  const auto time = frame.MissionTime();
  object["mission_time"] = time ? nlohmann::ordered_json(*time) : nlohmann::ordered_json(nullptr);
  nlohmann::ordered_json values = nlohmann::ordered_json::object();
  for (int i = 0; i < FieldCount(frame.Kind); ++i) {
    const auto index = static_cast<std::size_t>(i);
    values[TrimmedName(FirstChannelOf(frame.Kind) + i)] =
        frame.Record.Has(index) ? nlohmann::ordered_json(frame.Record.Value[index])
                                : nlohmann::ordered_json(nullptr);
  }
  object["values"] = std::move(values);
  object["text"] = frame.Text;
  nlohmann::ordered_json receptions = nlohmann::ordered_json::array();
  for (const ReceptionView& r : store.ReceptionViewsOf(frame.Id)) {
    receptions.push_back(
        {{"station", r.Station},
         {"log", r.Log},
         {"line", r.Line},
         {"utc", r.Time ? nlohmann::ordered_json(FormatUtc(*r.Time)) : nlohmann::ordered_json(nullptr)}});
  }
  object["receptions"] = std::move(receptions);
  return object;
}

// One line: measurement, the present values as fields, the earliest reception time.
bool AppendInfluxLine(std::string& text, const StoredFrame& frame) {
  const std::size_t start = text.size();
  text += frame.Kind == FrameKind::Syst ? "teska_syst" : "teska_mems";
  char separator = ' ';
  for (int i = 0; i < FieldCount(frame.Kind); ++i) {
    const auto index = static_cast<std::size_t>(i);
    if (!frame.Record.Has(index)) continue;
    text += separator;
    text += InfluxFieldName(FirstChannelOf(frame.Kind) + i);
    text += '=';
    AppendExactNumber(text, frame.Record.Value[index]);
    separator = ',';
  }
  if (separator == ' ') {
    text.resize(start);
    return false;
  }
  text += ' ';
  text += std::to_string(*frame.FirstReception);
  text += '\n';
  return true;
}

// The chosen values of a frame, in their order, as a record of their own: its row is
// then written by the export's own row writer.
void PickValues(const TelemetryRecord& record, const std::vector<std::size_t>& values,
                TelemetryRecord& picked) {
  picked.Present.reset();
  for (std::size_t i = 0; i < values.size(); ++i) {
    picked.Value[i] = record.Value[values[i]];
    picked.Present.set(i, record.Has(values[i]));
  }
}

}  // namespace

std::string_view NameOf(ExportFormat format) {
  for (const NamedExportFormat& named : ExportFormats) {
    if (named.Format == format) return named.Name;
  }
  return {};
}

std::optional<ExportFormat> ExportFormatNamed(std::string_view name) {
  for (const NamedExportFormat& named : ExportFormats) {
    if (named.Name == name) return named.Format;
  }
  return std::nullopt;
}

std::string InfluxFieldName(int channel) {
  std::string name = TrimmedName(channel);
  if (name == "Time") return "mission_time";
  for (char& c : name) {
    if (c == ' ') c = '_';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

ExportCounts WriteExport(ArchiveStore& store, const FrameQuery& query, ExportFormat format,
                         const NumberStyle& style, std::ostream& out) {
  ExportCounts counts;
  std::string text;
  if (format == ExportFormat::Csv) AppendCsvHeader(text, FixedChannels(), query.Kind);
  store.ForEachFrame(query, [&](const StoredFrame& frame) {
    switch (format) {
      case ExportFormat::Csv:
        AppendCsvRow(text, frame.Record, FieldCount(frame.Kind), style);
        break;
      case ExportFormat::Json:
        text += JsonOf(store, frame).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        text += '\n';
        break;
      case ExportFormat::Influx:
        if (!frame.FirstReception) {
          ++counts.WithoutTime;
          return;
        }
        if (!AppendInfluxLine(text, frame)) {
          ++counts.WithoutValues;
          return;
        }
        break;
    }
    ++counts.Frames;
    Flush(text, out, false);
  });
  Flush(text, out, true);
  return counts;
}

ExportCounts WriteChannelExport(ArchiveStore& store, const FrameQuery& query,
                                const std::vector<int>& channels, const NumberStyle& style,
                                std::ostream& out) {
  const int first = FirstChannelOf(query.Kind);
  // The mission time first, then the chosen channels; the mission time only once.
  std::vector<std::size_t> values{0};
  for (const int channel : channels) {
    if (channel > first && channel < first + FieldCount(query.Kind))
      values.push_back(static_cast<std::size_t>(channel - first));
  }
  const ChannelTable& names = FixedChannels();
  std::string text = "Earliest Reception UTC;";
  for (const std::size_t value : values) text += names[static_cast<std::size_t>(first) + value].Name + ';';
  text += "\r\n";
  ExportCounts counts;
  TelemetryRecord picked;
  store.ForEachFrame(query, [&](const StoredFrame& frame) {
    if (frame.FirstReception) text += FormatUtc(*frame.FirstReception);
    text += ';';
    PickValues(frame.Record, values, picked);
    AppendCsvRow(text, picked, static_cast<int>(values.size()), style);
    ++counts.Frames;
    Flush(text, out, false);
  });
  Flush(text, out, true);
  return counts;
}

}  // namespace teska::mission
