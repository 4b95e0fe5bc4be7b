// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/sqlite/sqlite_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

namespace teska::archive::sqlite {
namespace {

// The options of the file system behind device (its superblock's, which every mount of it
// shares), from this process's table of mounts: in each line, the device's numbers are the
// third field and the file system's options the third after the lone "-".
std::optional<std::string> FileSystemOptions(dev_t device) {
  std::ifstream table("/proc/self/mountinfo");
  const std::string numbers = std::to_string(major(device)) + ":" + std::to_string(minor(device));
  for (std::string line; std::getline(table, line);) {
    std::istringstream fields(line);
    std::string id;
    std::string parent;
    std::string mounted;
    fields >> id >> parent >> mounted;
    const std::size_t separator = line.find(" - ");
    if (mounted != numbers || separator == std::string::npos) continue;
    std::istringstream rest(line.substr(separator + 3));
    std::string type;
    std::string source;
    std::string options;
    if (rest >> type >> source >> options) return options;
  }
  return std::nullopt;
}

bool HasOption(const std::string& options, std::string_view option) {
  std::istringstream list(options);
  for (std::string one; std::getline(list, one, ',');) {
    if (one == option) return true;
  }
  return false;
}

// Whether the write-ahead log beside path may hold frames: it is there and not empty, or
// it cannot be looked at.
bool LogMayHoldFrames(const std::string& path) {
  struct stat info {};
  if (::stat((path + "-wal").c_str(), &info) != 0) return errno != ENOENT;
  return info.st_size > 0;
}

// path as a URI's path: every byte but the unreserved ones and the slashes percent-encoded,
// so that nothing in a file's name reads as a parameter.
std::string UriPath(const std::string& path) {
  static constexpr char Hex[] = "0123456789ABCDEF";
  std::string encoded;
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                       (byte >= '0' && byte <= '9') || c == '/' || c == '-' || c == '_' || c == '.' ||
                       c == '~';
    if (plain) {
      encoded += c;
    } else {
      encoded += '%';
      encoded += Hex[byte >> 4];
      encoded += Hex[byte & 15];
    }
  }
  return encoded;
}

std::string FolderOf(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return folder.empty() ? "." : folder.string();
}

}  // namespace

bool OnMediaThatCannotBeWritten(const std::string& path) {
  struct statvfs system {};
  if (::statvfs(path.c_str(), &system) != 0 || (system.f_flag & ST_RDONLY) == 0) return false;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;
  const std::optional<std::string> options = FileSystemOptions(info.st_dev);
  return options && HasOption(*options, "ro");
}

std::optional<std::string> ImmutableUri(const std::string& path) {
  if (!OnMediaThatCannotBeWritten(path) || LogMayHoldFrames(path)) return std::nullopt;
  // An absolute path after an empty authority ("file:///..."), a relative one as it is.
  return (path.starts_with('/') ? "file://" : "file:") + UriPath(path) + "?immutable=1";
}

std::string MissingFilesBesideIt(const std::string& path) {
  const std::string name = std::filesystem::path(path).filename().string();
  std::vector<std::string> missing;
  for (const char* suffix : {"-wal", "-shm"}) {
    if (::access((path + suffix).c_str(), F_OK) != 0 && errno == ENOENT) missing.push_back(name + suffix);
  }
  const std::string folder = FolderOf(path);
  if (missing.empty() || ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0) return {};
  const std::string files = missing.size() == 1 ? missing[0] : missing[0] + " and " + missing[1];
  const std::string needs = "reading it needs " + files + " beside it, which " +
                            (missing.size() == 1 ? "is" : "are") + " not there, and its folder " + folder;
  if (OnMediaThatCannotBeWritten(path)) {
    return needs +
           " lies on media that cannot be written: copy the archive with the files beside it to a "
           "disk that can be, and read it there";
  }
  return needs +
         " may not be written: any program of this version that writes the archive leaves them there, as "
         "does its owner's reading of it";
}

}  // namespace teska::archive::sqlite
