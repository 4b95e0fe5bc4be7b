// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a log line by line for every frame it holds, with where each line stands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/line_buffer.h"
#include "core/parser.h"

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
  // Missing for the last line of an input that has ended without a line end.
  LineEnding End = LineEnding::Written;
};

// Lines that held a frame keyword but were longer than a reading takes: their number,
// and the numbers of the first few of them.
struct TooLongLines {
  static constexpr std::size_t NumbersKept = 10;
  std::uint64_t Count = 0;
  std::vector<std::uint64_t> First;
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
// Memory stays bounded by the longest line plus one piece, or, with a bound on the
// lines it takes, by that bound plus one piece.
class FrameLineReader {
 public:
  FrameLineReader(FrameLineSink& sink, LinePosition start);

  // From now on a line longer than bytes (its line end not counted) is not held in
  // memory nor handed on: it is passed over, and told in TooLong() where it held a
  // frame keyword.
  void PassOverLinesLongerThan(std::size_t bytes) { longest_ = bytes; }

  // Room for up to size bytes; Commit(count) then reads the first count of them.
  // Both throw std::bad_alloc when a line does not fit into memory.
  std::span<char> Reserve(std::size_t size);
  void Commit(std::size_t count);
  void Feed(std::string_view bytes);

  // The input has ended for good: its unfinished last line is read as a line whose end
  // is Missing, and Position() moves past it.
  void Finish();
  // The input has ended for now: its unfinished last line is handed on, its end Missing,
  // and Position() stays before it, so that a reading resumed there reads it again once
  // it has grown. Nothing may be fed after.
  void EndBeforeUnfinishedLine();

  // After the last complete line read so far.
  const LinePosition& Position() const { return position_; }
  // Bytes of the unfinished last line held back (or passed over, when it is too long).
  std::size_t CarriedBytes() const { return lines_.CarriedBytes() + (passing_ ? passing_->Bytes : 0); }
  // The frame lines passed over for their length.
  const TooLongLines& TooLong() const { return tooLong_; }

 private:
  // A line too long to take, being passed over: its bytes so far, whether they hold a
  // keyword, and their last bytes, where a keyword may go on into the next piece.
  struct PassedLine {
    std::uint64_t Bytes = 0;
    bool HasKeyword = false;
    char Tail[3] = {};
    std::size_t TailSize = 0;
  };

  void ReadLines(std::span<char> text, LineEnding lastLine);
  void StartPassingOver();
  void PassOver(std::string_view bytes);
  void EndPassedLine();

  FrameLineSink& sink_;
  LinePosition position_;
  LineBuffer lines_;
  std::size_t longest_ = std::numeric_limits<std::size_t>::max();
  std::span<char> room_;
  std::optional<PassedLine> passing_;
  TooLongLines tooLong_;
};

}  // namespace teska
