// SPDX-License-Identifier: GPL-3.0-or-later
// The mission archive on a PostgreSQL server, shared by a network of stations.
#pragma once

#include <memory>
#include <string>

#include "archive/archive_migration.h"
#include "archive/archive_store.h"

namespace teska::archive {

// Connects to the archive that uri (postgresql://...) names: a database that is
// empty (Create makes the archive in it), or holds an archive of this or an older
// schema. Another program's tables, a newer schema, a password in the URI, a server
// that cannot be reached or refuses the login: refused before anything changes.
std::unique_ptr<ArchiveStore> OpenPostgresStore(const std::string& uri, OpenMode mode,
                                                const StoreSettings& settings = {});

// The rows of an archive of an older version that store (opened to read) found on its server,
// to be read through a copy brought up to date; none when it is of this version.
std::unique_ptr<OldArchive> OldArchiveToRead(ArchiveStore& store);

}  // namespace teska::archive
