// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/file_identity.h"

#include <sys/stat.h>

namespace teska {
namespace {

// Both fields are widened to 64 bits, so identities from stat and fstat compare alike.
FileIdentity IdentityOf(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

std::optional<FileIdentity> IdentityOfPath(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return IdentityOf(info);
}

// fstat needs no name, so this is the file already open, whatever its path now names.
std::optional<FileIdentity> IdentityOfDescriptor(int fd) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) return std::nullopt;
  return IdentityOf(info);
}

}  // namespace teska
