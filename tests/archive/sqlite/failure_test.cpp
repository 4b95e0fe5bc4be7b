// SPDX-License-Identifier: GPL-3.0-or-later
// Archives that cannot be used: each refused with its reason, and left as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "archive_program.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

// An archive holding one pass, closed.
std::string ArchiveWithOnePass(const TempDir& dir) {
  const std::string archive = dir.File("mission.teska");
  WriteBytes(dir.File("first.txt"), PassLog(1, 5));
  const auto store = OpenStore(archive);
  Import(*store, dir.File("first.txt"));
  return archive;
}

// Every file of the archive, the WAL beside it included.
std::string Snapshot(const std::string& archive) {
  return ReadBytes(archive) + "|" + ReadBytes(archive + "-wal");
}

struct RefusalCase {
  const char* Name;
  std::function<void(const std::string& archive)> Spoil;
  ArchiveError Expected;
};

class Refusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(Refusal, NamesTheFileAndLeavesItAsItWas) {
  TempDir dir;
  const std::string archive = dir.File("mission.teska");
  GetParam().Spoil(archive);
  const std::string before = Snapshot(archive);
  WriteBytes(dir.File("pass.txt"), PassLog(1, 3));
  for (const OpenMode mode : {OpenMode::Create, OpenMode::Read}) {
    EXPECT_EQ(FailureCode([&] { OpenStore(archive, mode); }), GetParam().Expected);
  }
  const ProgramRun run = RunArchive({"add", archive, dir.File("pass.txt")});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(
      run.Err.rfind("teska-archive: " + archive + ": " + make_error_code(GetParam().Expected).message(), 0),
      0u)
      << run.Err;
  EXPECT_EQ(Snapshot(archive), before);
}

void AnotherProgramsDatabase(const std::string& path) {
  ExecuteSql(path, "CREATE TABLE contacts(name TEXT); INSERT INTO contacts VALUES('x')");
}

void ANewerArchive(const std::string& path) {
  { const auto store = OpenStore(path); }
  ExecuteSql(path, "PRAGMA user_version = " + std::to_string(FileSchemaVersion + 1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    ::testing::Values(RefusalCase{"ATextFile", [](const std::string& p) { WriteBytes(p, PassLog(1, 40)); },
                                  ArchiveError::NotAnArchive},
                      RefusalCase{"AnotherProgramsDatabase", AnotherProgramsDatabase,
                                  ArchiveError::NotAnArchive},
                      RefusalCase{"ANewerArchive", ANewerArchive, ArchiveError::NewerVersion}),
    [](const auto& row) { return std::string(row.param.Name); });

TEST(Refusal, AFolderIsNotAnArchive) {
  TempDir dir;
  EXPECT_EQ(FailureCode([&] { OpenStore(dir.Path().string()); }), ArchiveError::NotAnArchive);
}

TEST(Refusal, AMissingArchiveIsNotCreatedForReading) {
  TempDir dir;
  EXPECT_EQ(FailureCode([&] { OpenStore(dir.File("none.teska"), OpenMode::Read); }),
            ArchiveError::CannotOpen);
  EXPECT_FALSE(std::filesystem::exists(dir.File("none.teska")));
}

// Damage in the middle of the file: the check finds it, and nothing reads past it unnoticed.
TEST(Refusal, ACorruptArchiveIsReportedByTheCheck) {
  TempDir dir;
  const std::string archive = ArchiveWithOnePass(dir);
  std::string bytes = ReadBytes(archive);
  ASSERT_GT(bytes.size(), 3u * 4096);
  for (std::size_t i = 4096 + 100; i < 3 * 4096; i += 7) bytes[i] = static_cast<char>(bytes[i] ^ 0x5A);
  WriteBytes(archive, bytes);
  const ProgramRun check = RunArchive({"check", archive});
  EXPECT_EQ(check.ExitCode, 1);
  EXPECT_NE(check.Err.find(archive), std::string::npos) << check.Err;
  const ProgramRun add = RunArchive({"add", archive, dir.File("first.txt"), "--station", "other"});
  EXPECT_EQ(add.ExitCode, 1);
  EXPECT_NE(add.Err.find(archive), std::string::npos) << add.Err;
}

TEST(Refusal, AReadOnlyArchiveIsNotWrittenTo) {
  TempDir dir;
  const std::string archive = ArchiveWithOnePass(dir);
  ::chmod(archive.c_str(), 0444);
  ::chmod(dir.Path().c_str(), 0777);
  WriteBytes(dir.File("pass.txt"), PassLog(6, 9));
  ::chmod(dir.File("pass.txt").c_str(), 0444);
  const std::string before = Snapshot(archive);
  const auto code = RunInChild<PortableCode>([&] {
    if (!DropToNobody()) return PortableCode{9, 9};
    try {
      OpenStore(archive, OpenMode::Write);
    } catch (const ArchiveFailure& failure) {
      return PortableCode{3, failure.Code().value()};
    }
    return PortableCode{};
  });
  ASSERT_TRUE(code);
  EXPECT_EQ(code->Category, 3);
  EXPECT_EQ(code->Value, static_cast<int>(ArchiveError::ReadOnly));
  EXPECT_EQ(Snapshot(archive), before);
}

// A full disk (a file size limit) in the middle of an import: the archive keeps what it held.
TEST(Refusal, AFullDiskLeavesTheArchiveAsItWas) {
  TempDir dir;
  const std::string archive = ArchiveWithOnePass(dir);
  std::string big;
  for (int pass = 0; pass < 40; ++pass) big += PassLog(100 * pass + 10, 100 * pass + 90);
  WriteBytes(dir.File("big.txt"), big);
  RunSetting fullDisk;
  fullDisk.FileSizeLimit = static_cast<rlim_t>(std::filesystem::file_size(archive) + 64 * 1024);
  const ProgramRun run = RunArchive({"add", archive, dir.File("big.txt")}, fullDisk);
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err.rfind("teska-archive: " + dir.File("big.txt") + ": not added: " + archive + ": " +
                              make_error_code(ArchiveError::DiskFull).message(),
                          0),
            0u)
      << run.Err;
  EXPECT_EQ(IntegrityCheck(archive), "ok");
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM logs"), 1);
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM receptions"), 10);
}

struct FullDiskCase {
  const char* Name;
  std::vector<std::string> Logs;  // in the order given; "big" does not fit under the limit
};

void PrintTo(const FullDiskCase& row, std::ostream* out) {
  *out << row.Name;
}

class FullDisk : public ::testing::TestWithParam<FullDiskCase> {};

// A file size limit is a full disk, never the end of the program: the log that does not
// fit is named and rolled back, and every other log of the command is still added.
TEST_P(FullDisk, FailsOnlyTheLogThatDoesNotFit) {
  TempDir dir;
  const std::string archive = ArchiveWithOnePass(dir);
  std::string big;
  for (int pass = 0; pass < 40; ++pass) big += PassLog(100 * pass + 10, 100 * pass + 90, pass * 1000);
  WriteBytes(dir.File("big"), big);
  for (int k = 1; k <= 4; ++k)
    WriteBytes(dir.File("l" + std::to_string(k)), PassLog(5000 + 10 * k, 5003 + 10 * k));
  std::vector<std::string> command{"add", archive};
  for (const std::string& log : GetParam().Logs) command.push_back(dir.File(log));
  RunSetting fullDisk;
  fullDisk.FileSizeLimit = static_cast<rlim_t>(std::filesystem::file_size(archive) + 512 * 1024);
  const ProgramRun run = RunArchive(command, fullDisk);
  EXPECT_EQ(run.ExitCode, 1) << run.Err;
  EXPECT_EQ(run.Err, "teska-archive: " + dir.File("big") + ": not added: " + archive + ": " +
                         make_error_code(ArchiveError::DiskFull).message() + " (disk I/O error: " +
                         std::make_error_code(std::errc::file_too_large).message() + ")\n");
  std::string added;
  for (const std::string& log : GetParam().Logs) {
    if (log != "big") added += dir.File(log) + ": 8 frames read, 8 new, 8 new receptions\n";
  }
  EXPECT_EQ(run.Out, added);
  EXPECT_EQ(IntegrityCheck(archive), "ok");
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM logs"), static_cast<std::int64_t>(GetParam().Logs.size()));
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM receptions"),
            10 + 8 * static_cast<std::int64_t>(GetParam().Logs.size() - 1));
}

