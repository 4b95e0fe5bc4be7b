// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a log file for reading: the one way every reader of a log opens it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/descriptor.h"
#include "core/file_identity.h"
#include "core/io_failure.h"

namespace teska {

// A log opened for reading, or why it could not be.
struct [[nodiscard]] OpenedLog {
  Descriptor File;  // holds none when Failure is set
  FileIdentity Identity;
  std::uint64_t Size = 0;  // the log's length when it was opened
  std::optional<IoFailure> Failure;

  bool Opened() const { return !Failure.has_value(); }
};

// Opens the log at path for reading, only if it is a regular file: a FIFO, socket,
// device or folder is IoError::NotARegularFile, found without ever blocking on it. The
// descriptor blocks as a regular file's does.
OpenedLog OpenLog(const std::string& path);

}  // namespace teska
