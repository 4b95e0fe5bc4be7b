// SPDX-License-Identifier: GPL-3.0-or-later
// The bytes of a log that arrive in pieces split anywhere, handed on as whole lines.
#pragma once

#include <cstddef>
#include <span>

namespace teska {

// Keeps the unfinished last line of a stream between pieces, so that its reader
// only ever sees complete lines (a line ends at CR or LF). Memory stays bounded
// by the longest line plus one piece.
class LineBuffer {
 public:
  LineBuffer() = default;
  ~LineBuffer();
  LineBuffer(const LineBuffer&) = delete;
  LineBuffer& operator=(const LineBuffer&) = delete;

  // Room for up to size bytes after the carried part; throws std::bad_alloc when
  // it cannot be had.
  std::span<char> Reserve(std::size_t size);

  // Takes count bytes written into the room: the complete lines now held (from the
  // carried part up to the last line end) go to take(span), which may change them;
  // the rest is carried.
  template <typename Take>
  void Commit(std::size_t count, Take&& take) {
    const std::size_t size = carried_ + count;
    const std::size_t complete = EndOfLastLine(size);
    if (complete > 0) take(std::span<char>(buffer_, complete));
    KeepTail(complete, size);
  }

  // The carried unfinished line, for a caller whose input has ended.
  std::span<char> Carried() { return {buffer_, carried_}; }
  std::size_t CarriedBytes() const { return carried_; }

  // Forgets the carried line and gives the memory back.
  void Release();
  // Forgets the carried line and keeps the memory for the next pieces.
  void DropCarried() { carried_ = 0; }

 private:
  std::size_t EndOfLastLine(std::size_t size) const;
  void KeepTail(std::size_t complete, std::size_t size);

  char* buffer_ = nullptr;  // realloc'd, so that a huge line grows by remapping, not copying
  std::size_t capacity_ = 0;
  std::size_t carried_ = 0;
};

}  // namespace teska
