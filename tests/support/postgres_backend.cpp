// SPDX-License-Identifier: GPL-3.0-or-later
// The archive tests of this program run against databases on a PostgreSQL server that
// the program starts for itself, one for all its tests, and stops at its end.
#include "support/postgres_backend.h"

#include <iostream>

#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

std::unique_ptr<PostgresServer> server;

class ServerForAllTests : public ::testing::Environment {
 public:
  void SetUp() override {
    std::string why;
    server = PostgresServer::Start({}, why);
    if (!server) {
      // ctest reads this line to report the program as skipped, not passed.
      std::cout << "PostgreSQL tests skipped: " << why << std::endl;
      GTEST_SKIP() << why;
    }
  }
  void TearDown() override { server.reset(); }
};

[[maybe_unused]] const ::testing::Environment* const registered =
    ::testing::AddGlobalTestEnvironment(new ServerForAllTests);

}  // namespace

PostgresServer& Server() {
  return *server;
}

std::string NewArchive(const TempDir&) {
  return server->NewDatabase();
}

}  // namespace teska::testing
