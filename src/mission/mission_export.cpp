// SPDX-License-Identifier: GPL-3.0-or-later
#include "mission/mission_export.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "archive/frame_reading.h"
#include "mission/json_names.h"
#include "present/output_files.h"

namespace teska::mission {
namespace {

using archive::ArchiveStore;
using archive::CopyView;
using archive::FormatUtc;
using archive::FrameQuery;
using archive::LineRef;
using archive::ReceptionView;
using archive::StoredFrame;
using archive::UtcNanos;
using Json = nlohmann::ordered_json;

// Output is handed on in pieces of about this size, so memory stays flat.
constexpr std::size_t FlushBytes = 1 << 16;

// The number of channels of the kind, from its first channel up to, not including, its end.
int FieldCount(FrameKind kind) {
  return EndChannelOf(kind) - FirstChannelOf(kind);
}

std::string TrimmedName(int channel) {
  std::string name = FixedChannels()[static_cast<std::size_t>(channel)].Name;
  name.erase(name.find_last_not_of(' ') + 1);
  return name;
}

// Writes the buffer only once it holds FlushBytes or more, unless always is set, and leaves it
// empty afterwards. Each writer ends with an always call so that the tail reaches out.
void Flush(std::string& text, std::ostream& out, bool always) {
  if (!always && text.size() < FlushBytes) return;
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  text.clear();
}

// The shortest text that reads back as the same double.
void AppendExactNumber(std::string& text, double value) {
  // 32 bytes hold the shortest round-trip form of any double. On failure the end given is buffer
  // itself, so nothing is appended.
  char buffer[32];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  text.append(buffer, error == std::errc() ? end : buffer);
}

Json UtcOrNull(const std::optional<UtcNanos>& time) {
  return time ? Json(FormatUtc(*time)) : Json(nullptr);
}

// Each set flag adds its phrase in this fixed order; a frame with no flags gets an empty array.
Json MarksOf(const StoredFrame& frame) {
  Json marks = Json::array();
  if ((frame.Marks & archive::MarkAhead) != 0) marks.push_back("ahead of its boot");
  if ((frame.Marks & archive::MarkImplausible) != 0) marks.push_back("implausible");
  if ((frame.Marks & archive::MarkCompletedBefore) != 0) marks.push_back("completed by an older version");
  return marks;
}

// Per copy, its text and each reception: the station (with its bytes in base64 beside it when they
// are not UTF-8), its UTC or null, and each log line that held it by id, path and line number.
Json CopiesJson(const std::vector<CopyView>& copies) {
  Json list = Json::array();
  for (const CopyView& copy : copies) {
    Json receptions = Json::array();
    for (const ReceptionView& r : copy.Receptions) {
      Json reception;
      PutName(reception, "station", r.Station);
      reception["utc"] = UtcOrNull(r.Time);
      Json lines = Json::array();
      for (const LineRef& line : r.Lines) {
        Json held;
        held["id"] = line.Log;
        PutName(held, "log", line.Path);
        held["line"] = line.Line;
        lines.push_back(std::move(held));
      }
      reception["logs"] = std::move(lines);
      receptions.push_back(std::move(reception));
    }
    list.push_back({{"text", copy.Text}, {"receptions", std::move(receptions)}});
  }
  return list;
}

Json JsonOf(ArchiveStore& store, const StoredFrame& frame) {
  Json object;
  object["kind"] = std::string(FrameKeyword(frame.Kind));
  // Boot 0 is written as null. The "copy" key appears only where the frame is one of a conflict's
  // copies.
  object["boot"] = frame.Boot != 0 ? Json(frame.Boot) : Json(nullptr);
  const auto time = frame.MissionTime();
  object["mission_time"] = time ? Json(*time) : Json(nullptr);
  object["on_board_utc"] = UtcOrNull(frame.OnBoard);
  object["conflict"] = frame.Copy != 0;
  if (frame.Copy != 0) object["copy"] = frame.Copy;
  object["marks"] = MarksOf(frame);
  Json values = Json::object();
  // i counts from the kind's first channel; values are keyed by trimmed name, with null where the
  // record lacks the value.
  for (int i = 0; i < FieldCount(frame.Kind); ++i) {
    const auto index = static_cast<std::size_t>(i);
    values[TrimmedName(FirstChannelOf(frame.Kind) + i)] =
        frame.Record.Has(index) ? Json(frame.Record.Value[index]) : Json(nullptr);
  }
  object["values"] = std::move(values);
  object["text"] = frame.Text;
  object["copies"] = CopiesJson(store.CopiesOf(frame.Id));
  return object;
}

// One line: measurement and tags (boot, and the copy where frames conflict), the present
// values as fields (the mission time among them: a frame with an on-board time has one), the
// on-board UTC as the point's time.
void AppendInfluxLine(std::string& text, const StoredFrame& frame) {
  // Any kind other than Syst is written as the MEMS measurement.
  text += frame.Kind == FrameKind::Syst ? "teska_syst" : "teska_mems";
  text += ",boot=" + std::to_string(frame.Boot);
  if (frame.Copy != 0) text += ",copy=" + std::to_string(frame.Copy);
  // A space parts the tags from the first field, and commas part the fields after it.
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
  text += ' ';
  // Dereferences the on-board time unchecked: the caller must pass only frames that have one, as
  // WriteExport does.
  text += std::to_string(*frame.OnBoard);
  text += '\n';
}

// The chosen values of a frame, in their order, as a record of their own: its row is
// then written by the export's own row writer.
void PickValues(const TelemetryRecord& record, const std::vector<std::size_t>& values,
                TelemetryRecord& picked) {
  // picked is reused from frame to frame, so clearing Present first keeps bits from an earlier
  // frame from surviving past values.size().
  picked.Present.reset();
  for (std::size_t i = 0; i < values.size(); ++i) {
    picked.Value[i] = record.Value[values[i]];
    picked.Present.set(i, record.Has(values[i]));
  }
}

}  // namespace

// An empty view for a format missing from ExportFormats.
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

// "Battery Voltage  " becomes "battery_voltage". Only ASCII capitals are lowered.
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
  FrameQuery ordered = query;
  // Only the JSON writer uses a frame's text, so only it asks for it.
  ordered.WithText = format == ExportFormat::Json;
  archive::ForEachFrame(store, ordered, [&](const StoredFrame& frame) {
    switch (format) {
      case ExportFormat::Csv:
        AppendCsvRow(text, frame.Record, FieldCount(frame.Kind), style);
        break;
      case ExportFormat::Json:
        text += JsonLine(JsonOf(store, frame));
        text += '\n';
        break;
      case ExportFormat::Influx:
        // A frame without an on-board UTC is counted apart and not in Frames; nothing was appended
        // for it, so skipping the flush loses nothing.
        if (!frame.OnBoard) {
          ++counts.WithoutOnBoard;
          return;
        }
        AppendInfluxLine(text, frame);
        break;
    }
    ++counts.Frames;
    Flush(text, out, false);
  });
  // Hands on whatever stayed under FlushBytes, including a CSV header when no frame was written.
  Flush(text, out, true);
  return counts;
}

