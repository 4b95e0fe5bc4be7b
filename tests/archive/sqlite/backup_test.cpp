// SPDX-License-Identifier: GPL-3.0-or-later
// Backups of an archive file: where a copy may go, a damaged archive, and backups stopped
// or killed at any moment.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <random>
#include <thread>

#include "archive_program.h"
#include "core/atomic_file.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

using Clock = std::chrono::steady_clock;

std::string ArchiveWithOnePass(const TempDir& dir, const std::string& name = "mission.teska") {
  const std::string archive = dir.File(name);
  WriteBytes(dir.File(name + ".txt"), PassLog(1, 5));
  const auto store = OpenStore(archive);
  Import(*store, dir.File(name + ".txt"));
  return archive;
}

// The files of folder whose names say they are what a write or a backup left unfinished.
std::vector<std::string> Leftovers(const std::string& folder) {
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    if (IsTemporaryFileName(name.substr(0, 12)) || name.starts_with(".teska-backup-")) left.push_back(name);
  }
  std::sort(left.begin(), left.end());
  return left;
}

struct TargetCase {
  const char* Name;
  // Puts something at the target, or names one of the archive's files; returns the target.
  std::function<std::string(const TempDir& dir, const std::string& archive)> Plant;
  bool Force;
  bool Copied;
  bool TargetHeldOpen = false;  // by this process while the backup runs
};

void PrintTo(const TargetCase& row, std::ostream* out) {
  *out << row.Name;
}

class BackupTarget : public ::testing::TestWithParam<TargetCase> {};

// A copy goes only where nothing is, or over an archive of this program when asked to, and
// never over the archive itself or one of its files, however they are named: anything else
// is refused and left byte for byte as it was.
TEST_P(BackupTarget, TakesOnlyAnEmptyPlaceOrAnArchiveWhenAsked) {
  // Every case gets its own folder, so the leftovers check at the end sees only what this one
  // backup left.
  TempDir dir;
  // The archive is closed again before the backup starts, so the store opened below is the only
  // one on it while the backup runs.
  const std::string archive = ArchiveWithOnePass(dir);
  // Open while the backup runs, so that its write-ahead log and index lie beside it.
  const auto open = OpenStore(archive, OpenMode::Write);
  const std::string target = GetParam().Plant(dir, archive);
  // Only the "AnArchiveInUse" case opens the target, read-only, in this process; every other case
  // leaves it untouched.
  const auto heldOpen = GetParam().TargetHeldOpen ? OpenStore(target, OpenMode::Read) : nullptr;
  // A read transaction held across the whole backup keeps the target's archive in use, not just
  // open, until the test ends.
  const std::optional<Transaction> reading =
      heldOpen ? std::optional<Transaction>(heldOpen->BeginRead()) : std::nullopt;
  // lstat rather than stat, so a link is judged as the link itself: a link that leads nowhere
  // still counts as existing, and its inode is the link's own.
  struct stat before {};
  const bool existed = ::lstat(target.c_str(), &before) == 0;
  // Bytes are read only from a regular file; a folder has none to read, and reading a fifo with no
  // writer would block the test.
  const std::string bytes = existed && S_ISREG(before.st_mode) ? ReadBytes(target) : "";
  // The archive is snapshotted after the target is planted, because some cases (another path, a
  // hard link) reach the archive's own file through the target.
  const std::string archiveBytes = ReadBytes(archive);
  std::vector<std::string> command{"backup", archive, target};
  if (GetParam().Force) command.push_back("--force");
  // The program runs as a separate process, so the open store and read transaction above are held
  // by another program from its point of view.
  const ProgramRun run = RunArchive(command);
  if (GetParam().Copied) {
    EXPECT_EQ(run.ExitCode, 0) << run.Err;
    // Standard output must be exactly this one line, with both paths as given on the command line
    // and not resolved.
    EXPECT_EQ(run.Out, archive + ": copied to " + target + "\n");
    EXPECT_EQ(IntegrityCheck(target), "ok");
    // The copy must hold the ten receptions the single import of PassLog(1, 5) filed, showing it
    // is a full copy and not just a valid but empty database.
    EXPECT_EQ(Scalar(target, "SELECT COUNT(*) FROM receptions"), 10);
  } else {
    EXPECT_EQ(run.ExitCode, 1);
    EXPECT_EQ(run.Out, "");
    // rfind with position 0 only matches at the start, so this checks a prefix: the message may go
    // on after the error text, but must begin with the program name, the target and the refusal.
    EXPECT_EQ(
        run.Err.rfind(
            "teska-archive: " + target + ": " + make_error_code(ArchiveError::TargetRefused).message(), 0),
        0u)
        << run.Err;
    struct stat after {};
    // A refused target must keep its existence: what was there stays, and what was absent (the
    // journal, a fresh name) must not be created.
    EXPECT_EQ(::lstat(target.c_str(), &after) == 0, existed);
    if (existed) {
      // Same inode means the file was neither replaced nor renamed over, even by an identical
      // copy.
      EXPECT_EQ(after.st_ino, before.st_ino);
      if (S_ISREG(after.st_mode)) {
        EXPECT_EQ(ReadBytes(target), bytes);
      }
    }
  }
  // In every case, copied or refused, the archive's own bytes must not change, even though a
  // writer holds it open during the backup.
  EXPECT_EQ(ReadBytes(archive), archiveBytes);
  // No temporary file of a write or a backup may stay in the folder, whether the backup succeeded
  // or was refused.
  EXPECT_EQ(Leftovers(dir.Path().string()), std::vector<std::string>{});
  EXPECT_EQ(IntegrityCheck(archive), "ok");
}

