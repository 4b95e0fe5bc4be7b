// SPDX-License-Identifier: GPL-3.0-or-later
// How an archive file is read by one who may not write it: another user, where only the
// archive's owner may write its folder, or anyone, where the archive lies on media that
// cannot be written. A write-ahead-log database is read through two files beside it: the log
// (-wal) and its shared index (-shm). SQLite reads them without write access where they are
// there; a writer keeps them there for such readers. Only on media that nothing can write is
// the file read as immutable, without them and without locks, and only where its log holds
// nothing that reading it that way would leave out.
#pragma once

#include <optional>
#include <string>

namespace teska::archive::sqlite {

// Whether the file at path lies on a file system that cannot be written at all (one mounted
// read-only as a whole: a CD, an image, a medium so mounted), not merely one whose mount here
// is read-only (a read-only bind mount of a folder that is written elsewhere) or that this
// user may not write. False where that cannot be told.
bool OnMediaThatCannotBeWritten(const std::string& path);

// The URI (for SQLITE_OPEN_URI) of the file at path as immutable, where a reader reads it so:
// on media that cannot be written, while its write-ahead log holds nothing. None elsewhere.
std::optional<std::string> ImmutableUri(const std::string& path);

// Why a reader could not read the file at path when a file that reading needs beside it is
// missing and cannot be made; empty when that is not the cause.
std::string MissingFilesBesideIt(const std::string& path);

}  // namespace teska::archive::sqlite
