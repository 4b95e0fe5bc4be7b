// SPDX-License-Identifier: GPL-3.0-or-later
// The identity rule, one copy at a time, through a store's single-row methods.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "archive/archive_store.h"

namespace teska::archive {

// Files each copy as it comes: the same text is the same frame; with the same kind and
// mission time, a copy that begins another frame's text is a reception of that frame,
// and a copy whose text another frame's begins takes that cut frame's place.
class OneByOneFiling final : public CopyFiling {
 public:
  OneByOneFiling(ArchiveStore& store, LogId log);

  void Add(const FrameCopy& copy) override;
  FilingCounts Finish() override { return counts_; }

 private:
  FrameId FindOrInsert(const FrameCopy& copy);
  std::optional<FrameId> FindTheSameTextElsewhere(const FrameCopy& copy);
  void TakeOver(FrameId cutId);
  bool IsBeyondEveryFrame(FrameKind kind, double time) const;

  ArchiveStore& store_;
  LogId log_;
  std::array<std::optional<double>, 2> latest_;  // the greatest mission time of each kind so far
  StoredFrame frame_;                            // reused, so that its texts keep their memory
  FrameId insertedId_ = 0;
  FilingCounts counts_;
};

// The mission time of the same text read with the other choice of trailing blank: a
// frame of one token carries its mission time only when a blank follows that token
// (its last token may be cut otherwise). Empty when both readings agree.
std::optional<std::optional<double>> OtherMissionTime(FrameKind kind, std::string_view text, int blanks);

}  // namespace teska::archive
