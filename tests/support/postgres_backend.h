// SPDX-License-Identifier: GPL-3.0-or-later
// The server the PostgreSQL archive tests run against.
#pragma once

#include "support/postgres_server.h"

namespace teska::testing {

PostgresServer& Server();

}  // namespace teska::testing
