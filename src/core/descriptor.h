// SPDX-License-Identifier: GPL-3.0-or-later
// An open file descriptor that is closed when its holder goes out of scope.
#pragma once

#include <unistd.h>

#include <cerrno>

namespace teska {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int Get() const { return fd_; }

  // Closes now and returns the errno of a failed close (a full disk may show only here), 0 otherwise.
  int Close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result == 0 ? 0 : errno;
  }

 private:
  int fd_;
};

}  // namespace teska
