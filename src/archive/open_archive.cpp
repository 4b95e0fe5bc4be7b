// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/open_archive.h"

#include "archive/postgres_connection.h"
#include "archive/postgres_store.h"
#include "archive/sqlite_store.h"

namespace teska::archive {

bool IsServerArchive(std::string_view name) {
  return pg::IsServerArchiveName(name);
}

std::unique_ptr<ArchiveStore> OpenArchive(const std::string& name, OpenMode mode,
                                          const StoreSettings& settings) {
  if (IsServerArchive(name)) return OpenPostgresStore(name, mode, settings);
  return OpenSqliteStore(name, mode, settings);
}

}  // namespace teska::archive