ExportCounts WriteChannelExport(ArchiveStore& store, const FrameQuery& query,
                                const std::vector<int>& channels, const NumberStyle& style,
                                std::ostream& out) {
  return WriteChannelExport(store, std::vector<FrameQuery>{query}, channels, style, out);
}

ExportCounts WriteChannelExport(ArchiveStore& store, const std::vector<FrameQuery>& queries,
                                const std::vector<int>& channels, const NumberStyle& style,
                                std::ostream& out) {
  // Every query is taken as being of the first one's kind; with no queries, the header is Syst's
  // and no rows follow.
  const FrameKind kind = queries.empty() ? FrameKind::Syst : queries.front().Kind;
  const int first = FirstChannelOf(kind);
  // The mission time first, then the chosen channels; the mission time only once.
  std::vector<std::size_t> values{0};
  for (const int channel : channels) {
    if (channel > first && channel < first + FieldCount(kind))
      values.push_back(static_cast<std::size_t>(channel - first));
  }
  const ChannelTable& names = FixedChannels();
  std::string text = "Earliest Reception UTC;On-board UTC;Boot;";
  // The names go into the header untrimmed, each followed by ';', as the row fields are.
  for (const std::size_t value : values) text += names[static_cast<std::size_t>(first) + value].Name + ';';
  text += "\r\n";
  ExportCounts counts;
  TelemetryRecord picked;
  for (const FrameQuery& query : queries) {
    archive::ForEachFrame(store, query, [&](const StoredFrame& frame) {
      // A missing time or boot 0 leaves its field empty, though the ';' after it is still written.
      if (frame.FirstReception) text += FormatUtc(*frame.FirstReception);
      text += ';';
      if (frame.OnBoard) text += FormatUtc(*frame.OnBoard);
      text += ';';
      if (frame.Boot != 0) text += std::to_string(frame.Boot);
      text += ';';
      PickValues(frame.Record, values, picked);
      // Only the chosen values are in picked, in header order, so the row has exactly as many
      // value fields as the header has names.
      AppendCsvRow(text, picked, static_cast<int>(values.size()), style);
      ++counts.Frames;
      Flush(text, out, false);
    });
  }
  Flush(text, out, true);
  return counts;
}

}  // namespace teska::mission