// Nothing is created, so the copy goes to a free name; the only case that succeeds without force.
std::string Absent(const TempDir& dir, const std::string&) {
  return dir.File("copy.teska");
}

// A real archive of this program at the target: refused without --force, taken with it.
std::string AnotherArchive(const TempDir& dir, const std::string&) {
  return ArchiveWithOnePass(dir, "older-copy.teska");
}

// The final lambda names each instantiated test after its row, so failures read as, for example,
// Cases/BackupTarget.TheArchiveItself.
INSTANTIATE_TEST_SUITE_P(Cases, BackupTarget,
                         ::testing::Values(TargetCase{"NothingThere", Absent, false, true},
                                           TargetCase{"AnArchive", AnotherArchive, false, false},
                                           TargetCase{"AnArchiveWithForce", AnotherArchive, true, true},
                                           TargetCase{"AReceiversLogWithForce",
                                                      [](const TempDir& dir, const std::string&) {
                                                        // A receiver's text log is not an archive, so even
                                                        // --force must not overwrite it.
                                                        WriteBytes(dir.File("pass.txt"), PassLog(1, 2));
                                                        return dir.File("pass.txt");
                                                      },
                                                      true, false},
                                           TargetCase{"AnEmptyFileWithForce",
                                                      [](const TempDir& dir, const std::string&) {
                                                        // An empty file is refused too: having no content
                                                        // does not make it an archive that may be replaced.
                                                        WriteBytes(dir.File("empty"), "");
                                                        return dir.File("empty");
                                                      },
                                                      true, false},
                                           TargetCase{"AnotherProgramsDatabaseWithForce",
                                                      [](const TempDir& dir, const std::string&) {
                                                        // A valid SQLite database without this program's
                                                        // tables: being a database is not enough for --force
                                                        // to replace it.
                                                        ExecuteSql(dir.File("other.db"),
                                                                   "CREATE TABLE contacts(name TEXT)");
                                                        return dir.File("other.db");
                                                      },
                                                      true, false},
                                           TargetCase{"AFolder",
                                                      [](const TempDir& dir, const std::string&) {
                                                        // A folder is never a place for the copy, with or
                                                        // without force; its contents are not compared, only
                                                        // that it still exists with its inode.
                                                        std::filesystem::create_directory(dir.File("folder"));
                                                        return dir.File("folder");
                                                      },
                                                      true, false},
                                           TargetCase{"AFifo",
                                                      [](const TempDir& dir, const std::string&) {
                                                        ::mkfifo(dir.File("fifo").c_str(), 0600);
                                                        // lstat reports a fifo as not regular, so its bytes
                                                        // are never read; the refusal must also not block on
                                                        // opening it.
                                                        return dir.File("fifo");
                                                      },
                                                      true, false},
                                           TargetCase{"TheArchiveItself",
                                                      [](const TempDir&, const std::string& archive) {
                                                        // The plainest self-overwrite: the target string is
                                                        // exactly the archive path.
                                                        return archive;
                                                      },
                                                      true, false},
                                           TargetCase{"TheArchiveByAnotherPath",
                                                      [](const TempDir& dir, const std::string&) {
                                                        std::filesystem::create_directory(dir.File("sub"));
                                                        // sub/.. leads back into the folder, so this names
                                                        // the archive by a different string; refusing it
                                                        // needs a check on the file, not on the spelling.
                                                        return dir.File("sub/../mission.teska");
                                                      },
                                                      true, false},
                                           TargetCase{"ALinkToTheArchive",
                                                      [](const TempDir& dir, const std::string& archive) {
                                                        // A symlink to the archive: following it would
                                                        // overwrite the archive, and the link itself must
                                                        // survive with the same inode.
                                                        std::filesystem::create_symlink(
                                                            archive, dir.File("link.teska"));
                                                        return dir.File("link.teska");
                                                      },
                                                      true, false},
                                           TargetCase{"AHardLinkOfTheArchive",
                                                      [](const TempDir& dir, const std::string& archive) {
                                                        // A second directory entry for the same inode, so no
                                                        // path comparison can tell that it is the archive.
                                                        std::filesystem::create_hard_link(
                                                            archive, dir.File("second-name.teska"));
                                                        return dir.File("second-name.teska");
                                                      },
                                                      true, false},
                                           TargetCase{"ItsWriteAheadLog",
                                                      [](const TempDir&, const std::string& archive) {
                                                        // The write-ahead log exists now because a writer
                                                        // holds the archive open above.
                                                        return archive + "-wal";
                                                      },
                                                      true, false},
                                           TargetCase{"ItsSharedMemoryIndex",
                                                      [](const TempDir&, const std::string& archive) {
                                                        // The shared-memory index also exists only while the
                                                        // archive is open.
                                                        return archive + "-shm";
                                                      },
                                                      true, false},
                                           TargetCase{"ItsJournalNotThereYet",
                                                      [](const TempDir&, const std::string& archive) {
                                                        // This file does not exist, so the case checks that
                                                        // a companion name is refused even when nothing is
                                                        // there yet and stays absent afterwards.
                                                        return archive + "-journal";
                                                      },
                                                      true, false},
                                           // Every archive a writer closed keeps its emptied write-ahead log
                                           // beside it.
                                           TargetCase{"AnArchiveWithItsEmptiedLogWithForce",
                                                      [](const TempDir& dir, const std::string&) {
                                                        // ArchiveWithOnePass closes its store on return,
                                                        // leaving the older copy as a finished archive.
                                                        const std::string other =
                                                            ArchiveWithOnePass(dir, "older-copy.teska");
                                                        // Checks the claim of the comment above: the closed
                                                        // archive's log is present but empty, so it holds no
                                                        // pages that overwriting would lose.
                                                        EXPECT_EQ(std::filesystem::file_size(other + "-wal"),
                                                                  0u);
                                                        return other;
                                                      },
                                                      true, true},
                                           TargetCase{"AnArchiveInUse", AnotherArchive, true, false, true},
                                           // A writer that ended in the middle of its work: its log holds
                                           // pages not yet in the file.
                                           TargetCase{"AnArchiveLeftUnfinished",
                                                      [](const TempDir& dir, const std::string&) {
                                                        // A separate archive built and left open by a child
                                                        // process.
                                                        const std::string other =
                                                            dir.File("unfinished.teska");
                                                        WriteBytes(dir.File("unfinished.txt"), PassLog(1, 5));
                                                        // The child runs in its own process, so the store it
                                                        // leaks belongs to a process that ends, not to the
                                                        // test.
                                                        EXPECT_TRUE(RunInChild<bool>([&] {
                                                          // Never closed: the process ends with the store
                                                          // open.
                                                          const auto store = OpenStore(other).release();
                                                          // release() gives up the unique pointer, so no
                                                          // destructor closes the store and the log is never
                                                          // checkpointed before the child exits.
                                                          Import(*store, dir.File("unfinished.txt"));
                                                          return true;
                                                        }));
                                                        // A non-empty log confirms the unfinished state that
                                                        // makes overwriting this archive unacceptable even
                                                        // with --force.
                                                        EXPECT_GT(std::filesystem::file_size(other + "-wal"),
                                                                  0u);
                                                        return other;
                                                      },
                                                      true, false},
                                           TargetCase{"ALinkThatLeadsNowhere",
                                                      [](const TempDir& dir, const std::string&) {
                                                        // The link's destination is never created; lstat
                                                        // still sees the link, so the test checks it
                                                        // survives and nothing appears at the destination.
                                                        std::filesystem::create_symlink(dir.File("nowhere"),
                                                                                        dir.File("dangling"));
                                                        return dir.File("dangling");
                                                      },
                                                      true, false}),
                         [](const auto& row) { return std::string(row.param.Name); });

