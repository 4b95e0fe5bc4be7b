#include "core/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "test_support.h"

namespace teska {
namespace {

namespace fs = std::filesystem;
using testing::ReadBytes;
using testing::TempDir;
using testing::WriteBytes;

std::size_t EntriesIn(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(ReplaceFileAtomically, CreatesAndThenReplacesTheWholeFile) {
  TempDir dir;
  const std::string path = dir.File("beacon.info");
  ASSERT_FALSE(ReplaceFileAtomically(path, "a longer first content\r\n", std::nullopt));
  ASSERT_FALSE(ReplaceFileAtomically(path, "short\r\n", std::nullopt));
  EXPECT_EQ(ReadBytes(path), "short\r\n");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);  // no temporary file left beside it
}

TEST(ReplaceFileAtomically, KeepsThePermissionsOfTheFileItReplaces) {
  TempDir dir;
  const std::string path = dir.File("beacon_syst.csv");
  WriteBytes(path, "old");
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_FALSE(ReplaceFileAtomically(path, "new", std::nullopt));
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(ReplaceFileAtomically, WritesThroughASymbolicLinkToItsFile) {
  TempDir dir;
  WriteBytes(dir.File("real.info"), "old");
  fs::create_symlink(dir.File("real.info"), dir.File("link.info"));
  ASSERT_FALSE(ReplaceFileAtomically(dir.File("link.info"), "new", std::nullopt));
  EXPECT_TRUE(fs::is_symlink(dir.File("link.info")));
  EXPECT_EQ(ReadBytes(dir.File("real.info")), "new");
}

struct FailureCase {
  const char* name;
  const char* relativePath;
  std::error_code code;
};

class UnwritableTest : public ::testing::TestWithParam<FailureCase> {};

TEST_P(UnwritableTest, ReportsTheFileAndTheSystemsReason) {
  TempDir dir;
  fs::create_directory(dir.File("folder.info"));
  const std::string path = dir.File(GetParam().relativePath);
  const auto failure = ReplaceFileAtomically(path, "text\r\n", std::nullopt);
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, (IoFailure{path, GetParam().code}));
  EXPECT_TRUE(fs::is_directory(dir.File("folder.info")));
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, UnwritableTest,
                         ::testing::Values(FailureCase{"MissingFolder", "missing/beacon.info",
                                                       make_error_code(std::errc::no_such_file_or_directory)},
                                           FailureCase{"FolderInTheWay", "folder.info",
                                                       IoError::NotARegularFile}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ReplaceFileAtomically, DeviceIsRefusedNotWrittenInPlace) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "this system has no /dev/full";
  const auto failure = ReplaceFileAtomically("/dev/full", std::string(100000, 'x'), std::nullopt);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->Code, IoError::NotARegularFile);
}

// A write that fails half-way (here: the file size limit, which binds root too)
// leaves the previous file as it was and no partial file beside it.
TEST(ReplaceFileAtomically, FailedWriteKeepsThePreviousFile) {
  TempDir dir;
  const std::string path = dir.File("beacon_syst.csv");
  WriteBytes(path, "previous export\r\n");
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto failure = ReplaceFileAtomically(path, std::string(1 << 20, 'x'), std::nullopt);
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->Path, path);
  EXPECT_EQ(failure->Code, std::errc::file_too_large);
  EXPECT_EQ(ReadBytes(path), "previous export\r\n");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

}  // namespace
}  // namespace teska
