// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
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

constexpr std::string_view TempPrefix = ".tsk";
constexpr std::size_t TempLetters = 8;

// The named temporary file of the replace in progress, for a signal handler that ends
// the process: the handler may run between any two instructions, so the name lives in
// a fixed buffer that a lock-free flag publishes once it is whole. One replace at a time
// holds the buffer; a replace on another thread meanwhile goes unregistered (the
// programs that remove it on a signal write from one thread).
char inProgressPath[PATH_MAX];
std::atomic<bool> inProgressHeld{false};
std::atomic<bool> inProgressNamed{false};
static_assert(std::atomic<bool>::is_always_lock_free);

class InProgressName {
 public:
  InProgressName() : held_(!inProgressHeld.exchange(true)) {}
  ~InProgressName() {
    if (!held_) return;
    inProgressNamed.store(false);
    inProgressHeld.store(false);
  }
  InProgressName(const InProgressName&) = delete;
  InProgressName& operator=(const InProgressName&) = delete;

  void Set(const std::string& path) {
    if (!held_ || path.size() >= sizeof inProgressPath) return;
    inProgressNamed.store(false);
    std::memcpy(inProgressPath, path.c_str(), path.size() + 1);
    inProgressNamed.store(true);
  }
  void Clear() {
    if (held_) inProgressNamed.store(false);
  }

 private:
  bool held_;
};

// Holds back the signals a process may be ended by while a temporary file gets its name
// and is registered as in progress, so that a handler never runs between the two.
class SignalsHeldBack {
 public:
  SignalsHeldBack() {
    sigset_t all;
    ::sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &saved_);
  }
  ~SignalsHeldBack() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;

 private:
  sigset_t saved_;
};

// ".tsk" and eight random letters: short enough beside any name that fits.
std::string TempName(const std::string& folder) {
  static constexpr char Letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::array<unsigned char, TempLetters> random{};
  if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) {
    for (auto& byte : random) byte = static_cast<unsigned char>(std::rand());
  }
  std::string name = folder + "/" + std::string(TempPrefix);
  for (const unsigned char byte : random) name += Letters[byte % (sizeof Letters - 1)];
  return name;
}

// Creates the temporary file exclusively (the name is not followed if it is a link) and
// takes its lock. A file that a sweep of stale files removed between the two is left
// for another name. -1 with errno on failure.
int CreateLockedTemp(const std::string& folder, std::string& tempPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = TempName(folder);
    const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return -1;
    struct stat info {};
    if (::flock(fd, LOCK_EX) == 0 && ::fstat(fd, &info) == 0 && info.st_nlink > 0) return fd;
    ::close(fd);
  }
  errno = EEXIST;
  return -1;
}

