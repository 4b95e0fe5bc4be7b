// SPDX-License-Identifier: GPL-3.0-or-later
// The mission archive in one SQLite file.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "archive/archive_store.h"

namespace teska::archive {

// Opens (or creates) the archive at path: a file that is not an archive, or one of
// a newer schema, is refused before anything in it changes.
// An archive of an older version opened to read is read through a private copy brought up to
// date, and left as it is.
std::unique_ptr<ArchiveStore> OpenSqliteStore(const std::string& path, OpenMode mode,
                                              const StoreSettings& settings = {});

// A private temporary archive that stands for the archive of name, filled by fill inside its
// write transaction: how an archive of an older version is read without writing it.
std::unique_ptr<ArchiveStore> OpenReadingCopy(const std::string& name, const StoreSettings& settings,
                                              const std::function<MigrationReport(ArchiveStore&)>& fill);

}  // namespace teska::archive
