// SPDX-License-Identifier: GPL-3.0-or-later
#include "forward/token_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.h"

namespace teska::forward {
namespace {

using teska::testing::TempDir;
using teska::testing::WriteBytes;

// The first line loses its CR and LF and blanks or tabs on both sides. A 4000-byte first line
// passes though 9000 more bytes follow, so the size limit applies to the first line alone.
TEST(ReadTokenFile, TakesTheFirstLineWithoutItsEndOrBlanks) {
  const TempDir folder;
  const struct {
    const char* Name;
    std::string Bytes;
    std::string Token;
  } cases[] = {
      {"a trailing newline", "abc123\n", "abc123"},
      {"no newline", "abc123", "abc123"},
      {"a Windows line end", "abc123\r\n", "abc123"},
      {"blanks around", " \tabc123 \t\r\nsecond line\n", "abc123"},
      {"a long line within the limit", std::string(4000, 'k') + "\n" + std::string(9000, 'z'),
       std::string(4000, 'k')},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    // Every row rewrites the same file in one folder.
    const std::string path = folder.File("token");
    WriteBytes(path, row.Bytes);
    EXPECT_EQ(ReadTokenFile(path), row.Token);
  }
}

// Each refusal must be a TokenFileError whose message names both the problem and the file's path.
TEST(ReadTokenFile, RefusesWhatHoldsNoUsableTokenNamingTheFile) {
  const TempDir folder;
  const struct {
    const char* Name;
    std::string Bytes;
    const char* Mentions;
  } cases[] = {
      {"an empty file", "", "no token"},
      {"only blanks", " \t \r\n", "no token"},
      {"an empty first line", "\nabc123\n", "no token"},
      {"a first line past 4 KiB", std::string(5000, 'k'), "4 KiB"},
      {"a control character",
       std::string("abc\x01"
                   "def\n"),
       "control character"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.Name);
    const std::string path = folder.File("token");
    WriteBytes(path, row.Bytes);
    try {
      ReadTokenFile(path);
      // Reached only when no exception is thrown; an exception of another type escapes and fails
      // the test.
      ADD_FAILURE() << "a token was read";
    } catch (const TokenFileError& error) {
      EXPECT_NE(std::string(error.what()).find(row.Mentions), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find(path), std::string::npos) << error.what();
    }
  }
}

// Reading a FIFO that has no writer could block; the test expects a TokenFileError instead of a
// wait that would never end.
TEST(ReadTokenFile, RefusesAMissingFileAFolderAndAFifoWithoutWaiting) {
  const TempDir folder;
  const std::string fifo = folder.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {folder.File("missing"), folder.Path().string(), fifo}) {
    SCOPED_TRACE(path);
    EXPECT_THROW(ReadTokenFile(path), TokenFileError);
  }
}

}  // namespace
}  // namespace teska::forward
