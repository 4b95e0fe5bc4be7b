// Replacing a whole file atomically: readers and a crash see the old or the new
// contents, never a mixture, an empty file or a file written elsewhere.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/file_identity.h"
#include "core/io_failure.h"

namespace teska {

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
//   so a power loss leaves the old or the new file whole;
// - on any failure the temporary file is removed and the old file stays whole.
std::optional<IoFailure> ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                                               const std::optional<FileIdentity>& keep);

}  // namespace teska
