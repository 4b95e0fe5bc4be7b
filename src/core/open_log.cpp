// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/open_log.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <utility>

namespace teska {
namespace {

OpenedLog Refused(IoFailure failure) {
  OpenedLog log;
  log.Failure = std::move(failure);
  return log;
}

}  // namespace

OpenedLog OpenLog(const std::string& path) {
  // Non-blocking, so that a FIFO in the log's place cannot hold the caller.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.Valid()) {
    // ENXIO: a socket, or a device without its driver.
    return Refused(errno == ENXIO ? IoFailure{path, IoError::NotARegularFile}
                                  : FailureFromErrno(path, errno));
  }
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) return Refused(FailureFromErrno(path, errno));
  if (!S_ISREG(info.st_mode)) return Refused(IoFailure{path, IoError::NotARegularFile});
  if (const int flags = ::fcntl(file.Get(), F_GETFL);
      flags < 0 || ::fcntl(file.Get(), F_SETFL, flags & ~O_NONBLOCK) < 0) {
    return Refused(FailureFromErrno(path, errno));
  }
  OpenedLog log;
  log.File = std::move(file);
  log.Identity = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  log.Size = static_cast<std::uint64_t>(info.st_size);
  return log;
}

}  // namespace teska
