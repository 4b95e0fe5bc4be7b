// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/io_failure.h"

namespace teska {
namespace {

// Gives each IoError the text IoFailure::Message() shows, as std::generic_category() does for
// errno values.
class IoErrorCategoryImpl : public std::error_category {
 public:
  const char* name() const noexcept override { return "teska-io"; }

  std::string message(int value) const override {
    switch (static_cast<IoError>(value)) {
      case IoError::NotARegularFile:
        return "not a regular file";
      case IoError::WouldReplaceTheLog:
        return "would replace the log";
      case IoError::BinaryData:
        return "not a receiver's log: binary data";
    }
    // Reached for any int outside the IoError values.
    return "unknown file error";
  }
};

}  // namespace

const std::error_category& IoErrorCategory() {
  // One instance for the program: std::error_category compares by address, so every code must name
  // this one.
  static const IoErrorCategoryImpl category;
  return category;
}

// Found by argument-dependent lookup, so an IoError converts implicitly to std::error_code.
std::error_code make_error_code(IoError error) {
  return {static_cast<int>(error), IoErrorCategory()};
}

IoFailure FailureFromErrno(const std::string& path, int error) {
  return {path, std::error_code(error, std::generic_category())};
}

}  // namespace teska
