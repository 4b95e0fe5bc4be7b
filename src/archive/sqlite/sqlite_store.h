// SPDX-License-Identifier: GPL-3.0-or-later
// The mission archive in one SQLite file.
#pragma once

#include <memory>
#include <string>

#include "archive/archive_store.h"

namespace teska::archive {

// Opens (or creates) the archive at path: a file that is not an archive, or one of
// a newer schema, is refused before anything in it changes.
std::unique_ptr<ArchiveStore> OpenSqliteStore(const std::string& path, OpenMode mode,
                                              const StoreSettings& settings = {});

}  // namespace teska::archive
