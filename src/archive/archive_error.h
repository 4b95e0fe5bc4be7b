// SPDX-License-Identifier: GPL-3.0-or-later
// Why an archive could not be used: the archive's name and a code to compare.
#pragma once

#include <stdexcept>
#include <string>
#include <system_error>
#include <type_traits>

namespace teska::archive {

enum class ArchiveError {
  NotAnArchive = 1,  // some other file, or another program's database
  NewerVersion,      // written by a newer version of this program: left untouched
  Corrupt,           // the file is damaged
  ReadOnly,          // the file or its folder may not be written
  DiskFull,          // no room left (or a file size limit reached)
  Busy,              // another program held the archive longer than we wait
  Interrupted,       // stopped by a signal or the operator: rolled back
  CannotOpen,        // missing, or no permission to read it
  Failed,            // any other database failure (its text tells more)
  Unreachable,       // the server is down or cannot be reached
  LoginRefused,      // the server did not accept the login
  PasswordInName,    // a password written into the archive's name: refused unused
  ConnectionLost,    // the server went away during the work: rolled back
  Conflict,          // other imports kept getting in the way of this one: rolled back
  CannotRead,        // there, but not to be read here (by this user, on these media)
};

const std::error_category& ArchiveErrorCategory();
std::error_code make_error_code(ArchiveError error);

// A failed archive operation. Name is the archive's file (or server); Detail the
// database's own words, where they add something.
class ArchiveFailure : public std::runtime_error {
 public:
  ArchiveFailure(std::string name, ArchiveError error, std::string detail = {});

  const std::string& Name() const { return name_; }
  std::error_code Code() const { return code_; }
  const std::string& Detail() const { return detail_; }

 private:
  std::string name_;
  std::error_code code_;
  std::string detail_;
};

}  // namespace teska::archive

template <>
struct std::is_error_code_enum<teska::archive::ArchiveError> : std::true_type {};
