// SPDX-License-Identifier: GPL-3.0-or-later
// The station log: every line received, with its reception time, in the form every
// reader of a log (the window, teska-decode, the archive) already takes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/descriptor.h"
#include "core/io_failure.h"
#include "core/receiver/line_splitter.h"

namespace teska::receiver {

// "2026-12-13 09:41:06.118 UTC": the reception time a receiver's log line starts with.
std::string FormatReceptionTime(UtcMillis time);

// The name of a connection's own log, after the moment it started: "2026-12-13_09-41-06Z.txt",
// or with "-2", "-3"... before ".txt" (attempt 2, 3...) when that name is taken. No "."
// before the ".txt", so that the files a log's readers write beside it keep the whole name.
std::string StationLogName(UtcMillis start, int attempt);

struct OpenedStationLog;

// A station log open for appending.
class StationLog {
 public:
  StationLog(StationLog&&) noexcept = default;
  StationLog& operator=(StationLog&&) noexcept = default;

  // Appends "<reception time> <line>" and CR LF in one write, with every NUL byte of
  // line left out (the log never holds one). No sync: once the write returns, a crash
  // or kill of this process loses nothing; a power loss may lose the last moments.
  // A write cut short by a failure leaves the part written as a line of its own: the
  // next line starts after a CR LF.
  [[nodiscard]] std::optional<IoFailure> Append(std::string_view line, UtcMillis time);

  const std::string& Path() const { return path_; }
  std::uint64_t NulBytesDropped() const { return nulBytesDropped_; }

 private:
  friend OpenedStationLog OpenStationLog(const std::string& path);
  friend OpenedStationLog CreateStationLog(const std::string& folder, UtcMillis start);
  StationLog(Descriptor file, std::string path);

  Descriptor file_;
  std::string path_;
  std::string buffer_;
  std::uint64_t nulBytesDropped_ = 0;
  bool cutLine_ = false;  // the last write ended inside a line
};

struct [[nodiscard]] OpenedStationLog {
  std::optional<StationLog> Log;
  std::optional<IoFailure> Failure;

  bool Opened() const { return Log.has_value(); }
};

// Opens the log named by the operator for appending, creating it if there is none
// (through a symbolic link to the file it names). Only a regular file: a FIFO, socket,
// device or folder is IoError::NotARegularFile, found without blocking on it.
OpenedStationLog OpenStationLog(const std::string& path);

// Creates a new log in folder (made first if missing), named by StationLogName after
// start. The file is created exclusively and never through a symbolic link: a name
// that is taken, by a file or by a link planted there, is passed over for the next.
OpenedStationLog CreateStationLog(const std::string& folder, UtcMillis start);

}  // namespace teska::receiver
