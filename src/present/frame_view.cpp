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

void AppendFailure(ShowOutcome& outcome, std::optional<IoFailure> failure) {
  if (failure) outcome.Failures.push_back(std::move(*failure));
}

}  // namespace

FrameView BuildSystView(const LoadState& state, long long n, const NumberStyle& style) {
  static_assert(SystTextKinds[SensorModeChannel] == SystText::SensorMode);
  const TelemetryRecord& record = state.SystRecords(n);
  FrameView view;
  for (std::size_t k = 0; k < SystTextKinds.size(); ++k) {
    view.ChannelTexts[k] = SystChannelText(SystTextKinds[k], record.Value[k], style);
  }
  view.ElapsedText = FormatElapsed(record.Value[0], style);
  view.RawLine = record.RawText;
  return view;
}

FrameView BuildMemsView(const LoadState& state, long long n, const NumberStyle& style) {
  const TelemetryRecord& record = state.MemsRecords(n);
  FrameView view;
  view.ChannelTexts[FirstMemsChannel] = FormatGeneral(record.Value[0], style);
  for (int k = FirstMemsChannel + 1; k < ChannelCount; ++k) {
    view.ChannelTexts[static_cast<std::size_t>(k)] =
        FormatFixed2(record.Value[static_cast<std::size_t>(k - FirstMemsChannel)], style);
  }
  view.ElapsedText = FormatElapsed(record.Value[0], style);
  view.RawLine = record.RawText;
  return view;
}

ShowOutcome ShowSystFrame(LoadState& state, ExportCache& cache, FrameDisplay& display, long long n,
                          const NumberStyle& style) {
  ShowOutcome outcome;
  if (state.ReportPath.empty()) return outcome;
  const FrameView view = BuildSystView(state, n, style);
  display.PutSystView(view);
  outcome.Shown = true;
  AppendFailure(outcome, WriteFrameReport(state, view));
  AppendFailure(outcome, WriteSystCsv(state, cache, style));
  return outcome;
}

ShowOutcome ShowMemsFrame(LoadState& state, ExportCache& cache, FrameDisplay& display, long long n,
                          const NumberStyle& style) {
  ShowOutcome outcome;
  if (state.LogPath.empty()) return outcome;
  display.PutMemsView(BuildMemsView(state, n, style));
  outcome.Shown = true;
  AppendFailure(outcome, WriteMemsCsv(state, cache, style));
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
