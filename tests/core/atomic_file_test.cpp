// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <thread>
#include <vector>

#include "support/test_support.h"

namespace teska {
namespace {

namespace fs = std::filesystem;
using testing::DropToNobody;
using testing::Nobody;
using testing::PortableCode;
using testing::ReadBytes;
using testing::RunInChild;
using testing::TempDir;
using testing::WriteBytes;

// Counts the entries of one folder, not recursing; directory_iterator never yields "." or "..", so
// a folder holding only the target counts 1, and any temporary file left beside it raises the
// count.
std::size_t EntriesIn(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

// The first content is longer than the second, so if any bytes of the first survived past
// "short\r\n" the read would differ; equality shows the target is replaced whole rather than
// overwritten in place.
TEST(ReplaceFileAtomically, CreatesAndThenReplacesTheWholeFile) {
  TempDir dir;
  const std::string path = dir.File("beacon.info");
  ASSERT_FALSE(ReplaceFileAtomically(path, "a longer first content\r\n", std::nullopt));
  ASSERT_FALSE(ReplaceFileAtomically(path, "short\r\n", std::nullopt));
  EXPECT_EQ(ReadBytes(path), "short\r\n");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);  // no temporary file left beside it
}

// Only the waits for the disk are left out: the replace is still whole, exclusive and
// careful of what is at the target.
TEST(ReplaceFileAtomically, UnsyncedReplaceKeepsEveryOtherGuarantee) {
  TempDir dir;
  const std::string path = dir.File("beacon.info");
  WriteBytes(path, "a longer old content\r\n");
  // Mode 0640 differs from what a new file would get, so the later check shows the replaced file
  // took the old file's mode even without waits for the disk.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  ASSERT_FALSE(ReplaceFileAtomically(path, "banner\r\n", std::nullopt, Durability::Unsynced));
  EXPECT_EQ(ReadBytes(path), "banner\r\n");
  EXPECT_EQ(fs::status(path).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A FIFO at the target must be refused as NotARegularFile; opened for writing, a FIFO waits for
  // a reader, and renaming over it would replace it.
  ASSERT_EQ(::mkfifo(dir.File("fifo.info").c_str(), 0644), 0);
  const auto fifo = ReplaceFileAtomically(dir.File("fifo.info"), "x", std::nullopt, Durability::Unsynced);
  ASSERT_TRUE(fifo);
  EXPECT_EQ(fifo->Code, IoError::NotARegularFile);
  // Passing the path's own identity as the log makes the target the log itself, so the replace is
  // refused and "banner\r\n" from the earlier replace stays.
  const auto log = ReplaceFileAtomically(path, "x", IdentityOfPath(path), Durability::Unsynced);
  ASSERT_TRUE(log);
  EXPECT_EQ(log->Code, IoError::WouldReplaceTheLog);
  EXPECT_EQ(ReadBytes(path), "banner\r\n");
  EXPECT_EQ(EntriesIn(dir.Path()), 2u);  // the file and the FIFO: no temporary file left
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

// The link must still be a link afterwards and its target must hold the new bytes; a rename over
// the link's own name would turn it into a regular file and fail the is_symlink check.
TEST(ReplaceFileAtomically, WritesThroughASymbolicLinkToItsFile) {
  TempDir dir;
  WriteBytes(dir.File("real.info"), "old");
  fs::create_symlink(dir.File("real.info"), dir.File("link.info"));
  ASSERT_FALSE(ReplaceFileAtomically(dir.File("link.info"), "new", std::nullopt));
  EXPECT_TRUE(fs::is_symlink(dir.File("link.info")));
  EXPECT_EQ(ReadBytes(dir.File("real.info")), "new");
}

// One row of the parameterised test: name labels the case, relativePath is resolved inside the
// temporary folder, and code is the error the IoFailure must carry with the full path.
struct FailureCase {
  const char* name;
  const char* relativePath;
  std::error_code code;
};
// A row prints as the case it names, in test listings and failure messages.
void PrintTo(const FailureCase& row, std::ostream* out) {
  *out << row.name;
}

class UnwritableTest : public ::testing::TestWithParam<FailureCase> {};

// folder.info is made in every case, so the FolderInTheWay row finds a directory at its target,
// and the MissingFolder row shows that an unrelated directory is left alone.
TEST_P(UnwritableTest, ReportsTheFileAndTheSystemsReason) {
  TempDir dir;
  fs::create_directory(dir.File("folder.info"));
  const std::string path = dir.File(GetParam().relativePath);
  const auto failure = ReplaceFileAtomically(path, "text\r\n", std::nullopt);
  ASSERT_TRUE(failure);
  EXPECT_EQ(*failure, (IoFailure{path, GetParam().code}));
  EXPECT_TRUE(fs::is_directory(dir.File("folder.info")));
  // Only folder.info remains: no case may create the missing folder or leave a temporary file.
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

// The fourth argument names each instantiated test after its row, as
// Cases/UnwritableTest.MissingFolder.
INSTANTIATE_TEST_SUITE_P(Cases, UnwritableTest,
                         ::testing::Values(FailureCase{"MissingFolder", "missing/beacon.info",
                                                       make_error_code(std::errc::no_such_file_or_directory)},
                                           FailureCase{"FolderInTheWay", "folder.info",
                                                       IoError::NotARegularFile}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(ReplaceFileAtomically, DeviceIsRefusedNotWrittenInPlace) {
  // /dev/full opens but fails every write with ENOSPC; the expected NotARegularFile shows the
  // device is refused before any of the 100000 bytes are written.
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
  // With SIGXFSZ ignored, a write past the file size limit fails with EFBIG, which maps to
  // file_too_large, instead of ending the test process.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  small.rlim_cur = 4096;
  // A limit of 4096 bytes against 1 MiB of content (1 << 20 = 1048576 bytes) makes the write fail
  // part-way.
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto failure = ReplaceFileAtomically(path, std::string(1 << 20, 'x'), std::nullopt);
  // The limit and the handler are restored before any assertion, since a failed ASSERT returns at
  // once and would leave the test process limited.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->Path, path);
  EXPECT_EQ(failure->Code, std::errc::file_too_large);
  EXPECT_EQ(ReadBytes(path), "previous export\r\n");
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(ReplaceFileAtomically, NewFileGetsTheUsualModeUnderTheUmask) {
  TempDir dir;
  // With umask 027, a new file created with mode 0666 ends as 0666 & ~027 = 0640, which is what
  // the check expects; the old mask is restored before asserting.
  const mode_t saved = ::umask(027);
  const auto failure = ReplaceFileAtomically(dir.File("beacon.info"), "new", std::nullopt);
  ::umask(saved);
  ASSERT_FALSE(failure);
  struct stat info {};
  ASSERT_EQ(::stat(dir.File("beacon.info").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST(ReplaceFileAtomically, KeepsTheOwnerAndGroupOfTheFileItReplaces) {
  // chown to another user needs root, so the test can only run as root.
  if (::geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
  TempDir dir;
  const std::string path = dir.File("beacon.info");
  WriteBytes(path, "old");
  ASSERT_EQ(::chown(path.c_str(), Nobody, Nobody), 0);
  ASSERT_FALSE(ReplaceFileAtomically(path, "new", std::nullopt));
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_uid, Nobody);
  EXPECT_EQ(info.st_gid, Nobody);
  EXPECT_EQ(ReadBytes(path), "new");
}

// ------------------------------------------------------------ hostile targets

const std::string NewBytes(64 * 1024, 'n');

// Every entry under root, links not followed: a link by its target, a regular
// file by its contents, anything else by its type.
std::map<std::string, std::string> Snapshot(const fs::path& root) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    // symlink_status describes a link itself rather than what it points to; the type checks below
    // exclude one another, so the last matching one sets the description.
    const fs::file_status status = entry.symlink_status();
    std::string what = "other";
    if (fs::is_symlink(status)) what = "link to " + fs::read_symlink(entry.path()).string();
    if (fs::is_regular_file(status)) what = "file " + ReadBytes(entry.path().string());
    if (fs::is_directory(status)) what = "folder";
    // Keys are paths relative to root, so snapshots taken of the same layout compare equal entry
    // by entry.
    entries[fs::relative(entry.path(), root).string()] = what;
  }
  return entries;
}

// Makes a folder owned by Nobody with the given mode, so a writer dropped to Nobody meets exactly
// that mode; the chown needs root.
void MakeFolderOfNobody(const TempDir& dir, mode_t mode) {
  fs::create_directory(dir.File("nobody"));
  ASSERT_EQ(::chown(dir.File("nobody").c_str(), Nobody, Nobody), 0);
  ASSERT_EQ(::chmod(dir.File("nobody").c_str(), mode), 0);
}

void WriteFileOfNobody(const std::string& path, mode_t mode) {
  WriteBytes(path, "old contents");
  ASSERT_EQ(::chown(path.c_str(), Nobody, Nobody), 0);
  ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// The link target is relative, so it resolves to real.info inside the same folder.
std::string PlantLink(const TempDir& dir) {
  WriteBytes(dir.File("real.info"), "old contents");
  fs::create_symlink("real.info", dir.File("beacon.info"));
  return dir.File("beacon.info");
}

std::string PlantDanglingLink(const TempDir& dir) {
  fs::create_symlink("missing.info", dir.File("beacon.info"));
  return dir.File("beacon.info");
}

// A FIFO at the target path; the case expects it to be refused, not opened.
std::string PlantFifo(const TempDir& dir) {
  ::mkfifo(dir.File("beacon.info").c_str(), 0644);
  return dir.File("beacon.info");
}

std::string PlantSocket(const TempDir& dir) {
  testing::MakeSocketAt(dir.File("beacon.info"));
  return dir.File("beacon.info");
}

std::string PlantFolder(const TempDir& dir) {
  fs::create_directory(dir.File("beacon.info"));
  return dir.File("beacon.info");
}

// The path resolves to a character device, which the case expects to be refused as not a regular
// file.
std::string PlantLinkToADevice(const TempDir& dir) {
  fs::create_symlink("/dev/null", dir.File("beacon.info"));
  return dir.File("beacon.info");
}

// Nobody owns the folder and may create entries in it, but the file is read-only; the row expects
// permission_denied, so the file's mode must not be bypassed by a rename within the folder.
std::string PlantReadOnlyFile(const TempDir& dir) {
  MakeFolderOfNobody(dir, 0755);
  WriteFileOfNobody(dir.File("nobody/beacon.info"), 0444);
  return dir.File("nobody/beacon.info");
}

// Mode 0555 leaves Nobody unable to create any entry, so there is nowhere to put a temporary file.
std::string PlantReadOnlyFolder(const TempDir& dir) {
  MakeFolderOfNobody(dir, 0555);
  return dir.File("nobody/beacon.info");
}

// The file is writable but the folder is not; the row expects permission_denied rather than a
// write in place.
std::string PlantWritableFileInAReadOnlyFolder(const TempDir& dir) {
  MakeFolderOfNobody(dir, 0555);
  WriteFileOfNobody(dir.File("nobody/beacon.info"), 0644);
  return dir.File("nobody/beacon.info");
}

// The old file whose contents must survive the FullDisk row's 4096-byte limit.
std::string PlantOldFile(const TempDir& dir) {
  WriteBytes(dir.File("beacon.info"), "old contents");
  return dir.File("beacon.info");
}

std::string PlantLongName(const TempDir& dir) {
  // The row expects success, so a target name this long must not stop the replace.
  return dir.File(std::string(246, 'n') + ".csv");  // 250 bytes, within the 255 a name may have
}

// The log is log.info: its own report.
std::string PlantLogAsItsReport(const TempDir& dir) {
  WriteBytes(dir.File("log.info"), "SYST 1\r\n");
  return dir.File("log.info");
}

// The name differs from log.info, so the log can only be recognised by following the link.
std::string PlantLinkToTheLog(const TempDir& dir) {
  WriteBytes(dir.File("log.info"), "SYST 1\r\n");
  fs::create_symlink("log.info", dir.File("beacon.info"));
  return dir.File("beacon.info");
}

// A hard link shares the log's inode, so neither the name nor a link target shows it; only the
// file's identity does.
std::string PlantHardLinkToTheLog(const TempDir& dir) {
  WriteBytes(dir.File("log.info"), "SYST 1\r\n");
  fs::create_hard_link(dir.File("log.info"), dir.File("beacon_syst.csv"));
  return dir.File("beacon_syst.csv");
}

// One hostile case: plant builds the folder and returns the path to write, expected is the error
// the child must report, asNobody drops privileges first, and fileSizeLimit below RLIM_INFINITY
// limits the child's writes.
struct HostileTarget {
  const char* name;
  std::string (*plant)(const TempDir& dir);  // makes the case; returns the path to write
  std::error_code expected;                  // none: the write succeeds
  bool asNobody = false;
  rlim_t fileSizeLimit = RLIM_INFINITY;  // a full disk, which binds root too
};
// A row prints as the case it names, in test listings and failure messages.
void PrintTo(const HostileTarget& row, std::ostream* out) {
  *out << row.name;
}

class HostileTargetTest : public ::testing::TestWithParam<HostileTarget> {};

// In a child process: the user and limits of the case, then the write, with
// log.info (where there is one) as the log being decoded.
std::optional<PortableCode> WriteInChild(const HostileTarget& row, const std::string& path,
                                         const TempDir& dir, TemporaryFile kind) {
  // The identity is taken in the parent after plant has run, so cases that made log.info pass it
  // as the log being decoded.
  const std::optional<FileIdentity> log = IdentityOfPath(dir.File("log.info"));
  return RunInChild<PortableCode>(
      [&] {
        // Category -1 is the marker the parent checks for a failed privilege drop.
        if (row.asNobody && !DropToNobody()) return PortableCode{-1, 0};
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limits are set alike, and only in the child, so the test process keeps its
        // own limits.
        const rlimit limit{row.fileSizeLimit, row.fileSizeLimit};
        if (row.fileSizeLimit != RLIM_INFINITY) ::setrlimit(RLIMIT_FSIZE, &limit);
        return PortableCode::Of(ReplaceFileAtomically(path, NewBytes, log, Durability::Synced, kind));
      },
      30);
}

// Each case runs for real in a child process, which is killed if the write blocks,
// through an unnamed and through a named temporary file. A failure must leave every
// file as it was, with no temporary file beside it; a success must change exactly the
// file the path leads to.
TEST_P(HostileTargetTest, FailsCleanlyOrWritesTheFileThePathLeadsTo) {
  const HostileTarget& row = GetParam();
  // Each kind of temporary file gets a fresh TempDir, so the second pass never sees the first
  // pass's files.
  for (const TemporaryFile kind : {TemporaryFile::UnnamedWhereOffered, TemporaryFile::Named}) {
    SCOPED_TRACE(kind == TemporaryFile::Named ? "named temporary file" : "unnamed temporary file");
    TempDir dir;
    // If Nobody cannot reach the folder at all, every Nobody case would fail on the path rather
    // than on the case, so the test is skipped.
    if (row.asNobody && !testing::NobodyCanEnter(dir.Path()))
      GTEST_SKIP() << testing::NobodyCannotEnter(dir.Path());
    const std::string path = row.plant(dir);
    const auto before = Snapshot(dir.Path());
    const auto result = WriteInChild(row, path, dir, kind);
    ASSERT_TRUE(result) << "the write blocked or crashed";
    ASSERT_NE(result->Category, -1) << "could not drop to an unprivileged user";
    EXPECT_EQ(result->Code(), row.expected) << result->Code().message();
    auto after = Snapshot(dir.Path());
    if (!row.expected) {
      // canonical follows links, so for PlantLink the file checked is real.info; that one entry is
      // dropped from both snapshots, and everything else, the link included, must be unchanged.
      const fs::path written = fs::canonical(path);
      EXPECT_EQ(ReadBytes(written.string()), NewBytes);
      after.erase(fs::relative(written, dir.Path()).string());
      auto unchanged = before;
      unchanged.erase(fs::relative(written, dir.Path()).string());
      EXPECT_EQ(after, unchanged);
    } else {
      EXPECT_EQ(after, before);
    }
  }
}

// An empty error code in a row means the write must succeed.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileTargetTest,
    ::testing::Values(
        HostileTarget{"PlantedLinkIsWrittenThrough", PlantLink, {}},
        HostileTarget{"DanglingLink", PlantDanglingLink,
                      make_error_code(std::errc::no_such_file_or_directory)},
        HostileTarget{"Fifo", PlantFifo, IoError::NotARegularFile},
        HostileTarget{"Socket", PlantSocket, IoError::NotARegularFile},
        HostileTarget{"Folder", PlantFolder, IoError::NotARegularFile},
        HostileTarget{"LinkToADevice", PlantLinkToADevice, IoError::NotARegularFile},
        HostileTarget{"ReadOnlyFile", PlantReadOnlyFile, make_error_code(std::errc::permission_denied), true},
        HostileTarget{"ReadOnlyFolder", PlantReadOnlyFolder, make_error_code(std::errc::permission_denied),
                      true},
        HostileTarget{"WritableFileInAReadOnlyFolder", PlantWritableFileInAReadOnlyFolder,
                      make_error_code(std::errc::permission_denied), true},
        HostileTarget{"FullDisk", PlantOldFile, make_error_code(std::errc::file_too_large), false, 4096},
        HostileTarget{"NameOf250Bytes", PlantLongName, {}},
        HostileTarget{"LogAsItsOwnReport", PlantLogAsItsReport, IoError::WouldReplaceTheLog},
        HostileTarget{"LinkToTheLog", PlantLinkToTheLog, IoError::WouldReplaceTheLog},
        HostileTarget{"HardLinkToTheLog", PlantHardLinkToTheLog, IoError::WouldReplaceTheLog}),
    [](const auto& row) { return std::string(row.param.name); });

// Two processes replace one file a few hundred times each while a third reads it:
// every read sees one whole version, and no replace fails.
TEST(ReplaceFileAtomically, TwoWritersAndAReaderNeverSeeATornFile) {
  TempDir dir(testing::MemoryBackedBase());
  const std::string path = dir.File("beacon.info");
  const std::string first(200000, 'a');
  const std::string second(100000, 'b');
  WriteBytes(path, first);
  // Each writer closure makes 200 replaces of one version and counts the ones that fail.
  const auto writer = [&](const std::string& bytes) {
    return [&path, &bytes] {
      int failures = 0;
      for (int i = 0; i < 200; ++i) failures += ReplaceFileAtomically(path, bytes, std::nullopt) ? 1 : 0;
      return failures;
    };
  };
  // The two versions differ in length and byte, so any read that mixes them or catches a partial
  // file matches neither and counts as torn.
  const auto reader = [&] {
    int torn = 0;
    for (int i = 0; i < 2000; ++i) {
      const std::string seen = ReadBytes(path);
      torn += seen == first || seen == second ? 0 : 1;
    }
    return torn;
  };
  // The three run at once: each in its own child, released together.
  const auto results = testing::RunTogetherInChildren<int>({writer(first), writer(second), reader}, 120);
  EXPECT_EQ(results[0], 0) << "failed replaces by the first writer";
  EXPECT_EQ(results[1], 0) << "failed replaces by the second writer";
  EXPECT_EQ(results[2], 0) << "torn reads";
  // Once both writers are done, only the target may remain.
  EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

// ------------------------------------------------------------ interrupted writers

const std::string VersionA(1 << 20, 'a');
// 3 << 18 = 786432 bytes, shorter than VersionA's 1048576, so a mix of the two shows in length as
// well as bytes.
const std::string VersionB(3 << 18, 'b');

// Replaces path with one version and then the other, until the process is ended.
[[noreturn]] void ReplaceForever(const std::string& path, TemporaryFile kind) {
  // Alternates starting with VersionB; the first failed replace ends the child with status 3,
  // which a test seeing another exit status would notice.
  for (long i = 0;; ++i) {
    if (ReplaceFileAtomically(path, i % 2 == 0 ? VersionB : VersionA, std::nullopt, Durability::Unsynced,
                              kind))
      ::_exit(3);
  }
}

// Starts ReplaceForever in a child process, with onTerm handling SIGTERM and SIGINT, and
// returns once the handler is in place.
pid_t StartWriter(const std::string& path, TemporaryFile kind, void (*onTerm)(int)) {
  // The pipe holds the parent back until the handler is installed; a signal sent earlier would end
  // the child by default, without removing anything.
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    if (onTerm != nullptr) {
      struct sigaction action {};
      action.sa_handler = onTerm;
      ::sigaction(SIGTERM, &action, nullptr);
      ::sigaction(SIGINT, &action, nullptr);
    }
    const char byte = 1;
    // Status 4 marks a child that could not report readiness.
    if (::write(ready[1], &byte, 1) != 1) ::_exit(4);
    ReplaceForever(path, kind);
  }
  ::close(ready[1]);
  char byte = 0;
  // The parent closed its write end first, so if the child dies before writing, read returns 0 and
  // the start counts as failed, as does a failed fork.
  const bool started = child > 0 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  return started ? child : -1;
}

// The regular files among them: what a writer leaves.
std::vector<std::string> TemporaryFilesIn(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) {
    // is_regular_file follows links, so the extra is_symlink check keeps a link to a regular file
    // out of the list.
    if (IsTemporaryFileName(entry.path().filename().string()) && entry.is_regular_file() &&
        !entry.is_symlink())
      names.push_back(entry.path().string());
  }
  return names;
}

// Stops the writer while its named temporary file is there; false after 20 s without one.
bool StopWhileNamed(pid_t writer, const fs::path& dir) {
  // Polls until a temporary file appears, stops the writer, then looks again: the file may have
  // been renamed between the look and the stop, in which case the writer is resumed and polling
  // goes on.
  for (int attempt = 0; attempt < 200000; ++attempt) {
    if (TemporaryFilesIn(dir).empty()) continue;
    ::kill(writer, SIGSTOP);
    int status = 0;
    ::waitpid(writer, &status, WUNTRACED);
    if (!TemporaryFilesIn(dir).empty()) return true;
    ::kill(writer, SIGCONT);
  }
  return false;
}

TEST(IsTemporaryFileName, IsDotTskAndEightLettersOrDigits) {
  // ".tsk" plus exactly eight letters or digits; the rejected names have seven or nine characters,
  // a missing dot, a hyphen, an uppercase prefix or no suffix at all.
  EXPECT_TRUE(IsTemporaryFileName(".tskAb3dEf9H"));
  for (const char* name : {".tskAb3dEf9", ".tskAb3dEf9H0", "tskAb3dEf9HX", ".tskAb3d-f9H", ".TSKAb3dEf9H",
                           "beacon.info", ".tsk"}) {
    EXPECT_FALSE(IsTemporaryFileName(name)) << name;
  }
}

// The lock tells a live writer's temporary file from one a killed writer left: the sweep
// takes the second only, and nothing that merely looks like one.
TEST(RemoveStaleTemporaryFiles, RemovesWhatAKilledWriterLeftButNotWhatAWriterHolds) {
  TempDir dir(testing::MemoryBackedBase());
  const std::string path = dir.File("beacon.info");
  WriteBytes(path, VersionA);
  ::mkfifo(dir.File(".tskFifoFifo").c_str(), 0644);
  fs::create_symlink("beacon.info", dir.File(".tskLinkLink"));
  for (const char* name : {".tskShort", ".tskNotOurs!"}) WriteBytes(dir.File(name), "not ours");
  const pid_t writer = StartWriter(path, TemporaryFile::Named, nullptr);
  ASSERT_GT(writer, 0);
  const bool stopped = StopWhileNamed(writer, dir.Path());
  const std::vector<std::string> held = TemporaryFilesIn(dir.Path());
  // The writer is stopped while holding its temporary file, so this sweep must find nothing stale.
  const int removedWhileHeld = RemoveStaleTemporaryFiles(dir.Path().string());
  const bool stillThere = fs::exists(held.empty() ? path : held.front());
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  ASSERT_TRUE(stopped) << "the writer never showed a temporary file";
  EXPECT_EQ(removedWhileHeld, 0);
  EXPECT_TRUE(stillThere);
  EXPECT_EQ(held.size(), 1u);
  // With the writer killed, the same temporary file is now stale, and the sweep removes exactly
  // that one.
  EXPECT_EQ(RemoveStaleTemporaryFiles(dir.Path().string()), 1);
  EXPECT_TRUE(TemporaryFilesIn(dir.Path()).empty());
  for (const char* name : {".tskFifoFifo", ".tskLinkLink", ".tskShort", ".tskNotOurs!"}) {
    EXPECT_TRUE(fs::exists(fs::symlink_status(dir.File(name)))) << name << " is not ours to remove";
  }
  // Whatever moment the writer stopped at, the target still holds one whole version.
  const std::string seen = ReadBytes(path);
  EXPECT_TRUE(seen == VersionA || seen == VersionB);
}

// Lists each entry with its size, for failure messages that show what was left behind.
std::string ListOf(const fs::path& dir) {
  std::string list;
  for (const auto& entry : fs::directory_iterator(dir))
    list += " " + entry.path().filename().string() + " (" + std::to_string(entry.file_size()) + " bytes)";
  return list;
}

// Runs in the writer when SIGTERM or SIGINT arrives; _exit skips exit handlers, and 128 + signal
// lets the parent tell this path from a default termination.
void RemoveAndEnd(int signal) {
  RemoveTemporaryFileInProgress();
  ::_exit(128 + signal);
}

// SIGTERM and SIGINT at random moments of a writer whose handler removes the file in
// progress: the target is always one whole version and nothing else is left.
TEST(RemoveTemporaryFileInProgress, AWriterEndedBySignalLeavesOnlyAWholeFile) {
  std::random_device seed;
  std::mt19937 random(seed());
  for (const TemporaryFile kind : {TemporaryFile::UnnamedWhereOffered, TemporaryFile::Named}) {
    SCOPED_TRACE(kind == TemporaryFile::Named ? "named temporary file" : "unnamed temporary file");
    TempDir dir(testing::MemoryBackedBase());
    const std::string path = dir.File("beacon.info");
    WriteBytes(path, VersionA);
    for (int round = 0; round < 20; ++round) {
      const int signal = round % 2 == 0 ? SIGTERM : SIGINT;
      const pid_t writer = StartWriter(path, kind, RemoveAndEnd);
      ASSERT_GT(writer, 0);
      // A random delay of up to 20 ms lands the signal at a different point of a replace in each
      // round.
      std::this_thread::sleep_for(std::chrono::microseconds(random() % 20000));
      ::kill(writer, signal);
      int status = 0;
      ::waitpid(writer, &status, 0);
      // WIFEXITED holds only if the handler ran; a default termination by the signal would leave
      // the child signalled instead.
      ASSERT_TRUE(WIFEXITED(status)) << "round " << round;
      EXPECT_EQ(WEXITSTATUS(status), 128 + signal) << "round " << round;
      // A single entry shows that the handler removed any temporary file in progress.
      EXPECT_EQ(EntriesIn(dir.Path()), 1u) << "round " << round << ListOf(dir.Path());
      const std::string seen = ReadBytes(path);
      ASSERT_TRUE(seen == VersionA || seen == VersionB)
          << "round " << round << ": " << seen.size() << " bytes";
    }
  }
}

}  // namespace
}  // namespace teska
