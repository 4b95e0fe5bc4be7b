// Reading a file one block ahead of its decoding, on a thread of its own.
#pragma once

#include <array>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <thread>

namespace teska {

// Reads a regular file block by block on a second thread, one block ahead of the
// caller, so that the kernel's copying of the next block and the decoding of this
// one overlap where there are two cores. Only for regular files: their reads never
// wait for a writer, so stopping early never waits for ever.
class ReadAhead {
 public:
  // Starts reading fd from its current offset. Throws std::bad_alloc or
  // std::system_error when the buffers or the thread cannot be had.
  ReadAhead(int fd, std::size_t blockSize);
  // Stops the reading (after the read under way) and waits for the thread.
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next block, which the caller may change until it asks for the one after;
  // empty at the end of the file. error is the errno of a failed read, else 0.
  // Not to be called again after an empty block or an error.
  std::span<char> Next(int& error);

 private:
  struct Slot {
    std::unique_ptr<char[]> Bytes;
    std::size_t Size = 0;
    int Error = 0;
    bool Full = false;  // read and not yet given back by the caller
  };

  void ReadBlocks();

  int fd_;
  std::size_t blockSize_;
  std::array<Slot, 2> slots_;
  std::size_t current_ = 0;  // the slot the caller gets next or holds
  bool holding_ = false;
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;  // last: started once everything it uses exists
};

}  // namespace teska
