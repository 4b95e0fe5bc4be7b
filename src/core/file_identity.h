// SPDX-License-Identifier: GPL-3.0-or-later
// Which file a path or descriptor is, independent of the name it was reached by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace teska {

// Device and inode: two paths (links, "..", a second hard link) name the same file
// exactly when these match.
struct FileIdentity {
  std::uint64_t Device = 0;
  std::uint64_t Inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

// The file path leads to, after symbolic links; nullopt when there is none.
std::optional<FileIdentity> IdentityOfPath(const std::string& path);

// The file an open descriptor refers to; nullopt when fstat fails.
std::optional<FileIdentity> IdentityOfDescriptor(int fd);

}  // namespace teska
