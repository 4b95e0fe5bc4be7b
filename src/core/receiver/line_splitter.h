// SPDX-License-Identifier: GPL-3.0-or-later
// Received text cut into lines: a stream split anywhere, or a text that ends where it ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace teska::receiver {

// Milliseconds since 1970-01-01 00:00:00 UTC.
using UtcMillis = std::int64_t;

// A KISS frame or a line longer than this is dropped and counted: a peer never makes
// the receiver hold more.
inline constexpr std::size_t MaxFrameBytes = 64 * 1024;

// Where the lines of received text go, each with its reception time.
class LineSink {
 public:
  virtual void TakeLine(std::string_view line, UtcMillis time) = 0;

 protected:
  ~LineSink() = default;
};

// Hands every line of a whole text to take(line), in order: lines end at CR, LF or
// CR LF, and the last one ends with the text, so a line end at the very end makes
// no empty line after it. An empty text holds no line.
template <typename Take>
void SplitText(std::string_view text, Take&& take) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      take(text.substr(start));
      return;
    }
    take(text.substr(start, end - start));
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
}

// The lines of a byte stream that arrives in pieces cut anywhere (a TCP connection).
// A line ends at CR, LF or CR LF, a pair split between two pieces included. A line
// longer than MaxFrameBytes is dropped, its bytes discarded up to its end, and
// counted; the unfinished line is never held beyond that bound.
class StreamLineSplitter {
 public:
  StreamLineSplitter() = default;

  // Takes the next piece of the stream: each line it completes goes to sink with time.
  void Feed(std::string_view piece, UtcMillis time, LineSink& sink);

  // The stream ended: forgets the unfinished line, so that the next stream's first
  // line is never joined to it. Whether there was one.
  bool Reset();

  std::uint64_t TooLong() const { return tooLong_; }
  // Bytes the splitter holds room for: at most MaxFrameBytes, whatever it was fed.
  std::size_t Capacity() const { return line_.capacity(); }

 private:
  void Append(std::string_view part);
  void EndLine(UtcMillis time, LineSink& sink);

  std::string line_;         // the unfinished line
  bool afterCr_ = false;     // the last line ended with CR: an LF next belongs to it
  bool discarding_ = false;  // the unfinished line grew too long and is being skipped
  std::uint64_t tooLong_ = 0;
};

}  // namespace teska::receiver
