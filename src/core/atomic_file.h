// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a whole file atomically: readers and a crash see the old or the new
// contents, never a mixture, an empty file or a file written elsewhere.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/descriptor.h"
#include "core/file_identity.h"
#include "core/io_failure.h"

namespace teska {

// Whether a replace waits until the file and its folder entry are on the disk.
enum class Durability {
  // A power loss afterwards leaves the old or the new file whole.
  Synced,
  // Readers still see the old or the new file whole, but a power loss may leave
  // either, or an empty file: only for a file that a synced replace of the same
  // target follows at once, such as the banner the frame report replaces.
  Unsynced,
};

// How the temporary file of a replace is made.
enum class TemporaryFile {
  // Unnamed (O_TMPFILE) where the file system offers it, so that a process killed while
  // writing leaves nothing behind; named elsewhere.
  UnnamedWhereOffered,
  // Always named, as on file systems without unnamed files.
  Named,
};

// Replaces the file at path with bytes, as QSaveFile and SQLite do:
// - a symbolic link at path is written through to the file it names; a dangling
//   link is a failure (ENOENT), never replaced by a regular file;
// - only a regular file (or nothing) may be at the target: a FIFO, socket, device
//   or folder is IoError::NotARegularFile, found without ever blocking on it;
// - a target the process may not open for writing fails as a plain write would
//   (EACCES, EROFS), even where the folder would allow replacing it;
// - a target that is keep (the log being decoded) is IoError::WouldReplaceTheLog
//   and stays untouched;
// - the bytes go to a new file in the target's folder: an unnamed one where the file
//   system offers it, given a name only once it is whole, or else one created
//   exclusively (O_CREAT|O_EXCL|O_NOFOLLOW) under an unpredictable short name (see
//   IsTemporaryFileName); either way with the old file's permission bits (and owner and
//   group, where the process may set them) before the first byte, or the usual mode
//   under the umask for a new file;
// - the writer holds an advisory lock (flock) on its temporary file while it lives, so
//   that RemoveStaleTemporaryFiles can tell its file from one a killed process left;
// - that file is synced to disk, renamed over the target, and the folder synced,
//   so a power loss leaves the old or the new file whole (unless durability is
//   Durability::Unsynced, when the syncs are left out);
// - on any failure the temporary file is removed and the old file stays whole.
[[nodiscard]] std::optional<IoFailure> ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                                             const std::optional<FileIdentity>& keep,
                                                             Durability durability = Durability::Synced);

// The same, with the temporary file made as kind says.
[[nodiscard]] std::optional<IoFailure> ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                                             const std::optional<FileIdentity>& keep,
                                                             Durability durability, TemporaryFile kind);

// The same, with the bytes given in pieces that are written one after another, so that a
// caller need not join a large piece it holds already with the rest.
[[nodiscard]] std::optional<IoFailure> ReplaceFileAtomically(const std::string& path,
                                                             std::span<const std::string_view> pieces,
                                                             const std::optional<FileIdentity>& keep,
                                                             Durability durability, TemporaryFile kind);

// Checks, writing nothing, what ReplaceFileAtomically checks before its first write:
// the file path leads to is a regular file this process may open for writing, or
// nothing yet, is not keep, and its folder takes new files from this process. The
// failure the replace would report, or nullopt when it may go ahead.
[[nodiscard]] std::optional<IoFailure> CheckReplaceTarget(const std::string& path,
                                                          const std::optional<FileIdentity>& keep);

// Whether name (without folder) is one our replaces give their temporary files: ".tsk"
// and eight letters or digits.
bool IsTemporaryFileName(std::string_view name);

// The folder where a replace of path makes its temporary file: the folder of the file a
// symbolic link at path names, else the folder of path. nullopt for a dangling link.
std::optional<std::string> TemporaryFolderOf(const std::string& path);

// A new, empty file made as a replace makes its named temporary file: in folder, under a
// name IsTemporaryFileName takes, created exclusively and locked by File while it is open,
// for a writer that fills it by its name (a database library). RemoveStaleTemporaryFiles
// leaves it while File is open and removes it once its owner is gone without renaming or
// removing it: a killed process's copy lasts only until the next sweep of its folder.
struct LockedTemporaryFile {
  Descriptor File;  // open for writing; none on failure
  std::string Path;
  std::optional<IoFailure> Failure;
};
[[nodiscard]] LockedTemporaryFile CreateLockedTemporaryFile(const std::string& folder);

// Removes from folder the temporary files of our replaces that no process holds any
// more: what a process killed in the middle of a replace left behind. A file still
// locked by its writer, one that is not a regular file, or one this process may not
// open or remove is left as it is. Returns how many were removed.
int RemoveStaleTemporaryFiles(const std::string& folder);

// For a handler of a signal that ends the process: removes the named temporary file of
// the replace this process has in progress, if there is one. Async-signal-safe.
void RemoveTemporaryFileInProgress() noexcept;

}  // namespace teska
