// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/open_log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "support/test_support.h"

namespace teska {
namespace {

using testing::MakeSocketAt;
using testing::TempDir;
using testing::WriteBytes;

// The file is opened through a symlink, so Identity must match the target, not the link. Size
// counts every byte of "SYST 725\r\n", the CR and LF included, which gives 10. The read shows the
// descriptor starts at offset 0.
TEST(OpenLog, OpensARegularFileAndSaysWhichFileItIsAndHowLong) {
  TempDir dir;
  WriteBytes(dir.File("pass.txt"), "SYST 725\r\n");
  ASSERT_EQ(::symlink(dir.File("pass.txt").c_str(), dir.File("link.txt").c_str()), 0);
  const OpenedLog log = OpenLog(dir.File("link.txt"));
  ASSERT_TRUE(log.Opened());
  EXPECT_TRUE(log.File.Valid());
  EXPECT_EQ(log.Identity, IdentityOfPath(dir.File("pass.txt")));
  EXPECT_EQ(log.Size, 10u);
  char first[4] = {};
  EXPECT_EQ(::read(log.File.Get(), first, sizeof first), 4);
  EXPECT_EQ(std::string(first, 4), "SYST");
}

// Everything but a regular file is refused at once, without blocking on it.
TEST(OpenLog, RefusesWhatIsNoRegularFileAndNamesWhyWithItsCode) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0644), 0);
  std::filesystem::create_directory(dir.File("folder"));
  MakeSocketAt(dir.File("socket"));
  // A FIFO, a directory, a socket and the character device /dev/zero all give
  // IoError::NotARegularFile. A path that does not exist instead passes the system's own error
  // through as a generic error code.
  const std::pair<std::string, std::error_code> cases[] = {
      {dir.File("fifo"), IoError::NotARegularFile},
      {dir.File("folder"), IoError::NotARegularFile},
      {dir.File("socket"), IoError::NotARegularFile},
      {"/dev/zero", IoError::NotARegularFile},
      {dir.File("missing.txt"), std::make_error_code(std::errc::no_such_file_or_directory)},
  };
  for (const auto& [path, code] : cases) {
    const OpenedLog log = OpenLog(path);
    EXPECT_FALSE(log.Opened()) << path;
    EXPECT_FALSE(log.File.Valid()) << path;
    // Failure must carry the path exactly as it was given, together with the code, so that a
    // message can name the file.
    EXPECT_EQ(log.Failure, (IoFailure{path, code})) << path;
  }
}

// The owner of a descriptor hands it on when moved, and closes it once.
TEST(Descriptor, MovesItsDescriptorOnAndClosesItOnce) {
  TempDir dir;
  WriteBytes(dir.File("pass.txt"), "x");
  OpenedLog log = OpenLog(dir.File("pass.txt"));
  // The raw number is kept before the move so it can be compared with what the new owner holds.
  const int fd = log.File.Get();
  Descriptor moved = std::move(log.File);
  EXPECT_FALSE(log.File.Valid());
  EXPECT_EQ(moved.Get(), fd);
  EXPECT_EQ(moved.Close(), 0);
  // F_GETFD on a closed descriptor returns -1, which shows that Close released fd. The moved-from
  // log.File is no longer valid, so it holds nothing to close again.
  EXPECT_EQ(::fcntl(fd, F_GETFD), -1);
}

}  // namespace
}  // namespace teska
