// SPDX-License-Identifier: GPL-3.0-or-later
// The server store module's one exported symbol (see archive/server_store_module.h).
#include "archive/postgres/postgres_store.h"
#include "archive/server_store_module.h"

extern "C" const teska::archive::ServerStoreModule* teska_server_store_module() {
  static const teska::archive::ServerStoreModule module{TESKA_VERSION, &teska::archive::OpenPostgresStore,
                                                        &teska::archive::OldArchiveToRead};
  return &module;
}
