// SPDX-License-Identifier: GPL-3.0-or-later
// The one road from an archive's name, as an operator gives it, to its store.
#pragma once

#include <memory>
#include <string>

#include "archive/archive_store.h"
#include "archive/sqlite_store.h"

namespace teska::archive {

// Opens the archive that name names: a file path, the embedded SQLite store.
std::unique_ptr<ArchiveStore> OpenArchiveStore(const std::string& name, OpenMode mode,
                                               const StoreSettings& settings);

// What an archive is called in a status line: a file's name without its folder.
std::string ArchiveShortName(const std::string& name);

}  // namespace teska::archive
