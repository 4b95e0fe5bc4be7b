#include "core/read_ahead.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "test_support.h"

namespace teska {
namespace {

using testing::TempDir;
using testing::WriteBytes;

// Closes a descriptor at the end of a test.
struct OpenFile {
  explicit OpenFile(const std::string& path) : Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~OpenFile() { ::close(Fd); }
  int Fd;
};

std::string Bytes(std::size_t count) {
  std::string bytes;
  for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>('a' + i % 23);
  return bytes;
}

TEST(ReadAhead, GivesTheFileInOrderBlockByBlockThenAnEmptyBlock) {
  TempDir dir;
  const std::string content = Bytes(10 * 7 + 3);
  WriteBytes(dir.File("log.txt"), content);
  const OpenFile file(dir.File("log.txt"));
  ReadAhead reader(file.Fd, 7);
  std::string read;
  int error = -1;
  for (std::span<char> block = reader.Next(error); !block.empty(); block = reader.Next(error)) {
    EXPECT_LE(block.size(), 7u);
    read.append(block.data(), block.size());
    block[0] = '#';  // the caller may change its block; the next read is unaffected
  }
  EXPECT_EQ(error, 0);
  EXPECT_EQ(read, content);
}

TEST(ReadAhead, AnEmptyFileIsOneEmptyBlock) {
  TempDir dir;
  WriteBytes(dir.File("empty.txt"), "");
  const OpenFile file(dir.File("empty.txt"));
  ReadAhead reader(file.Fd, 64);
  int error = -1;
  EXPECT_TRUE(reader.Next(error).empty());
  EXPECT_EQ(error, 0);
}

TEST(ReadAhead, AFailedReadGivesItsErrno) {
  TempDir dir;
  const OpenFile folder(dir.Path().string());  // read() on a folder fails with EISDIR
  ReadAhead reader(folder.Fd, 64);
  int error = 0;
  EXPECT_TRUE(reader.Next(error).empty());
  EXPECT_EQ(error, EISDIR);
}

// A caller that stops early (a line that does not fit into memory) must not leave the
// thread behind or wait for the rest of the file.
TEST(ReadAhead, StoppingAfterTheFirstBlockEndsTheReading) {
  TempDir dir;
  WriteBytes(dir.File("log.txt"), Bytes(1 << 20));
  const OpenFile file(dir.File("log.txt"));
  {
    ReadAhead reader(file.Fd, 16);
    int error = 0;
    EXPECT_EQ(reader.Next(error).size(), 16u);
  }
  // At most the caller's block and the one read ahead were taken from the file.
  EXPECT_LE(::lseek(file.Fd, 0, SEEK_CUR), 3 * 16);
}

}  // namespace
}  // namespace teska