// A damaged archive gives a damaged copy: the backup fails naming the archive, and leaves
// nothing where the copy was to go.
TEST(Backup, FailsForADamagedArchiveAndNamesIt) {
  TempDir dir;
  const std::string archive = dir.File("mission.teska");
  {
    std::string log;
    // Ten passes of sixty-one frames each, enough data that the file has more than eight pages to
    // damage one in the middle.
    for (int pass = 0; pass < 10; ++pass) log += PassLog(100 * pass, 100 * pass + 60, pass * 1000);
    WriteBytes(dir.File("passes.txt"), log);
    const auto store = OpenStore(archive);
    Import(*store, dir.File("passes.txt"));
  }
  ASSERT_EQ(IntegrityCheck(archive), "ok");
  // A b-tree page in the middle of the file, its header overwritten.
  const std::int64_t pageSize = Scalar(archive, "PRAGMA page_size");
  const std::int64_t pages = Scalar(archive, "PRAGMA page_count");
  ASSERT_GT(pages, 8);
  // Opened without O_TRUNC, so only the 64 bytes written below change.
  const int fd = ::open(archive.c_str(), O_WRONLY | O_CLOEXEC);
  const std::string garbage(64, '\xFF');
  // The offset pageSize * (pages / 2) is the start of the page after the first half; for example
  // 20 pages of 4096 bytes give 40960, the start of the eleventh page.
  ASSERT_EQ(::pwrite(fd, garbage.data(), garbage.size(), static_cast<off_t>(pageSize * (pages / 2))),
            static_cast<ssize_t>(garbage.size()));
  ::close(fd);
  const ProgramRun run = RunArchive({"backup", archive, dir.File("copy.teska")});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Out, "");
  // The error must name the archive, not the target, since the damage is in the source.
  EXPECT_EQ(
      run.Err.rfind("teska-archive: " + archive + ": " + make_error_code(ArchiveError::Corrupt).message(), 0),
      0u)
      << run.Err;
  // A failed backup may not leave a partial or damaged copy at the target.
  EXPECT_FALSE(std::filesystem::exists(dir.File("copy.teska")));
  EXPECT_EQ(Leftovers(dir.Path().string()), std::vector<std::string>{});
}

