// SPDX-License-Identifier: GPL-3.0-or-later
// What an archive file tells of itself: the files that are its own.
#include <gtest/gtest.h>

#include "archive_program.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

TEST(FileArchive, OwnsItsFileAndTheFilesSqliteKeepsBesideIt) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  EXPECT_EQ(OpenStore(archive)->OwnFiles(),
            (std::vector<std::string>{archive, archive + "-wal", archive + "-shm", archive + "-journal"}));
}

}  // namespace
}  // namespace teska::testing
