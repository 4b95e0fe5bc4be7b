// SPDX-License-Identifier: GPL-3.0-or-later
// The texts of one shown frame, and showing it: window texts plus output files.
#pragma once

#include <array>
#include <bitset>
#include <string>
#include <string_view>
#include <vector>

#include "core/io_failure.h"
#include "core/records.h"
#include "present/format.h"

namespace teska {

// Texts of one frame. ChannelTexts is indexed by channel number; a SYST view fills
// 0..20, a MEMS view 21..40, the others stay empty. A value the frame did not carry
// has an empty text, and so has the elapsed time when the frame's time is missing.
struct FrameView {
  std::array<std::string, ChannelCount> ChannelTexts;
  std::string ElapsedText;
  std::string RawLine;
  // False for a number outside the load: no such frame, every text empty.
  bool HasFrame = false;
  // The channels of the view's kind whose value the frame did not carry.
  std::bitset<ChannelCount> Missing;
  // Of Missing, the channels whose field the frame held but which is no number of the
  // channel's form; the others were not in the frame at all.
  std::bitset<ChannelCount> NotANumber;
};

// Frame n of its table. Any n outside the load is no frame: a view without texts.
FrameView BuildSystView(const LoadState& state, long long n, const NumberStyle& style);
FrameView BuildMemsView(const LoadState& state, long long n, const NumberStyle& style);

// The text a channel's value box shows for value, in the form the channel table gives
// it: general, two decimals, or "PROC"/"RAW" for the sensor mode.
std::string ChannelValueText(int channel, double value, const NumberStyle& style);

// Where a shown frame's texts go; the window implements it.
class FrameDisplay {
 public:
  virtual ~FrameDisplay() = default;
  // Text1(0..20), Text4 and Text6.
  virtual void PutSystView(const FrameView& view) = 0;
  // Text1(21..40), Text5 and Text6.
  virtual void PutMemsView(const FrameView& view) = 0;
};

struct [[nodiscard]] ShowOutcome {
  bool Shown = false;                     // false when the guard stopped it
  std::vector<std::string> FilesWritten;  // in the order they were written
  std::vector<IoFailure> Failures;        // files that could not be written
};

// Shows SYST frame n, replaces the report and rewrites the SYST export. Does
// nothing while ReportPath is empty. A number outside the load shows empty boxes
// and leaves the report as it is: there is no frame to report.
ShowOutcome ShowSystFrame(LoadState& state, FrameDisplay& display, long long n, const NumberStyle& style);

// Shows MEMS frame n and rewrites the MEMS export. Does nothing while LogPath is empty.
ShowOutcome ShowMemsFrame(LoadState& state, FrameDisplay& display, long long n, const NumberStyle& style);

class ExportCache;

// The same, with the export taken from cache, which keeps it between frame steps.
ShowOutcome ShowSystFrame(LoadState& state, ExportCache& cache, FrameDisplay& display, long long n,
                          const NumberStyle& style);
ShowOutcome ShowMemsFrame(LoadState& state, ExportCache& cache, FrameDisplay& display, long long n,
                          const NumberStyle& style);
// ShowSystFrame or ShowMemsFrame, as kind says.
ShowOutcome ShowFrame(LoadState& state, ExportCache& cache, FrameDisplay& display, FrameKind kind,
                      long long n, const NumberStyle& style);

}  // namespace teska
