// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/frame_view.h"

#include <utility>

#include "present/format.h"
#include "present/output_files.h"

namespace teska {
namespace {

constexpr int SensorModeChannel = 4;

// How each SYST channel's value becomes its text.
enum class SystText { General, Fixed2, SensorMode };

constexpr std::array<SystText, FirstMemsChannel> SystTextKinds = {
    SystText::General,                                          // 0 time
    SystText::General,                                          // 1 next command
    SystText::General,                                          // 2 received commands
    SystText::General,                                          // 3 telemetry interval
    SystText::SensorMode,                                       // 4
    SystText::Fixed2,     SystText::General,                    // temperature and light sensor 1
    SystText::Fixed2,     SystText::General,                    // 2
    SystText::Fixed2,     SystText::General,                    // 3
    SystText::Fixed2,     SystText::General,                    // 4
    SystText::Fixed2,     SystText::General,                    // 5
    SystText::Fixed2,     SystText::General,                    // 6
    SystText::General,                                          // 17 not used
    SystText::Fixed2,     SystText::Fixed2,  SystText::Fixed2,  // battery, bus voltage, battery current
};

std::string SystChannelText(SystText kind, double value, const NumberStyle& style) {
  switch (kind) {
    case SystText::SensorMode:
      return value == 0 ? "PROC" : "RAW";
    case SystText::Fixed2:
      return FormatFixed2(value, style);
    case SystText::General:
      break;
  }
  return FormatGeneral(value, style);
}

bool IsFrameOf(const RecordTable& table, long long n) {
  return n >= 1 && n <= table.Count();
}

// The view of record (frame n of table) for channels first.. of its kind, value i
// of the record belonging to channel first + i.
FrameView BuildView(const RecordTable& table, long long n, int firstChannel, int values,
                    const NumberStyle& style) {
  const TelemetryRecord& record = table(n);
  FrameView view;
  view.HasFrame = IsFrameOf(table, n);
  for (int i = 0; i < values; ++i) {
    const auto index = static_cast<std::size_t>(i);
    const auto channel = static_cast<std::size_t>(firstChannel + i);
    if (record.Has(index)) {
      view.ChannelTexts[channel] = ChannelValueText(firstChannel + i, record.Value[index], style);
    } else if (view.HasFrame) {
      view.Missing.set(channel);
    }
  }
  if (record.Has(0)) view.ElapsedText = FormatElapsed(record.Value[0], style);
  view.RawLine = record.RawText;
  return view;
}

void Record(ShowOutcome& outcome, const std::string& path, std::optional<IoFailure> failure) {
  if (failure) {
    outcome.Failures.push_back(std::move(*failure));
  } else {
    outcome.FilesWritten.push_back(path);
  }
}

// An export write sets CsvPath; without a log it writes nothing and leaves CsvPath alone.
void WriteExport(ShowOutcome& outcome, const LoadState& state, std::optional<IoFailure> failure) {
  if (failure || !state.LogPath.empty()) Record(outcome, state.CsvPath, std::move(failure));
}

}  // namespace

std::string ChannelValueText(int channel, double value, const NumberStyle& style) {
  static_assert(SystTextKinds[SensorModeChannel] == SystText::SensorMode);
  if (channel >= 0 && channel < FirstMemsChannel)
    return SystChannelText(SystTextKinds[static_cast<std::size_t>(channel)], value, style);
  // The MEMS time is a count of seconds; every other MEMS value has two decimals.
  return channel == FirstMemsChannel ? FormatGeneral(value, style) : FormatFixed2(value, style);
}

FrameView BuildSystView(const LoadState& state, long long n, const NumberStyle& style) {
  return BuildView(state.SystRecords, n, 0, SystFrameValues, style);
}

FrameView BuildMemsView(const LoadState& state, long long n, const NumberStyle& style) {
  return BuildView(state.MemsRecords, n, FirstMemsChannel, MemsFrameValues, style);
}

ShowOutcome ShowSystFrame(LoadState& state, ExportCache& cache, FrameDisplay& display, long long n,
                          const NumberStyle& style) {
  ShowOutcome outcome;
  if (state.ReportPath.empty()) return outcome;
  const FrameView view = BuildSystView(state, n, style);
  display.PutSystView(view);
  outcome.Shown = true;
  if (view.HasFrame) Record(outcome, state.ReportPath, WriteFrameReport(state, view));
  WriteExport(outcome, state, WriteSystCsv(state, cache, style));
  return outcome;
}

ShowOutcome ShowMemsFrame(LoadState& state, ExportCache& cache, FrameDisplay& display, long long n,
                          const NumberStyle& style) {
  ShowOutcome outcome;
  if (state.LogPath.empty()) return outcome;
  display.PutMemsView(BuildMemsView(state, n, style));
  outcome.Shown = true;
  WriteExport(outcome, state, WriteMemsCsv(state, cache, style));
  return outcome;
}

// Without a cache of its own, every call makes the export afresh.
ShowOutcome ShowSystFrame(LoadState& state, FrameDisplay& display, long long n, const NumberStyle& style) {
  ExportCache fresh;
  return ShowSystFrame(state, fresh, display, n, style);
}

ShowOutcome ShowMemsFrame(LoadState& state, FrameDisplay& display, long long n, const NumberStyle& style) {
  ExportCache fresh;
  return ShowMemsFrame(state, fresh, display, n, style);
}

}  // namespace teska
