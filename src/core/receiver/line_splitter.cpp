// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/receiver/line_splitter.h"

namespace teska::receiver {

void StreamLineSplitter::Feed(std::string_view piece, UtcMillis time, LineSink& sink) {
  std::size_t pos = 0;
  while (pos < piece.size()) {
    // afterCr_ outlives the piece. A CR ends its line at once, so an LF at the start of the next
    // piece is swallowed rather than ending an empty line. For example, "ab\r" then "\ncd" gives
    // "ab" and continues with "cd".
    if (afterCr_) {
      afterCr_ = false;
      if (piece[pos] == '\n') {
        ++pos;
        continue;
      }
    }
    // A lone LF (not after CR) at pos ends an empty line, which is handed on as such.
    const std::size_t end = piece.find_first_of("\r\n", pos);
    if (end == std::string_view::npos) {
      // No line end in the rest of the piece: the bytes wait in line_ for the next piece.
      Append(piece.substr(pos));
      return;
    }
    Append(piece.substr(pos, end - pos));
    EndLine(time, sink);
    afterCr_ = piece[end] == '\r';
    pos = end + 1;
  }
}

bool StreamLineSplitter::Reset() {
  // A line being discarded has already had line_ cleared, so Reset reports no cut for it.
  const bool cut = !line_.empty();
  line_.clear();
  afterCr_ = false;
  discarding_ = false;
  return cut;
}

void StreamLineSplitter::Append(std::string_view part) {
  if (discarding_ || part.empty()) return;
  // Checked before appending, so line_ never exceeds MaxFrameBytes. Once over, everything up to
  // the line's end is ignored, and EndLine then clears discarding_.
  if (line_.size() + part.size() > MaxFrameBytes) {
    discarding_ = true;
    ++tooLong_;
    line_.clear();
    return;
  }
  // Room for the longest line at once: the buffer never grows beyond it by doubling.
  if (line_.capacity() < MaxFrameBytes) line_.reserve(MaxFrameBytes);
  line_.append(part);
}

void StreamLineSplitter::EndLine(UtcMillis time, LineSink& sink) {
  // The end of a discarded line sends nothing, but it still resets the state, so the next line is
  // taken normally.
  if (!discarding_) sink.TakeLine(line_, time);
  discarding_ = false;
  line_.clear();
}

}  // namespace teska::receiver
