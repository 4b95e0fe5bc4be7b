// SPDX-License-Identifier: GPL-3.0-or-later
// What a failed file operation tells the operator: which file, and why.
#pragma once

#include <string>
#include <system_error>
#include <type_traits>

namespace teska {

// Reasons of our own, for refusals that have no errno.
enum class IoError {
  NotARegularFile = 1,  // a FIFO, socket, device or folder where a file was expected
  WouldReplaceTheLog,   // an output path that names the log being decoded
  BinaryData,           // a file that is no receiver's log: an archive, a journal, binary bytes
};

// The category of IoError codes; its messages are the texts the operator reads.
const std::error_category& IoErrorCategory();
std::error_code make_error_code(IoError error);

// A file operation that failed. Code is an errno value in std::generic_category()
// or an IoError; tests compare codes, never message texts.
struct IoFailure {
  std::string Path;
  std::error_code Code;

  // "<path>: <reason>", for a status line or a message box.
  std::string Message() const { return Path + ": " + Code.message(); }
  bool operator==(const IoFailure&) const = default;
};

// The failure for errno value error at path.
IoFailure FailureFromErrno(const std::string& path, int error);

}  // namespace teska

template <>
struct std::is_error_code_enum<teska::IoError> : std::true_type {};
