// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "core/descriptor.h"

namespace teska {
namespace {

// The file a write to path lands on: symbolic links are followed to the file they
// name, so that the rename replaces it rather than the link.
std::optional<std::string> ResolveTarget(const std::string& path, int& error) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) {
    error = errno;  // a dangling or looping link
    return std::nullopt;
  }
  return std::string(resolved.get());
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// The existing target, opened for writing without truncating, as a plain write
// would open it: that is what makes a read-only file a "Permission denied".
// O_NONBLOCK keeps a FIFO from stalling the open. Sets existing to whether there is one.
std::optional<IoFailure> OpenExistingTarget(const std::string& path, const std::string& target,
                                            const std::optional<FileIdentity>& keep, struct stat& old,
                                            bool& existing) {
  existing = false;
  if (::stat(target.c_str(), &old) != 0) {
    if (errno == ENOENT) return std::nullopt;
    return FailureFromErrno(path, errno);
  }
  if (!S_ISREG(old.st_mode)) return IoFailure{path, IoError::NotARegularFile};
  if (keep && IdentityOfPath(target) == keep) return IoFailure{path, IoError::WouldReplaceTheLog};
  Descriptor fd(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (fd.Get() < 0) {
    // ENXIO: a FIFO without a reader or a socket slipped in since the stat.
    if (errno == ENXIO) return IoFailure{path, IoError::NotARegularFile};
    return FailureFromErrno(path, errno);
  }
  if (::fstat(fd.Get(), &old) != 0) return FailureFromErrno(path, errno);
  if (!S_ISREG(old.st_mode)) return IoFailure{path, IoError::NotARegularFile};
  if (keep && IdentityOfDescriptor(fd.Get()) == keep) return IoFailure{path, IoError::WouldReplaceTheLog};
  existing = true;
  return std::nullopt;
}

// ".tsk" and eight random letters: short enough beside any name that fits.
std::string TempName(const std::string& folder) {
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::array<unsigned char, 8> random{};
  if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
    for (auto& byte : random) byte = static_cast<unsigned char>(std::rand());
  }
  std::string name = folder + "/.tsk";
  for (const unsigned char byte : random) name += Letters[byte % (sizeof Letters - 1)];
  return name;
}

// Creates the temporary file exclusively; the name is not followed if it is a link.
int CreateTemp(const std::string& folder, std::string& tempPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = TempName(folder);
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

int WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return 0;
}

// Gives the temporary file the old file's mode, owner and group. Owner and group
// only where the process may set them: an ordinary user keeps its own.
int CopyAttributes(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM) return errno;
  if (::fchmod(fd, old.st_mode & 07777) != 0) return errno;
  return 0;
}

// Writes, syncs and closes the temporary file; the errno of the first failure, 0 on success.
int FillTemp(Descriptor& fd, std::string_view bytes, const struct stat* old, Durability durability) {
  if (old != nullptr) {
    if (const int error = CopyAttributes(fd.Get(), *old); error != 0) return error;
  }
  if (const int error = WriteAll(fd.Get(), bytes); error != 0) return error;
  if (durability == Durability::Synced && ::fsync(fd.Get()) != 0) return errno;
  return fd.Close();
}

// After the rename, the folder entry itself must reach the disk.
void SyncFolder(const std::string& folder) {
  Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() >= 0) ::fsync(fd.Get());
}

}  // namespace

std::optional<IoFailure> ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                               const std::optional<FileIdentity>& keep,
                                               Durability durability) {
  int error = 0;
  const std::optional<std::string> target = ResolveTarget(path, error);
  if (!target) return FailureFromErrno(path, error);
  struct stat old {};
  bool existing = false;
  if (auto failure = OpenExistingTarget(path, *target, keep, old, existing)) return failure;

  const std::string folder = FolderOf(*target);
  std::string tempPath;
  Descriptor temp(CreateTemp(folder, tempPath));
  if (temp.Get() < 0) return FailureFromErrno(path, errno);
  error = FillTemp(temp, bytes, existing ? &old : nullptr, durability);
  if (error == 0 && ::rename(tempPath.c_str(), target->c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlink(tempPath.c_str());
    return FailureFromErrno(path, error);
  }
  if (durability == Durability::Synced) SyncFolder(folder);
  return std::nullopt;
}

}  // namespace teska
