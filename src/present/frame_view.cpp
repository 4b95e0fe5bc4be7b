// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/frame_view.h"

#include <utility>

#include "core/parser.h"
#include "present/format.h"
#include "present/output_files.h"

namespace teska {
namespace {

bool IsFrameOf(const RecordTable& table, long long n) {
  return n >= 1 && n <= table.Count();
}

// The view of frame n of its kind's table, value i of the record belonging to the
// kind's channel i.
FrameView BuildView(const LoadState& state, FrameKind kind, long long n, const NumberStyle& style) {
  const RecordTable& table = state.Records(kind);
  // The record is read for any n; HasFrame is judged separately and decides whether absent values
  // are marked.
  const TelemetryRecord& record = table(n);
  const int firstChannel = FirstChannelOf(kind);
  FrameView view;
  view.HasFrame = IsFrameOf(table, n);
  // Value i of the record goes to channel firstChannel + i: with a first channel of 21, value 3
  // fills channel 24.
  for (int i = 0; i < FrameValuesOf(kind); ++i) {
    const auto index = static_cast<std::size_t>(i);
    const auto channel = static_cast<std::size_t>(firstChannel + i);
    if (record.Has(index)) {
      view.ChannelTexts[channel] = ChannelValueText(firstChannel + i, record.Value[index], style);
    } else if (view.HasFrame) {
      // Only a real frame marks channels missing, so a number outside the load leaves both bitsets
      // clear.
      view.Missing.set(channel);
      // Set only within Missing, separating a field that was present but unreadable from one that
      // was absent.
      view.NotANumber.set(channel, WhyMissing(kind, record, index) == Absence::NotANumber);
    }
  }
  // Value 0 is the time in seconds; without it ElapsedText stays empty.
  if (record.Has(0)) view.ElapsedText = FormatElapsed(record.Value[0], style);
  view.RawLine = record.RawText;
  return view;
}

void Record(ShowOutcome& outcome, const std::string& path, std::optional<IoFailure> failure) {
  // A failure is listed in Failures instead of its path, so each file appears in one list only.
  if (failure) {
    outcome.Failures.push_back(std::move(*failure));
  } else {
    outcome.FilesWritten.push_back(path);
  }
}

// Without a log an export has no name: nothing is written, and nothing is recorded.
void RecordExport(ShowOutcome& outcome, const LoadState& state, FrameKind kind,
                  std::optional<IoFailure> failure) {
  // A failure is always recorded; a success is recorded only when the log path gives the export a
  // name.
  if (failure || !state.LogPath.empty()) Record(outcome, ExportPath(state, kind), std::move(failure));
}

}  // namespace

std::string ChannelValueText(int channel, double value, const NumberStyle& style) {
  const ChannelTable& channels = FixedChannels();
  // A channel outside 0..ChannelCount-1 is written in two decimals rather than indexing past the
  // table.
  const ValueForm form = channel >= 0 && channel < ChannelCount
                             ? channels[static_cast<std::size_t>(channel)].Form
                             : ValueForm::Fixed2;
  switch (form) {
    case ValueForm::SensorMode:
      // Only an exact 0 is "PROC"; any other value, NaN included, reads "RAW".
      return value == 0 ? "PROC" : "RAW";
    case ValueForm::General:
      return FormatGeneral(value, style);
    case ValueForm::Fixed2:
      // Falls to the final return, which also covers any form the switch does not list.
      break;
  }
  return FormatFixed2(value, style);
}

FrameView BuildSystView(const LoadState& state, long long n, const NumberStyle& style) {
  return BuildView(state, FrameKind::Syst, n, style);
}

FrameView BuildMemsView(const LoadState& state, long long n, const NumberStyle& style) {
  return BuildView(state, FrameKind::Mems, n, style);
}

ShowOutcome ShowFrame(LoadState& state, ExportCache& cache, FrameDisplay& display, FrameKind kind,
                      long long n, const NumberStyle& style) {
  // Every kind other than Syst is shown as MEMS.
  return kind == FrameKind::Syst ? ShowSystFrame(state, cache, display, n, style)
                                 : ShowMemsFrame(state, cache, display, n, style);
}

ShowOutcome ShowSystFrame(LoadState& state, ExportCache& cache, FrameDisplay& display, long long n,
                          const NumberStyle& style) {
  ShowOutcome outcome;
  // No display and no files while there is no report path; Shown stays false.
  if (state.ReportPath.empty()) return outcome;
  const FrameView view = BuildSystView(state, n, style);
  display.PutSystView(view);
  outcome.Shown = true;
  // Display, report, then export: FilesWritten follows this order. The export is rewritten even
  // when there is no frame to report.
  if (view.HasFrame) Record(outcome, state.ReportPath, WriteFrameReport(state, view));
  RecordExport(outcome, state, FrameKind::Syst, WriteSystCsv(state, cache, style));
  return outcome;
}

ShowOutcome ShowMemsFrame(LoadState& state, ExportCache& cache, FrameDisplay& display, long long n,
                          const NumberStyle& style) {
  ShowOutcome outcome;
  // The MEMS guard is the log path, since the MEMS view writes no report.
  if (state.LogPath.empty()) return outcome;
  display.PutMemsView(BuildMemsView(state, n, style));
  outcome.Shown = true;
  RecordExport(outcome, state, FrameKind::Mems, WriteMemsCsv(state, cache, style));
  return outcome;
}

// Without a cache of its own, every call makes the export afresh.
ShowOutcome ShowSystFrame(LoadState& state, FrameDisplay& display, long long n, const NumberStyle& style) {
  // The fresh cache is discarded on return, so nothing is reused between calls.
  ExportCache fresh;
  return ShowSystFrame(state, fresh, display, n, style);
}

ShowOutcome ShowMemsFrame(LoadState& state, FrameDisplay& display, long long n, const NumberStyle& style) {
  ExportCache fresh;
  return ShowMemsFrame(state, fresh, display, n, style);
}

}  // namespace teska
