// SPDX-License-Identifier: GPL-3.0-or-later
// A log the archive holds already, added again unchanged, leaves the archive file and its
// write-ahead log as they were: not a byte written, not a time stamp moved.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "archive_program.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

// A file's bytes and modification time, or that it is absent.
struct FileState {
  bool Exists = false;
  std::string Bytes;
  timespec Modified{};

  bool operator==(const FileState& other) const {
    return Exists == other.Exists && Bytes == other.Bytes && Modified.tv_sec == other.Modified.tv_sec &&
           Modified.tv_nsec == other.Modified.tv_nsec;
  }
};

FileState StateOf(const std::string& path) {
  FileState state;
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return state;
  state.Exists = true;
  state.Bytes = ReadBytes(path);
  state.Modified = info.st_mtim;
  return state;
}

// Sets the file's modification time back by a day, so that any write after it shows even
// where the file system's clock ticks coarsely.
void AgeFile(const std::string& path) {
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0) << path;
  timespec times[2] = {info.st_atim, info.st_mtim};
  times[1].tv_sec -= 86400;
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

// The files whose bytes hold the archive. SQLite rebuilds its shared-memory index (-shm)
// whenever the first connection opens the file: that one holds nothing of the archive's.
std::vector<std::string> ArchiveFiles(const std::string& archive) {
  return {archive, archive + "-wal", archive + "-journal"};
}

// How the archive was left before the log is added again.
struct Before {
  const char* Name;
  std::function<void(const std::string& archive, const std::string& log)> Leave;
};

// The importing store closed as the last connection: the write-ahead log went into the file.
void ImportedAndClosed(const std::string& archive, const std::string& log) {
  Import(*OpenStore(archive), log);
}

// A reader (a mission window, say) had the archive open while the log was imported: the
// write-ahead log still holds the import when both have closed.
void ImportedWhileAReaderHadItOpen(const std::string& archive, const std::string& log) {
  auto writer = OpenStore(archive);
  const auto reader = OpenStore(archive, OpenMode::Read);
  (void)reader->Logs();
  Import(*writer, log);
  writer.reset();
}

// A row prints as the case it names.
void PrintTo(const Before& row, std::ostream* out) {
  *out << row.Name;
}

class UnchangedReimport : public ::testing::TestWithParam<Before> {};

TEST_P(UnchangedReimport, WritesNothingToTheArchive) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  const std::string log = dir.File("pass.txt");
  WriteBytes(log, PassLog(0, 40));
  GetParam().Leave(archive, log);
  for (const std::string& path : ArchiveFiles(archive)) {
    if (std::filesystem::exists(path)) AgeFile(path);
  }
  std::vector<FileState> before;
  for (const std::string& path : ArchiveFiles(archive)) before.push_back(StateOf(path));

  const ProgramRun run = RunArchive({"add", archive, log, "--station", "alpha"});

  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(run.Out, log + ": already in the archive for station alpha; nothing added\n");
  const std::vector<std::string> files = ArchiveFiles(archive);
  for (std::size_t i = 0; i < files.size(); ++i)
    EXPECT_TRUE(StateOf(files[i]) == before[i]) << files[i] << " was written";
  EXPECT_EQ(IntegrityCheck(archive), "ok");
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM lines"), 82);
}

INSTANTIATE_TEST_SUITE_P(Archive, UnchangedReimport,
                         ::testing::Values(Before{"ImportedAndClosed", ImportedAndClosed},
                                           Before{"ImportedWhileAReaderHadItOpen",
                                                  ImportedWhileAReaderHadItOpen}),
                         [](const auto& row) { return std::string(row.param.Name); });

// The write-ahead log a reader left behind goes into the file with the next import that
// writes, and the archive holds both logs whole.
TEST(UnchangedReimport, LeavesTheWriteAheadLogToTheNextImportThatWrites) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  WriteBytes(dir.File("a.txt"), PassLog(0, 20));
  WriteBytes(dir.File("b.txt"), PassLog(30, 50));
  ImportedWhileAReaderHadItOpen(archive, dir.File("a.txt"));
  ASSERT_GT(std::filesystem::file_size(archive + "-wal"), 0U);
  ASSERT_EQ(RunArchive({"add", archive, dir.File("a.txt"), "--station", "alpha"}).ExitCode, 0);
  EXPECT_GT(std::filesystem::file_size(archive + "-wal"), 0U);

  ASSERT_EQ(RunArchive({"add", archive, dir.File("b.txt"), "--station", "alpha"}).ExitCode, 0);

  EXPECT_EQ(std::filesystem::file_size(archive + "-wal"), 0U);
  EXPECT_EQ(IntegrityCheck(archive), "ok");
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM lines"), 84);
}

}  // namespace
}  // namespace teska::testing
