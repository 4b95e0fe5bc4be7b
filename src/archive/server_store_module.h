// SPDX-License-Identifier: GPL-3.0-or-later
// The archive on a PostgreSQL server is a module of its own (teska-archive-postgres.so),
// loaded only when an archive's name is a server's: a run that names none never loads the
// PostgreSQL client and the libraries it brings (TLS, Kerberos, LDAP). The module uses the
// program's own archive and core code, which the programs that may load it export, so that
// one copy of each (its failures, its error codes) serves both sides.
#pragma once

#include <memory>
#include <string>

#include "archive/archive_migration.h"
#include "archive/archive_store.h"

namespace teska::archive {

// What the module offers: the server store's two entry points.
struct ServerStoreModule {
  // The program version the module was built with: a module of another version is refused,
  // since it would not match the program's code that it calls.
  const char* Version;
  // As OpenPostgresStore and OldArchiveToRead (archive/postgres/postgres_store.h).
  std::unique_ptr<ArchiveStore> (*Open)(const std::string& uri, OpenMode mode, const StoreSettings& settings);
  std::unique_ptr<OldArchive> (*OldArchiveToRead)(ArchiveStore& store);
};

// The module's file, and the one symbol it exports: a function that returns its entry points.
inline constexpr const char* ServerStoreModuleFile = "teska-archive-postgres.so";
inline constexpr const char* ServerStoreModuleSymbol = "teska_server_store_module";
using ServerStoreModuleEntry = const ServerStoreModule* (*)();

// Loads the module (once per process; it stays loaded) for the archive called name; throws
// ArchiveFailure (CannotOpen) naming the module and what brings it when it cannot be used.
const ServerStoreModule& LoadServerStoreModule(const std::string& name);

}  // namespace teska::archive