// What a backup killed by an earlier version left (a copy under its old name, with the
// files SQLite kept beside it) goes with the next backup, unless a program still holds it.
TEST(Backup, RemovesWhatEarlierBackupsLeft) {
  TempDir dir;
  const std::string archive = ArchiveWithOnePass(dir);
  // Names of the earlier form, including the -wal and -shm files SQLite keeps beside such a copy.
  for (const char* name : {".teska-backup-123.tmp", ".teska-backup-123.tmp-wal", ".teska-backup-123.tmp-shm",
                           ".teska-backup-77.tmp", ".teska-backup-held.tmp"})
    WriteBytes(dir.File(name), "left");
  // A leftover that still looks like one but is being written by a live program.
  WriteBytes(dir.File(".teska-backup-9.tmp"), "still written");
  // A whole-file write lock: the zeroed l_start and l_len cover the file from its start to its
  // end.
  const int held = ::open(dir.File(".teska-backup-9.tmp").c_str(), O_RDWR | O_CLOEXEC);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  // fcntl locks belong to this process, so the backup, being a separate process, sees the file as
  // held.
  ASSERT_EQ(::fcntl(held, F_SETLK, &lock), 0);
  const ProgramRun run = RunArchive({"backup", archive, dir.File("copy.teska")});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  // Only a name of the earlier form is taken, and only a file no program holds.
  EXPECT_EQ(Leftovers(dir.Path().string()),
            (std::vector<std::string>{".teska-backup-9.tmp", ".teska-backup-held.tmp"}));
  ::close(held);
}

