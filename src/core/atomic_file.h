// SPDX-License-Identifier: GPL-3.0-or-later
// Replacing a whole file atomically: readers and a crash see the old or the new
// contents, never a mixture, an empty file or a file written elsewhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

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

// Replaces the file at path with bytes, as QSaveFile and SQLite do:
// - a symbolic link at path is written through to the file it names; a dangling
//   link is a failure (ENOENT), never replaced by a regular file;
// - only a regular file (or nothing) may be at the target: a FIFO, socket, device
//   or folder is IoError::NotARegularFile, found without ever blocking on it;
// - a target the process may not open for writing fails as a plain write would
//   (EACCES, EROFS), even where the folder would allow replacing it;
// - a target that is keep (the log being decoded) is IoError::WouldReplaceTheLog
//   and stays untouched;
// - the bytes go to a new file with an unpredictable short name in the target's
//   folder, created exclusively (O_CREAT|O_EXCL|O_NOFOLLOW), with the old file's
//   permission bits (and owner and group, where the process may set them) before
//   the first byte, or the usual mode under the umask for a new file;
// - that file is synced to disk, renamed over the target, and the folder synced,
//   so a power loss leaves the old or the new file whole (unless durability is
//   Durability::Unsynced, when the syncs are left out);
// - on any failure the temporary file is removed and the old file stays whole.
std::optional<IoFailure> ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                               const std::optional<FileIdentity>& keep,
                                               Durability durability = Durability::Synced);

}  // namespace teska
