// SPDX-License-Identifier: GPL-3.0-or-later
// Which frame is shown, and showing it. One position serves both kinds of frame and
// is kept within the frame count of the kind shown; the window's frame scroll bar
// shows it and teska-decode chooses its frame through it, so that both follow one rule.
#pragma once

#include <optional>

#include "core/io_failure.h"
#include "core/records.h"
#include "present/format.h"
#include "present/frame_view.h"
#include "present/output_files.h"

namespace teska {

class FrameSession {
 public:
  // Shows the frames of state, which must outlive the session, with numbers in style.
  // It starts at position 1 of the SYST frames, as the scroll bar does.
  FrameSession(LoadState& state, NumberStyle style);
  FrameSession(const FrameSession&) = delete;
  FrameSession& operator=(const FrameSession&) = delete;

  FrameKind Kind() const { return kind_; }
  // The kind's frame count as last taken: the position's maximum.
  int Count() const { return count_; }
  // From 1 to Count(); while Count() is 0, the positions are 1 and 0 (no frame).
  int Position() const { return position_; }
  // Whether n is a frame of the kind's count.
  bool HoldsFrame(long long n) const { return n >= 1 && n <= count_; }
  // Whether the position names a frame.
  bool OnFrame() const { return HoldsFrame(position_); }
  // Whether the position is at the end of the range: the newest frame, or none.
  bool AtLastFrame() const { return position_ >= count_; }

  // Turns to kind and takes its frame count. A position the new count no longer holds
  // comes down to it (to 1 for a count of 0); true when the position moved.
  [[nodiscard]] bool Turn(FrameKind kind);
  // Takes the frame count of the kind again, after the load changed; true when the position moved.
  [[nodiscard]] bool Recount();
  // Moves to position, brought within the range; true when it moved.
  [[nodiscard]] bool MoveTo(long long position);

  // Shows the kind's frame at the position: its view goes to display, and the report (of
  // a SYST frame) and the kind's export are written. At position 0 nothing is shown.
  ShowOutcome Show(FrameDisplay& display);
  // Shows the newest frame of kind (frame 1 while it has none), leaving the position alone.
  ShowOutcome ShowNewest(FrameKind kind, FrameDisplay& display);
  // Writes the export of kind alone.
  [[nodiscard]] std::optional<IoFailure> WriteExport(FrameKind kind);

 private:
  bool MoveWithin(long long position);

  LoadState& state_;
  NumberStyle style_;
  // The export texts, kept from one frame shown to the next.
  ExportCache exports_;
  FrameKind kind_ = FrameKind::Syst;
  int count_ = 0;
  int position_ = 1;
};

}  // namespace teska
