// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/frame_session.h"

#include <algorithm>
#include <utility>

namespace teska {

// Takes the SYST count at once, matching the default kind; the position starts at 1 and is not
// clamped here, so it stays 1 until a Turn, Recount or MoveTo.
FrameSession::FrameSession(LoadState& state, NumberStyle style)
    : state_(state), style_(std::move(style)), count_(state.Count(FrameKind::Syst)) {}

bool FrameSession::Turn(FrameKind kind) {
  kind_ = kind;
  return Recount();
}

bool FrameSession::Recount() {
  // The old position is clamped under the new count: at position 7, a count falling from 10 to 3
  // moves it to 3 and returns true.
  count_ = state_.Count(kind_);
  return MoveWithin(position_);
}

bool FrameSession::MoveTo(long long position) {
  return MoveWithin(position);
}

// A count of 0 leaves the range running from 1 down to 0: the positions 1 and 0.
bool FrameSession::MoveWithin(long long position) {
  const long long lowest = count_ >= 1 ? 1 : 0;
  const long long highest = std::max(count_, 1);
  // Clamping happens in long long before the cast, so a position of 1E+12 with a count of 5
  // becomes 5 rather than a wrapped int.
  const int within = static_cast<int>(std::clamp(position, lowest, highest));
  const bool moved = within != position_;
  position_ = within;
  return moved;
}

ShowOutcome FrameSession::Show(FrameDisplay& display) {
  // Position 0 is reachable only while the count is 0; the outcome then has Shown false.
  if (position_ == 0) return {};
  return ShowFrame(state_, exports_, display, kind_, position_, style_);
}

ShowOutcome FrameSession::ShowNewest(FrameKind kind, FrameDisplay& display) {
  // The kind's count, or 1 when it has none; position_ and kind_ stay as they were.
  return ShowFrame(state_, exports_, display, kind, std::max<int>(state_.Count(kind), 1), style_);
}

std::optional<IoFailure> FrameSession::WriteExport(FrameKind kind) {
  return teska::WriteExport(state_, exports_, kind, style_);
}

}  // namespace teska