// An archive of some megabytes, so that a backup takes a moment to be stopped in.
std::string LargeArchive(const TempDir& dir) {
  const std::string archive = ArchiveWithOnePass(dir);
  // The recursive query counts from 1 to 3000, and each row gets 8000 random bytes, about 24 MB in
  // all.
  ExecuteSql(
      archive,
      "CREATE TABLE ballast(b BLOB); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE "
      "i < 3000) INSERT INTO ballast SELECT randomblob(8000) FROM n");
  return archive;
}

// How long one backup of archive takes, start to end.
Clock::duration TimeOneBackup(const TempDir& dir, const std::string& archive) {
  // One unhindered backup gives the range of moments at which the later tests send their signal.
  const auto start = Clock::now();
  EXPECT_EQ(RunArchive({"backup", archive, dir.File("timing.teska")}).ExitCode, 0);
  const Clock::duration taken = Clock::now() - start;
  // The timing copy is removed so the later runs start with no copy in the folder.
  std::filesystem::remove(dir.File("timing.teska"));
  return taken;
}

// The backup of an archive started as its own process, its output into a pipe.
struct RunningBackup {
  // -1 in both fields marks a backup that could not be started.
  pid_t Child = -1;
  int Out = -1;
};

RunningBackup StartBackup(const std::string& archive, const std::string& target) {
  int out[2];
  // If the pipe cannot be made, the empty result is returned and nothing is started.
  if (::pipe2(out, O_CLOEXEC) != 0) return {};
  const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  // Standard output goes to the pipe, whose text the stop test compares; standard input and
  // standard error go to /dev/null. --force lets a later run overwrite a whole copy an earlier one
  // left.
  const pid_t child =
      StartProgram(TESKA_ARCHIVE_PROGRAM, {"backup", archive, target, "--force"}, null, out[1], null);
  ::close(out[1]);
  ::close(null);
  return {child, out[0]};
}