INSTANTIATE_TEST_SUITE_P(Orders, FullDisk,
                         ::testing::Values(FullDiskCase{"First", {"big", "l1", "l2", "l4"}},
                                           FullDiskCase{"InTheMiddle", {"l1", "l2", "big", "l4"}},
                                           FullDiskCase{"Last", {"l1", "l2", "l4", "big"}}),
                         [](const auto& row) { return std::string(row.param.Name); });

// An online copy of an archive file is an archive file of its own.
TEST(Backup, CopiesTheArchiveIntoANewFile) {
  TempDir dir;
  const std::string archive = ArchiveWithOnePass(dir);
  const ProgramRun backup = RunArchive({"backup", archive, dir.File("copy.teska")});
  ASSERT_EQ(backup.ExitCode, 0) << backup.Err;
  EXPECT_EQ(IntegrityCheck(dir.File("copy.teska")), "ok");
  EXPECT_EQ(Scalar(dir.File("copy.teska"), "SELECT COUNT(*) FROM receptions"), 10);
  EXPECT_EQ(
      RunArchive({"check", dir.File("copy.teska")}).Out,
      dir.File("copy.teska") + ": ok; 5 SYST, 5 MEMS frames, 10 receptions, 1 log, 1 boot, 0 conflicts\n");
}

TEST(Refusal, ALogThatCannotBeReadAddsNothing) {
  TempDir dir;
  const std::string archive = ArchiveWithOnePass(dir);
  ::mkfifo(dir.File("fifo").c_str(), 0600);
  const ProgramRun run = RunArchive({"add", archive, dir.File("missing.txt"), dir.File("fifo")});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_NE(run.Err.find(dir.File("missing.txt") + ": " +
                         std::make_error_code(std::errc::no_such_file_or_directory).message()),
            std::string::npos)
      << run.Err;
  EXPECT_NE(run.Err.find(dir.File("fifo") + ": "), std::string::npos) << run.Err;
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM logs"), 1);
}

}  // namespace
}  // namespace teska::testing
