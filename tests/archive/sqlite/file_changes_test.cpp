// SPDX-License-Identifier: GPL-3.0-or-later
// What an archive file tells of itself: the files that are its own, and whether another
// program changed it.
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

TEST(FileArchive, TellsAnotherProgramsImportOnce) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  WriteBytes(dir.File("a.txt"), PassLog(1, 3));
  WriteBytes(dir.File("b.txt"), PassLog(4, 6));
  const auto store = OpenStore(archive);
  Import(*store, dir.File("a.txt"));
  EXPECT_EQ(store->ChangedSinceLastAsked(), ArchiveChange::Changed);  // its own import shows too
  EXPECT_EQ(store->ChangedSinceLastAsked(), ArchiveChange::Unchanged);
  ASSERT_EQ(RunArchive({"add", archive, dir.File("b.txt")}).ExitCode, 0);
  EXPECT_EQ(store->ChangedSinceLastAsked(), ArchiveChange::Changed);
  EXPECT_EQ(store->ChangedSinceLastAsked(), ArchiveChange::Unchanged);
  // A reading changes nothing.
  ASSERT_EQ(RunArchive({"logs", archive}).ExitCode, 0);
  EXPECT_EQ(store->ChangedSinceLastAsked(), ArchiveChange::Unchanged);
}

}  // namespace
}  // namespace teska::testing
