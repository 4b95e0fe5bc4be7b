// SPDX-License-Identifier: GPL-3.0-or-later
// What a store tells of changes to its archive, once it follows them (from the first question
// on): each change another program commits, once; never a reading; and nothing it cannot know
// yet, inside a transaction of its own.
#include <gtest/gtest.h>

#include <functional>

#include "archive_program.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

// A store that follows the changes of archive from now on.
std::unique_ptr<ArchiveStore> FollowingStore(const std::string& archive) {
  auto store = OpenStore(archive, OpenMode::Read);
  store->ChangedSinceLastAsked();
  return store;
}

// An archive of one pass from a.txt, and b.txt beside it.
struct ArchiveOfOnePass {
  ArchiveOfOnePass() {
    WriteBytes(dir.File("a.txt"), PassLog(1, 3));
    WriteBytes(dir.File("b.txt"), PassLog(4, 6));
    Import(*OpenStore(archive), dir.File("a.txt"));
  }

  TempDir dir;
  std::string archive = NewArchive(dir);
};

struct ChangeCase {
  const char* Name;
  // Changes the archive through a connection other than the store's.
  std::function<void(const ArchiveOfOnePass&)> Change;
};

class AnotherWriter : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(AnotherWriter, IsToldOnce) {
  const ArchiveOfOnePass a;
  const auto store = FollowingStore(a.archive);
  EXPECT_EQ(store->ChangedSinceLastAsked(), ArchiveChange::Unchanged);
  GetParam().Change(a);
  EXPECT_EQ(store->ChangedSinceLastAsked(), ArchiveChange::Changed);
  EXPECT_EQ(store->ChangedSinceLastAsked(), ArchiveChange::Unchanged);
}

void AddAsAProgram(const ArchiveOfOnePass& a) {
  ASSERT_EQ(RunArchive({"add", a.archive, a.dir.File("b.txt")}).ExitCode, 0);
}

void AddThroughAnotherStore(const ArchiveOfOnePass& a) {
  Import(*OpenStore(a.archive, OpenMode::Write), a.dir.File("b.txt"), "beta");
}

void RemoveAsAProgram(const ArchiveOfOnePass& a) {
  // A path names only the given station's log: a.txt came in as alpha's.
  ASSERT_EQ(RunArchive({"remove", a.archive, a.dir.File("a.txt"), "--station", "alpha"}).ExitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnotherWriter,
                         ::testing::Values(ChangeCase{"AddAsAProgram", AddAsAProgram},
                                           ChangeCase{"AddThroughAnotherStore", AddThroughAnotherStore},
                                           ChangeCase{"RemoveAsAProgram", RemoveAsAProgram}),
                         [](const auto& row) { return std::string(row.param.Name); });

TEST(AnotherWriter, DecodingTheFramesAgainIsToldOnce) {
  const ArchiveOfOnePass a;
  // As an older program would have left a value.
  ExecuteSql(a.archive, "UPDATE frames SET v18 = 99 WHERE kind = 0");
  const auto store = FollowingStore(a.archive);
  const ProgramRun redecode = RunArchive({"redecode", a.archive});
  ASSERT_NE(redecode.Out.find("3 changed"), std::string::npos) << redecode.Out << redecode.Err;
  EXPECT_EQ(store->ChangedSinceLastAsked(), ArchiveChange::Changed);
  EXPECT_EQ(store->ChangedSinceLastAsked(), ArchiveChange::Unchanged);
}

TEST(AnotherReader, IsNoChange) {
  const ArchiveOfOnePass a;
  const auto store = FollowingStore(a.archive);
  EXPECT_EQ(store->ChangedSinceLastAsked(), ArchiveChange::Unchanged);
  for (const char* command : {"logs", "check"}) ASSERT_EQ(RunArchive({command, a.archive}).ExitCode, 0);
  ASSERT_EQ(RunArchive({"export", a.archive, "--kind", "mems", "--output", a.dir.File("m.csv")}).ExitCode, 0);
  EXPECT_EQ(store->ChangedSinceLastAsked(), ArchiveChange::Unchanged);
}

// Inside a transaction the store sees its snapshot alone: a change made meanwhile is told
// once the transaction has ended, never taken for none.
TEST(AnotherWriter, IsToldAfterTheReadersTransactionEnds) {
  const ArchiveOfOnePass a;
  const auto store = FollowingStore(a.archive);
  {
    const Transaction reading = store->BeginRead();
    EXPECT_EQ(store->Logs().size(), 1u);
    AddThroughAnotherStore(a);
    EXPECT_EQ(store->ChangedSinceLastAsked(), ArchiveChange::Unknown);
  }
  EXPECT_EQ(store->ChangedSinceLastAsked(), ArchiveChange::Changed);
}

// Before its first question a store may not have followed: what it cannot tell, it never
// tells as nothing.
TEST(AnotherWriter, BeforeTheFirstQuestionIsNeverToldAsNone) {
  const ArchiveOfOnePass a;
  const auto store = OpenStore(a.archive, OpenMode::Read);
  AddThroughAnotherStore(a);
  EXPECT_EQ(store->ChangedSinceLastAsked(), ArchiveChange::Changed);
}

}  // namespace
}  // namespace teska::testing