// SIGKILL at a random moment of a backup: the target is the whole copy or is not there,
// and whatever the killed backup left in its folder goes with the next backup.
TEST(Backup, AKilledBackupLeavesAWholeCopyOrNoneAndTheNextTidiesUp) {
  TempDir dir;
  const std::string archive = LargeArchive(dir);
  const auto taken = TimeOneBackup(dir, archive);
  std::mt19937 random(std::random_device{}());
  // Uniform over zero up to the time one backup took, so a kill can land before, during or just
  // after any stage.
  std::uniform_int_distribution<long long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(taken).count());
  int leftBehind = 0;
  for (int kill = 0; kill < 12; ++kill) {
    const std::string target = dir.File("copy.teska");
    const RunningBackup backup = StartBackup(archive, target);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(backup.Child, SIGKILL);
    // The killed child is reaped before its folder is examined, so it can no longer write
    // anything.
    Wait(backup.Child);
    ::close(backup.Out);
    // A killed backup may leave the target absent or whole, but never half written: a copy that is
    // there must pass the integrity check and hold all 3000 ballast rows.
    if (std::filesystem::exists(target)) {
      EXPECT_EQ(IntegrityCheck(target), "ok") << "kill " << kill;
      EXPECT_EQ(Scalar(target, "SELECT COUNT(*) FROM ballast"), 3000);
    }
    // Leftovers are counted before the next backup removes them; the total is only printed, since
    // whether a kill leaves any depends on the moment it lands.
    leftBehind += static_cast<int>(Leftovers(dir.Path().string()).size());
    // With --force the next backup may overwrite a whole copy the killed one finished; it must
    // succeed and tidy the folder whatever the kill left.
    const ProgramRun next = RunArchive({"backup", archive, target, "--force"});
    ASSERT_EQ(next.ExitCode, 0) << next.Err;
    EXPECT_EQ(Leftovers(dir.Path().string()), std::vector<std::string>{}) << "kill " << kill;
    EXPECT_EQ(Scalar(target, "SELECT COUNT(*) FROM ballast"), 3000);
  }
  std::cout << leftBehind << " of 12 killed backups left a copy behind, each removed by the next\n";
  EXPECT_EQ(IntegrityCheck(archive), "ok");
}

// SIGINT or SIGTERM at a random moment: either the backup was done (it says so, ends with
// 0, the copy whole in place) or it stops with 130 or 143, says nothing of a copy and
// leaves no file at all.
TEST(Backup, AStoppedBackupSaysNoCopyAndLeavesNoFile) {
  TempDir dir;
  const std::string archive = LargeArchive(dir);
  const auto taken = TimeOneBackup(dir, archive);
  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long long> moment(
      0, std::chrono::duration_cast<std::chrono::microseconds>(taken).count());
  int stopped = 0;
  for (int attempt = 0; attempt < 16; ++attempt) {
    // Even attempts send SIGTERM, odd ones SIGINT, eight of each over sixteen attempts.
    const int signal = attempt % 2 == 0 ? SIGTERM : SIGINT;
    // A fresh target each attempt, so a copy finished earlier cannot be mistaken for this
    // attempt's result.
    const std::string target = dir.File("copy" + std::to_string(attempt) + ".teska");
    const RunningBackup backup = StartBackup(archive, target);
    std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
    ::kill(backup.Child, signal);
    // The output is read to the end before waiting, which returns once the child has exited and
    // closed its end of the pipe.
    const std::string said = ReadAllFrom(backup.Out);
    ::close(backup.Out);
    const int code = Wait(backup.Child);
    // Exit code 0 means the backup finished before the signal took effect; it must then have
    // reported the copy and left it whole.
    if (code == 0) {
      EXPECT_EQ(said, archive + ": copied to " + target + "\n");
      EXPECT_EQ(IntegrityCheck(target), "ok");
      continue;
    }
    ++stopped;
    // 128 plus the signal number: 143 for SIGTERM and 130 for SIGINT.
    EXPECT_EQ(code, 128 + signal) << said;
    EXPECT_EQ(said.find("copied"), std::string::npos) << said;
    // A stopped backup must not leave a copy at the target, not even a whole one, since it said
    // nothing of a copy.
    EXPECT_FALSE(std::filesystem::exists(target));
    // Unlike a kill, a stop leaves nothing for the next backup to tidy: no temporary file remains
    // in the folder.
    EXPECT_EQ(Leftovers(dir.Path().string()), std::vector<std::string>{});
  }
  std::cout << stopped << " of 16 backups were stopped, the others had finished\n";
}

}  // namespace
}  // namespace teska::testing
