// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/open_archive.h"

#include <algorithm>
#include <filesystem>

#include "archive/server_archive_name.h"
#include "archive/server_store_module.h"
#include "archive/sqlite/sqlite_store.h"

namespace teska::archive {

// A name pg::IsServerArchiveName accepts is a server archive; every other name is taken as a file
// path.
ArchiveLocation LocationOf(std::string_view name) {
  return pg::IsServerArchiveName(name) ? ArchiveLocation::Server : ArchiveLocation::File;
}

std::unique_ptr<ArchiveStore> OpenArchiveStore(const std::string& name, OpenMode mode,
                                               const StoreSettings& settings) {
  if (LocationOf(name) == ArchiveLocation::File) return OpenSqliteStore(name, mode, settings);
  const ServerStoreModule& module = LoadServerStoreModule(name);
  std::unique_ptr<ArchiveStore> server = module.Open(name, mode, settings);
  // Where the module finds an archive of an older version on the server, that archive is not
  // written: a local copy is migrated from it and returned instead.
  std::unique_ptr<OldArchive> old = module.OldArchiveToRead(*server);
  if (!old) return server;
  // An archive of an older version, read without writing it: through a private copy brought
  // up to date on this machine.
  return OpenReadingCopy(pg::WithoutPassword(name), settings, [&](ArchiveStore& copy) {
    // The read transaction lasts through the migration, so the copy is made from one consistent
    // state of the server archive.
    const Transaction reading = server->BeginRead();
    return MigrateArchive(*old, copy, settings.Cancel);
  });
}

std::string ArchiveShortName(const std::string& name) {
  if (LocationOf(name) == ArchiveLocation::Server) return pg::WithoutPassword(name);
  const std::string file = std::filesystem::path(name).filename().string();
  // A path ending in a slash has an empty file name; the whole name is then shown.
  return file.empty() ? name : file;
}

std::string WithoutPasswords(std::string_view text) {
  std::string shown;
  while (!text.empty()) {
    const std::size_t start = std::min(text.find("postgresql://"), text.find("postgres://"));
    shown.append(text.substr(0, start));
    if (start == std::string_view::npos) break;
    const std::size_t end = text.find_first_of(" \t\r\n\"'", start);
    shown += pg::WithoutPassword(std::string(text.substr(start, end - start)));
    // A URI running to the end of text consumes the rest, which ends the loop.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end);
  }
  return shown;
}

}  // namespace teska::archive
