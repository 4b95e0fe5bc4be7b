// SPDX-License-Identifier: GPL-3.0-or-later
// An online copy of an archive file: where it may go, how it is made beside its target,
// checked and put in place, and what an interrupted copy left behind.
#pragma once

#include <string>
#include <vector>

#include "archive/archive_store.h"
#include "archive/sqlite/sqlite_database.h"

namespace teska::archive::sqlite {

// Copies the archive source reads into request.Target, as ArchiveStore::Backup promises.
// The caller holds a read transaction on source that has read, so that every step of the
// copy reads one snapshot while others go on writing. ownFiles are the archive's own files,
// which the copy never replaces. What an interrupted copy left in the target's folder is
// removed first.
void CopyArchive(const Database& source, const std::vector<std::string>& ownFiles,
                 const BackupRequest& request);

}  // namespace teska::archive::sqlite
