// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a log line by line for every frame it holds, with where each line stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "core/line_buffer.h"

namespace teska {

// How far a reading of a log has come: Lines complete lines, ending at byte Offset.
struct LinePosition {
  std::uint64_t Offset = 0;
  std::uint64_t Lines = 0;
  // The last line ended with a CR: an LF that comes next belongs to that line end.
  bool AfterCr = false;
  bool operator==(const LinePosition&) const = default;
};

// A line that holds "SYST" or "MEMS" in any letter case.
struct FrameLine {
  std::uint64_t Number = 0;  // counted from 1; CR LF, CR and LF each end one line
  std::uint64_t Offset = 0;  // of its first byte in the log
  std::span<char> Text;      // as received, without its line end; the sink may change it
  bool HasSyst = false;
  bool HasMems = false;
};

class FrameLineSink {
 public:
  virtual void Take(const FrameLine& line) = 0;

 protected:
  ~FrameLineSink() = default;
};

// Hands every frame line of a log to a sink, with its number, however the bytes
// arrive: the same keyword scan as a load uses finds them, so lines without a
// keyword cost no more than there. Unlike a load it is not bound by any table, and
// it can start in the middle of a log, at a position an earlier reading reached.
// Memory stays bounded by the longest line plus one piece.
class FrameLineReader {
 public:
  FrameLineReader(FrameLineSink& sink, LinePosition start);

  // Room for up to size bytes; Commit(count) then reads the first count of them.
  // Both throw std::bad_alloc when a line does not fit into memory.
  std::span<char> Reserve(std::size_t size);
  void Commit(std::size_t count);
  void Feed(std::string_view bytes);

  // The input has ended for good: its unfinished last line is read as a line.
  void Finish();

  // After the last complete line read so far.
  const LinePosition& Position() const { return position_; }
  // Bytes of the unfinished last line held back.
  std::size_t CarriedBytes() const { return lines_.CarriedBytes(); }

 private:
  void ReadLines(std::span<char> text);

  FrameLineSink& sink_;
  LinePosition position_;
  LineBuffer lines_;
};

}  // namespace teska