// Gives the unnamed file behind fd a temporary name in folder: through /proc where it
// is mounted, else straight from the descriptor (which needs a privilege). The errno of
// the last failure, 0 on success.
int LinkUnderTempName(int fd, const std::string& folder, std::string& tempPath) {
  const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    tempPath = TempName(folder);
    if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, tempPath.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
    error = errno;
    if (error != EEXIST && ::linkat(fd, "", AT_FDCWD, tempPath.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (error != EEXIST) error = errno;
  }
  return error;
}

int WriteAll(int fd, std::span<const std::string_view> pieces) {
  for (std::string_view bytes : pieces) {
    while (!bytes.empty()) {
      const ssize_t written = ::write(fd, bytes.data(), bytes.size());
      if (written < 0) {
        if (errno == EINTR) continue;
        return errno;
      }
      bytes.remove_prefix(static_cast<std::size_t>(written));
    }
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
int FillTemp(Descriptor& fd, std::span<const std::string_view> bytes, const struct stat* old,
             Durability durability) {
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

// What a replace writes and where: the target after links, its folder and the old file.
struct ReplaceJob {
  std::string Target;
  std::string Folder;
  std::span<const std::string_view> Bytes;  // written one piece after another
  const struct stat* Old;                   // nullptr for a new file
  Durability Sync;
};

// Renames the whole, named temporary file over the target, or removes it. The
// errno of a failure, 0 on success.
int RenameOrRemove(const ReplaceJob& job, const std::string& tempPath, InProgressName& inProgress) {
  int error = 0;
  if (::rename(tempPath.c_str(), job.Target.c_str()) != 0) {
    error = errno;
    ::unlink(tempPath.c_str());
  }
  inProgress.Clear();
  return error;
}

// The unnamed way: the file gets a name only once it is whole and synced, just before
// the rename. nullopt, with nothing left behind, where the file system offers no unnamed
// file or cannot name one; otherwise the errno of the replace, 0 on success.
std::optional<int> ReplaceThroughUnnamedFile(const ReplaceJob& job, InProgressName& inProgress) {
  Descriptor file(::open(job.Folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666));
  if (file.Get() < 0) return std::nullopt;
  // A second descriptor holds the lock until the rename is done; closing the first
  // reports a write error that shows only then.
  const Descriptor lock(::fcntl(file.Get(), F_DUPFD_CLOEXEC, 0));
  if (lock.Get() < 0 || ::flock(lock.Get(), LOCK_EX) != 0) return std::nullopt;
  if (const int error = FillTemp(file, job.Bytes, job.Old, job.Sync); error != 0) return error;
  std::string tempPath;
  {
    const SignalsHeldBack heldBack;
    if (LinkUnderTempName(lock.Get(), job.Folder, tempPath) != 0) return std::nullopt;
    inProgress.Set(tempPath);
  }
  return RenameOrRemove(job, tempPath, inProgress);
}

// The named way, for file systems without unnamed files. The errno of the replace, 0 on success.
int ReplaceThroughNamedFile(const ReplaceJob& job, InProgressName& inProgress) {
  std::string tempPath;
  std::optional<SignalsHeldBack> heldBack(std::in_place);
  Descriptor file(CreateLockedTemp(job.Folder, tempPath));
  if (file.Get() < 0) return errno;
  inProgress.Set(tempPath);
  heldBack.reset();
  const Descriptor lock(::fcntl(file.Get(), F_DUPFD_CLOEXEC, 0));
  int error = lock.Get() < 0 ? errno : FillTemp(file, job.Bytes, job.Old, job.Sync);
  if (error != 0) {
    ::unlink(tempPath.c_str());
    inProgress.Clear();
    return error;
  }
  return RenameOrRemove(job, tempPath, inProgress);
}

// Removes name from the folder if it is a regular file whose lock can be taken at once:
// no writer holds it any more.
bool RemoveIfStale(int folderFd, const char* name) {
  const Descriptor file(::openat(folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat opened {};
  if (file.Get() < 0 || ::fstat(file.Get(), &opened) != 0 || !S_ISREG(opened.st_mode)) return false;
  if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) return false;
  // Only the file that was locked, never one put under its name since.
  struct stat named {};
  if (::fstatat(folderFd, name, &named, AT_SYMLINK_NOFOLLOW) != 0 || named.st_dev != opened.st_dev ||
      named.st_ino != opened.st_ino) {
    return false;
  }
  return ::unlinkat(folderFd, name, 0) == 0;
}

// The file a replace of a path would change, checked as far as it can be before any write.
struct CheckedTarget {
  std::string Path;
  struct stat Old {};
  bool Existing = false;
};

std::optional<IoFailure> CheckTarget(const std::string& path, const std::optional<FileIdentity>& keep,
                                     CheckedTarget& target) {
  int error = 0;
  std::optional<std::string> resolved = ResolveTarget(path, error);
  if (!resolved) return FailureFromErrno(path, error);
  target.Path = std::move(*resolved);
  return OpenExistingTarget(path, target.Path, keep, target.Old, target.Existing);
}

}  // namespace

std::optional<IoFailure> ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                               const std::optional<FileIdentity>& keep,
                                               Durability durability) {
  return ReplaceFileAtomically(path, bytes, keep, durability, TemporaryFile::UnnamedWhereOffered);
}

std::optional<IoFailure> ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                               const std::optional<FileIdentity>& keep, Durability durability,
                                               TemporaryFile kind) {
  return ReplaceFileAtomically(path, std::span<const std::string_view>(&bytes, 1), keep, durability, kind);
}

std::optional<IoFailure> ReplaceFileAtomically(const std::string& path,
                                               std::span<const std::string_view> pieces,
                                               const std::optional<FileIdentity>& keep, Durability durability,
                                               TemporaryFile kind) {
  CheckedTarget target;
  if (auto failure = CheckTarget(path, keep, target)) return failure;

  const ReplaceJob job{target.Path, FolderOf(target.Path), pieces, target.Existing ? &target.Old : nullptr,
                       durability};
  InProgressName inProgress;
  std::optional<int> result;
  if (kind == TemporaryFile::UnnamedWhereOffered) result = ReplaceThroughUnnamedFile(job, inProgress);
  if (!result) result = ReplaceThroughNamedFile(job, inProgress);
  if (*result != 0) return FailureFromErrno(path, *result);
  if (durability == Durability::Synced) SyncFolder(job.Folder);
  return std::nullopt;
}

std::optional<IoFailure> CheckReplaceTarget(const std::string& path,
                                            const std::optional<FileIdentity>& keep) {
  CheckedTarget target;
  if (auto failure = CheckTarget(path, keep, target)) return failure;
  if (::faccessat(AT_FDCWD, FolderOf(target.Path).c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return FailureFromErrno(path, errno);
  return std::nullopt;
}

LockedTemporaryFile CreateLockedTemporaryFile(const std::string& folder) {
  LockedTemporaryFile file;
  file.File = Descriptor(CreateLockedTemp(folder, file.Path));
  if (!file.File.Valid()) file.Failure = FailureFromErrno(folder, errno);
  return file;
}

bool IsTemporaryFileName(std::string_view name) {
  if (name.size() != TempPrefix.size() + TempLetters || !name.starts_with(TempPrefix)) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(TempPrefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

std::optional<std::string> TemporaryFolderOf(const std::string& path) {
  int error = 0;
  const std::optional<std::string> target = ResolveTarget(path, error);
  if (!target) return std::nullopt;
  return FolderOf(*target);
}

int RemoveStaleTemporaryFiles(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(folder.c_str()), &::closedir);
  if (!stream) return 0;
  int removed = 0;
  while (const dirent* entry = ::readdir(stream.get())) {
    if (IsTemporaryFileName(entry->d_name) && RemoveIfStale(::dirfd(stream.get()), entry->d_name)) ++removed;
  }
  return removed;
}

void RemoveTemporaryFileInProgress() noexcept {
  if (inProgressNamed.load()) ::unlink(inProgressPath);
}

}  // namespace teska
