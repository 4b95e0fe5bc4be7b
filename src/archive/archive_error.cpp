// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/archive_error.h"

namespace teska::archive {
namespace {

// Turns each ArchiveError into the text an operator reads. Codes from make_error_code refer to the
// one instance that ArchiveErrorCategory returns.
class Category : public std::error_category {
 public:
  const char* name() const noexcept override { return "teska-archive"; }
  // Any value that matches no enumerator falls out of the switch to the generic text below. That
  // includes 0, because the enum starts at 1.
  std::string message(int value) const override {
    switch (static_cast<ArchiveError>(value)) {
      case ArchiveError::NotAnArchive:
        return "not a TESKA-5 mission archive";
      case ArchiveError::NewerVersion:
        return "written by a newer version of this program; left untouched";
      case ArchiveError::Corrupt:
        return "the archive is damaged";
      case ArchiveError::ReadOnly:
        return "the archive may not be written (read-only file or folder)";
      case ArchiveError::DiskFull:
        return "no room left to write the archive";
      case ArchiveError::Busy:
        return "another program kept the archive busy";
      case ArchiveError::Interrupted:
        return "interrupted; nothing of this import was kept";
      case ArchiveError::CannotOpen:
        return "cannot open the archive";
      case ArchiveError::Failed:
        return "the archive failed";
      case ArchiveError::Unreachable:
        return "cannot reach the archive's server";
      case ArchiveError::LoginRefused:
        return "the server refused the login";
      case ArchiveError::PasswordInName:
        return "a password does not belong in the archive's name; it was not used. Put it in ~/.pgpass "
               "(or the file PGPASSFILE names, or a service file), readable by you alone";
      case ArchiveError::ConnectionLost:
        return "the connection to the server was lost";
      case ArchiveError::Conflict:
        return "other imports kept getting in the way; nothing of this one was kept";
      case ArchiveError::CannotRead:
        return "cannot read the archive";
    }
    return "unknown archive error";
  }
};

// Builds the exception's what() text. For example, "a.db", Corrupt and "disk I/O error" give
// "a.db: the archive is damaged (disk I/O error)". An empty detail adds no parentheses.
std::string MessageOf(const std::string& name, ArchiveError error, const std::string& detail) {
  std::string message = name + ": " + make_error_code(error).message();
  if (!detail.empty()) message += " (" + detail + ")";
  return message;
}

}  // namespace

// A function-local static, so one category object serves the whole process. It is built on the
// first call. error_code equality compares category addresses, so every code must refer to this
// same object.
const std::error_category& ArchiveErrorCategory() {
  static const Category category;
  return category;
}

// The is_error_code_enum specialization in the header lets an ArchiveError convert to
// std::error_code through this function, which is found by argument-dependent lookup.
std::error_code make_error_code(ArchiveError error) {
  return {static_cast<int>(error), ArchiveErrorCategory()};
}

// The base class is built before the members, so MessageOf reads name and detail before they are
// moved into name_ and detail_.
ArchiveFailure::ArchiveFailure(std::string name, ArchiveError error, std::string detail)
    : std::runtime_error(MessageOf(name, error, detail)),
      name_(std::move(name)),
      code_(make_error_code(error)),
      detail_(std::move(detail)) {}

}  // namespace teska::archive
