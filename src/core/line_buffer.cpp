// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/line_buffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace teska {

LineBuffer::~LineBuffer() {
  std::free(buffer_);
}

std::span<char> LineBuffer::Reserve(std::size_t size) {
  if (carried_ + size > capacity_) {
    const std::size_t capacity = std::max(carried_ + size, capacity_ + capacity_ / 2);
    void* grown = std::realloc(buffer_, capacity);
    if (grown == nullptr) throw std::bad_alloc();
    buffer_ = static_cast<char*>(grown);
    capacity_ = capacity;
  }
  return {buffer_ + carried_, size};
}

// The carried bytes are the start of an unfinished line and hold no line end, so
// they are not searched again: a very long line costs one pass, not one per piece.
std::size_t LineBuffer::EndOfLastLine(std::size_t size) const {
  for (std::size_t i = size; i > carried_; --i) {
    if (buffer_[i - 1] == '\r' || buffer_[i - 1] == '\n') return i;
  }
  return 0;
}

void LineBuffer::KeepTail(std::size_t complete, std::size_t size) {
  if (complete > 0) std::memmove(buffer_, buffer_ + complete, size - complete);
  carried_ = size - complete;
}

void LineBuffer::Release() {
  carried_ = 0;
  std::free(buffer_);
  buffer_ = nullptr;
  capacity_ = 0;
}

}  // namespace teska
