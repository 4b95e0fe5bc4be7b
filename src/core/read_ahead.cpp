/*
 * Two buffers go back and forth under one mutex. The thread fills each slot in turn (0, 1, 0, …)
 * once it is not Full. Next first frees the slot the caller held, then waits for the next one to
 * fill. The thread stops after an empty or failed read, and the destructor stops it and joins it.
 */
#include "core/read_ahead.h"

#include <unistd.h>

#include <cerrno>

namespace teska {

ReadAhead::ReadAhead(int fd, std::size_t blockSize) : fd_(fd), blockSize_(blockSize) {
  for (Slot& slot : slots_) slot.Bytes = std::make_unique_for_overwrite<char[]>(blockSize);
  thread_ = std::thread(&ReadAhead::ReadBlocks, this);
}

ReadAhead::~ReadAhead() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAhead::ReadBlocks() {
  for (std::size_t i = 0;; i ^= 1) {
    Slot& slot = slots_[i];
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !slot.Full; });
      if (stopping_) return;
    }
    ssize_t got = 0;
    do {
      got = ::read(fd_, slot.Bytes.get(), blockSize_);
    } while (got < 0 && errno == EINTR);
    const int error = got < 0 ? errno : 0;
    {
      const std::lock_guard lock(mutex_);
      slot.Size = got > 0 ? static_cast<std::size_t>(got) : 0;
      slot.Error = error;
      slot.Full = true;
    }
    changed_.notify_all();
    // A zero-length read (end of file) or a failed one ends the thread. Its slot stays Full, so
    // Next still returns it.
    if (got <= 0) return;
  }
}

std::span<char> ReadAhead::Next(int& error) {
  std::unique_lock lock(mutex_);
  if (holding_) {
    slots_[current_].Full = false;
    current_ ^= 1;
    changed_.notify_all();
  }
  Slot& slot = slots_[current_];
  changed_.wait(lock, [&] { return slot.Full; });
  holding_ = true;
  error = slot.Error;
  return {slot.Bytes.get(), slot.Size};
}

}  // namespace teska
