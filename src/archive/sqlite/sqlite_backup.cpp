// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/sqlite/sqlite_backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "archive/sqlite/sqlite_schema.h"
#include "core/atomic_file.h"

namespace teska::archive::sqlite {
namespace {

namespace fs = std::filesystem;

// Pages copied between two looks at the cancel flag: a few megabytes.
constexpr int StepPages = 1024;

[[noreturn]] void Refuse(const std::string& target, const std::string& why) {
  throw ArchiveFailure(target, ArchiveError::TargetRefused, why);
}

// Where a path leads as a name: absolute, its existing part after links. Two paths that
// lead to one place are one file, whether it exists yet or not.
std::string PlaceOf(const std::string& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return path;
  const fs::path place = fs::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal().string() : place.string();
}

std::string FolderOf(const std::string& path) {
  const fs::path folder = fs::path(path).parent_path();
  return folder.empty() ? std::string(".") : folder.string();
}

// Whether the regular file at path begins as an archive of this program does.
bool HoldsAnArchive(const std::string& path) {
  const Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.Valid()) return false;
  char header[100];
  std::size_t got = 0;
  while (got < sizeof header) {
    const ssize_t n = ::pread(file.Get(), header + got, sizeof header - got, static_cast<off_t>(got));
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  return IsArchiveHeader(std::string_view(header, got));
}

// Whether path is one of the archive's own files, by where its name leads or, for a file
// that is there, by what it is (a second hard link of the archive is the archive).
bool IsOwnFile(const std::string& path, const struct stat* existing,
               const std::vector<std::string>& ownFiles) {
  const std::string place = PlaceOf(path);
  for (const std::string& own : ownFiles) {
    if (PlaceOf(own) == place) return true;
    struct stat info {};
    if (existing != nullptr && ::stat(own.c_str(), &info) == 0 && info.st_dev == existing->st_dev &&
        info.st_ino == existing->st_ino)
      return true;
  }
  return false;
}

// Whether another process holds a lock on the file: SQLite's locks, which an earlier
// version's backup held while it wrote its copy.
bool LockedByAnother(int folder, const char* name) {
  const Descriptor file(::openat(folder, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.Valid()) return true;
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  return ::fcntl(file.Get(), F_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
}

// Whether another process has the archive at path open: every connection to an archive in
// write-ahead-log mode holds a lock on its shared index for as long as it is open.
bool HeldOpenByAnother(const std::string& path) {
  const fs::path index(path + "-shm");
  std::error_code error;
  if (!fs::exists(index, error)) return false;
  const std::string folder = index.parent_path().empty() ? std::string(".") : index.parent_path().string();
  const Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  return !dir.Valid() || LockedByAnother(dir.Get(), index.filename().c_str());
}

// The file the copy takes the place of: the target, or the file a symbolic link there names.
// Refused (TargetRefused) unless nothing is there, or an archive of this program that may be
// replaced and that no program has open for writing.
std::string CheckedTarget(const BackupRequest& request, const std::vector<std::string>& ownFiles) {
  const std::string& target = request.Target;
  std::string path = target;
  struct stat link {};
  if (::lstat(target.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
    std::error_code error;
    const fs::path resolved = fs::canonical(target, error);
    if (error) Refuse(target, "a symbolic link that leads nowhere (" + error.message() + ")");
    path = resolved.string();
  }
  struct stat info {};
  const bool exists = ::stat(path.c_str(), &info) == 0;
  if (!exists && errno != ENOENT)
    throw ArchiveFailure(target, ArchiveError::CannotOpen, std::strerror(errno));
  if (IsOwnFile(path, exists ? &info : nullptr, ownFiles))
    Refuse(target, "it is the archive itself or one of its own files");
  if (!exists) return path;
  if (!S_ISREG(info.st_mode)) Refuse(target, "not a regular file");
  if (!HoldsAnArchive(path))
    Refuse(target, "it holds something other than an archive of this program, which a backup never replaces");
  if (!request.ReplaceArchive)
    Refuse(target, "it holds an archive already, which a backup replaces only when asked to (--force)");
  if (HeldOpenByAnother(path)) Refuse(target, "the archive there is in use");
  // Every writer leaves an emptied write-ahead log beside the file; one that holds pages
  // (or a journal) would be applied to the copy that took the file's place.
  for (const char* suffix : {"-wal", "-journal"}) {
    const std::string beside = path + suffix;
    struct stat besideInfo {};
    if (::stat(beside.c_str(), &besideInfo) == 0 && besideInfo.st_size > 0)
      Refuse(target,
             "the archive there was left unfinished: " + beside + " holds what it had not yet written");
  }
  return path;
}

// Whether name is one an earlier version gave its backup copies: ".teska-backup-" digits ".tmp".
bool IsEarlierBackupName(std::string_view name) {
  constexpr std::string_view Prefix = ".teska-backup-";
  constexpr std::string_view Suffix = ".tmp";
  if (!name.starts_with(Prefix) || !name.ends_with(Suffix) || name.size() == Prefix.size() + Suffix.size())
    return false;
  const std::string_view digits = name.substr(Prefix.size(), name.size() - Prefix.size() - Suffix.size());
  return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

// Removes the copies that backups killed by an earlier version of this program left in
// folder (named, never locked by their writer beyond SQLite's own locks), and the files
// SQLite kept beside them. Those of the current version go with the other stale temporary files.
void RemoveEarlierBackupLeftovers(const std::string& folder) {
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(::opendir(folder.c_str()), &::closedir);
  if (!stream) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(stream.get())) {
    if (IsEarlierBackupName(entry->d_name) && !LockedByAnother(::dirfd(stream.get()), entry->d_name))
      stale.emplace_back(entry->d_name);
  }
  for (const std::string& name : stale) {
    for (const char* suffix : {"-wal", "-shm", "-journal", ""})
      ::unlinkat(::dirfd(stream.get()), (name + suffix).c_str(), 0);
  }
}

// The copy's file until it takes the target's place: removed when it ends otherwise.
class CopyFile {
 public:
  explicit CopyFile(LockedTemporaryFile file) : file_(std::move(file)) {}
  ~CopyFile() {
    if (!kept_) ::unlink(file_.Path.c_str());
  }
  CopyFile(const CopyFile&) = delete;
  CopyFile& operator=(const CopyFile&) = delete;

  const std::string& Path() const { return file_.Path; }
  int Fd() const { return file_.File.Get(); }
  void Keep() { kept_ = true; }

 private:
  LockedTemporaryFile file_;
  bool kept_ = false;
};

using Connection = std::unique_ptr<sqlite3, int (*)(sqlite3*)>;

Connection OpenCopy(const std::string& path, int flags) {
  sqlite3* db = nullptr;
  const int code = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
  Connection owner(db, sqlite3_close_v2);
  if (code != SQLITE_OK) return Connection(nullptr, sqlite3_close_v2);
  sqlite3_extended_result_codes(db, 1);
  return owner;
}

bool Cancelled(const Database& source) {
  const std::atomic<int>* cancel = source.Settings().Cancel;
  return cancel != nullptr && cancel->load() != 0;
}

// The failure of a step of the copy: a source that cannot be read as a database is
// damaged; anything else went wrong in writing the copy.
[[noreturn]] void FailCopy(const Database& source, const std::string& target, sqlite3* copy, int code) {
  if ((code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB) {
    throw ArchiveFailure(source.Name(), ArchiveError::Corrupt,
                         std::string(sqlite3_errstr(code)) + "; no copy was made");
  }
  const int systemErrno = copy != nullptr ? sqlite3_system_errno(copy) : 0;
  std::string detail = sqlite3_errstr(code);
  if (systemErrno != 0) detail += ": " + std::string(std::strerror(systemErrno));
  throw ArchiveFailure(target, ErrorOfCode(code, systemErrno), detail);
}

// Copies every page of source's snapshot into the file at path, a few at a time, stopping
// when the cancel flag comes up.
void FillCopy(const Database& source, const std::string& path, const std::string& target) {
  const Connection copy = OpenCopy(path, SQLITE_OPEN_READWRITE);
  if (!copy) FailCopy(source, target, nullptr, SQLITE_CANTOPEN);
  // A copy that fails is thrown away whole: no journal beside it, and one sync at its end.
  for (const char* setting : {"PRAGMA journal_mode = OFF", "PRAGMA synchronous = OFF"}) {
    const int code = sqlite3_exec(copy.get(), setting, nullptr, nullptr, nullptr);
    if (code != SQLITE_OK) FailCopy(source, target, copy.get(), code);
  }
  sqlite3_backup* backup = sqlite3_backup_init(copy.get(), "main", source.Get(), "main");
  if (backup == nullptr) FailCopy(source, target, copy.get(), sqlite3_errcode(copy.get()));
  int step = SQLITE_OK;
  while (step != SQLITE_DONE) {
    step = sqlite3_backup_step(backup, StepPages);
    if (step == SQLITE_BUSY || step == SQLITE_LOCKED) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } else if (step != SQLITE_OK && step != SQLITE_DONE) {
      break;
    }
    if (Cancelled(source)) {
      sqlite3_backup_finish(backup);
      throw ArchiveFailure(target, ArchiveError::Interrupted, "no copy was made");
    }
  }
  const int finish = sqlite3_backup_finish(backup);
  if (step != SQLITE_DONE) FailCopy(source, target, copy.get(), step);
  if (finish != SQLITE_OK) FailCopy(source, target, copy.get(), finish);
}

// The copy holds the pages of an archive in write-ahead-log mode, which would make
// whoever opens it keep a log and an index beside it. Marked as a plain database (the
// file format's write and read versions, bytes 18 and 19), it is one file alone; the
// first writer of the restored archive turns the log on again.
void MarkAsOneFile(const CopyFile& copy, const std::string& target) {
  constexpr char Versions[2] = {1, 1};
  if (::pwrite(copy.Fd(), Versions, sizeof Versions, 18) != static_cast<ssize_t>(sizeof Versions) ||
      ::fsync(copy.Fd()) != 0) {
    throw ArchiveFailure(target, ErrorOfCode(SQLITE_IOERR, errno), std::strerror(errno));
  }
}

// SQLite's quick check of the copy: a damaged archive gives a damaged copy, named as the
// archive's damage.
void CheckCopy(const Database& source, const std::string& path) {
  const Connection copy = OpenCopy(path, SQLITE_OPEN_READONLY);
  std::string verdict = "it cannot be opened";
  if (copy) {
    sqlite3_stmt* check = nullptr;
    if (sqlite3_prepare_v2(copy.get(), "PRAGMA quick_check", -1, &check, nullptr) == SQLITE_OK) {
      const int code = sqlite3_step(check);
      if (code == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(check, 0));
        verdict = text != nullptr ? text : "";
      } else {
        verdict = sqlite3_errstr(code);
      }
    } else {
      verdict = sqlite3_errmsg(copy.get());
    }
    sqlite3_finalize(check);
  }
  if (verdict != "ok") {
    throw ArchiveFailure(source.Name(), ArchiveError::Corrupt,
                         "its copy fails SQLite's quick check: " + verdict + "; no copy was made");
  }
}

void SyncFolder(const std::string& folder) {
  const Descriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Valid()) ::fsync(fd.Get());
}

}  // namespace

void CopyArchive(const Database& source, const std::vector<std::string>& ownFiles,
                 const BackupRequest& request) {
  const std::string target = CheckedTarget(request, ownFiles);
  const std::string folder = FolderOf(target);
  RemoveStaleTemporaryFiles(folder);
  RemoveEarlierBackupLeftovers(folder);
  LockedTemporaryFile made = CreateLockedTemporaryFile(folder);
  if (made.Failure) {
    const int error = made.Failure->Code.value();
    throw ArchiveFailure(request.Target, ErrorOfCode(SQLITE_IOERR, error), std::strerror(error));
  }
  CopyFile copy(std::move(made));
  FillCopy(source, copy.Path(), request.Target);
  MarkAsOneFile(copy, request.Target);
  CheckCopy(source, copy.Path());
  if (Cancelled(source) || (request.MayReplace && !request.MayReplace()))
    throw ArchiveFailure(request.Target, ArchiveError::Interrupted, "no copy was made");
  if (std::rename(copy.Path().c_str(), target.c_str()) != 0)
    throw ArchiveFailure(request.Target, ErrorOfCode(SQLITE_IOERR, errno), std::strerror(errno));
  copy.Keep();
  SyncFolder(folder);
}

}  // namespace teska::archive::sqlite
