// SPDX-License-Identifier: GPL-3.0-or-later
// Readers that may not write the archive file's folder: another user (run through setpriv),
// a read-only bind mount of the folder, and media that cannot be written at all (a file
// system mounted read-only as a whole). Each reads what the archive holds, a whole import or
// none of it while an import runs elsewhere, or is told what keeps it from reading. Mounts
// are made in a mount namespace of the reading process's own, which ends with it.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>

#include "archive_program.h"
#include "support/archive_fixture.h"

namespace teska::testing {
namespace {

namespace fs = std::filesystem;

std::string Tool(const char* name) {
  for (const char* folder : {"/usr/bin", "/bin", "/usr/sbin", "/sbin"}) {
    const std::string path = std::string(folder) + "/" + name;
    if (::access(path.c_str(), X_OK) == 0) return path;
  }
  return {};
}

// Why a program cannot be run here as another user; empty when it can.
std::string WhyNoOtherUser(const TempDir& dir) {
  if (::geteuid() != 0) return "only root may run a program as another user (setpriv)";
  if (Tool("setpriv").empty()) return "setpriv (util-linux) is missing";
  if (!NobodyCanEnter(dir.Path())) return NobodyCannotEnter(dir.Path());
  return {};
}

// teska-archive run as the user nobody, who may read the archive but not write its folder.
ProgramRun ArchiveAsNobody(const std::vector<std::string>& arguments) {
  std::vector<std::string> all{"--reuid=65534", "--regid=65534", "--clear-groups", TESKA_ARCHIVE_PROGRAM};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return RunProgram(Tool("setpriv"), all);
}

// Runs teska-archive with arguments in a mount namespace of its own, where script (run by sh
// with the folders given as $1 and $2) has mounted something first.
ProgramRun ArchiveAfterMounting(const std::string& script, const std::string& first,
                                const std::string& second, const std::vector<std::string>& arguments) {
  std::vector<std::string> all{"--mount", "--propagation",
                               "private", Tool("sh"),
                               "-c",      script + " && shift 2 && exec \"$@\"",
                               "sh",      first,
                               second,    TESKA_ARCHIVE_PROGRAM};
  all.insert(all.end(), arguments.begin(), arguments.end());
  return RunProgram(Tool("unshare"), all);
}

// The folder source again at view, read-only there, while it stays writable where it is.
const std::string ReadOnlyBind = "mount --bind -o ro \"$1\" \"$2\"";
// A file system of its own at $1, holding copies of the files in the folder $2, then
// mounted read-only as a whole: media that nothing can write.
const std::string ReadOnlyMedia =
    "mount -t tmpfs -o size=64m teska-medium \"$1\" && cp -pR \"$2\"/. \"$1\"/ && mount -o remount,ro \"$1\"";

// Why script cannot mount here; empty when it can.
std::string WhyNoMount(const std::string& script, const std::string& first, const std::string& second) {
  if (Tool("unshare").empty() || Tool("sh").empty() || Tool("mount").empty())
    return "unshare, sh or mount is missing";
  const ProgramRun probe = RunProgram(Tool("unshare"), {"--mount", "--propagation", "private", Tool("sh"),
                                                        "-c", script, "sh", first, second});
  return probe.ExitCode == 0 ? std::string() : "cannot mount here: " + probe.Err;
}

// The receptions a check of the archive counts; -1 when it did not count them.
long long ReceptionsChecked(const ProgramRun& check) {
  const std::size_t end = check.Out.find(" receptions");
  if (check.ExitCode != 0 || end == std::string::npos) return -1;
  const std::size_t start = check.Out.rfind(' ', end - 1);
  return std::atoll(check.Out.c_str() + start + 1);
}

// An archive of one pass, closed, in a folder only its owner may write; the logs beside it.
struct ClosedArchive {
  ClosedArchive() {
    WriteBytes(dir.File("a.txt"), PassLog(1, 3));
    Import(*OpenStore(archive), dir.File("a.txt"));
    fs::permissions(dir.Path(), fs::perms(0755));
  }

  ProgramRun Check(const std::string& path) const { return RunArchive({"check", path}); }

  TempDir dir;
  std::string archive = dir.File("mission.teska");
};

TEST(AnotherUser, ReadsTheArchiveWithLogsCheckAndExport) {
  const ClosedArchive a;
  if (const std::string why = WhyNoOtherUser(a.dir); !why.empty()) GTEST_SKIP() << why;
  for (const std::vector<std::string>& reading : std::vector<std::vector<std::string>>{
           {"logs", a.archive}, {"check", a.archive}, {"export", a.archive, "--kind", "syst"}}) {
    const ProgramRun owners = RunArchive(reading);
    ASSERT_EQ(owners.ExitCode, 0) << owners.Err;
    const ProgramRun theirs = ArchiveAsNobody(reading);
    EXPECT_EQ(theirs.ExitCode, 0) << reading[0] << ": " << theirs.Err;
    EXPECT_EQ(theirs.Out, owners.Out) << reading[0];
  }
}

// The owner imports a long log while the other user checks the archive again and again:
// every check counts the receptions from before the import or those from after it.
TEST(AnotherUser, SeesAWholeImportOrNoneWhileTheOwnerImports) {
  const ClosedArchive a;
  if (const std::string why = WhyNoOtherUser(a.dir); !why.empty()) GTEST_SKIP() << why;
  const long long before = ReceptionsChecked(a.Check(a.archive));
  WriteBytes(a.dir.File("long.txt"), PassLog(100, 30099));
  const pid_t importer = StartImport(a.archive, a.dir.File("long.txt"));
  std::set<long long> seen;
  int whileImporting = 0;
  int status = 0;
  while (::waitpid(importer, &status, WNOHANG) == 0) {
    seen.insert(ReceptionsChecked(ArchiveAsNobody({"check", a.archive})));
    whileImporting += ::waitpid(importer, &status, WNOHANG) == 0 ? 1 : 0;
  }
  ASSERT_EQ(ExitCodeOf(status), 0);
  const long long after = ReceptionsChecked(ArchiveAsNobody({"check", a.archive}));
  EXPECT_EQ(after, before + 60000);
  EXPECT_GE(whileImporting, 1);
  seen.erase(before);
  seen.erase(after);
  EXPECT_TRUE(seen.empty()) << "a check counted " << *seen.begin() << " receptions";
}

// An older program removed the files beside the archive at its end: the other user is told
// so, and can read once its owner has read it.
TEST(AnotherUser, IsToldOfTheFilesReadingNeedsBesideTheArchive) {
  const ClosedArchive a;
  if (const std::string why = WhyNoOtherUser(a.dir); !why.empty()) GTEST_SKIP() << why;
  fs::remove(a.archive + "-wal");
  fs::remove(a.archive + "-shm");
  const ProgramRun refused = ArchiveAsNobody({"logs", a.archive});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_EQ(refused.Err.rfind("teska-archive: " + a.archive + ": " +
                                  make_error_code(ArchiveError::CannotRead).message() +
                                  " (reading it needs mission.teska-wal and mission.teska-shm beside it, "
                                  "which are not there, and its folder " +
                                  a.dir.Path().string() + " may not be written",
                              0),
            0u)
      << refused.Err;
  ASSERT_EQ(a.Check(a.archive).ExitCode, 0);
  EXPECT_EQ(ArchiveAsNobody({"logs", a.archive}).ExitCode, 0);
}

TEST(AnotherUser, IsToldThatAFolderTheyMayNotWriteCannotHoldANewArchive) {
  const ClosedArchive a;
  if (const std::string why = WhyNoOtherUser(a.dir); !why.empty()) GTEST_SKIP() << why;
  const std::string archive = a.dir.File("new.teska");
  const ProgramRun run = ArchiveAsNobody({"add", archive, a.dir.File("a.txt")});
  EXPECT_EQ(run.ExitCode, 1);
  EXPECT_EQ(run.Err, "teska-archive: " + archive + ": " + make_error_code(ArchiveError::ReadOnly).message() +
                         " (cannot create it: its folder " + a.dir.Path().string() +
                         " may not be written: " + std::strerror(EACCES) + ")\n");
  EXPECT_FALSE(fs::exists(archive));
}

TEST(ReadOnlyMount, ReadsTheArchiveWhileItsOwnerImportsThroughTheFolder) {
  const ClosedArchive a;
  const TempDir view;
  if (const std::string why = WhyNoMount(ReadOnlyBind, a.dir.Path(), view.Path()); !why.empty())
    GTEST_SKIP() << why;
  const std::string seenArchive = view.File("mission.teska");
  const long long before = ReceptionsChecked(a.Check(a.archive));
  const ProgramRun logs =
      ArchiveAfterMounting(ReadOnlyBind, a.dir.Path(), view.Path(), {"logs", seenArchive});
  EXPECT_EQ(logs.ExitCode, 0) << logs.Err;
  EXPECT_NE(logs.Out.find("1 alpha " + a.dir.File("a.txt") + ": 3 SYST, 3 MEMS frames"), std::string::npos)
      << logs.Out;

  WriteBytes(a.dir.File("long.txt"), PassLog(100, 30099));
  const pid_t importer = StartImport(a.archive, a.dir.File("long.txt"));
  std::set<long long> seen;
  int whileImporting = 0;
  int status = 0;
  const auto check = [&] {
    return ReceptionsChecked(
        ArchiveAfterMounting(ReadOnlyBind, a.dir.Path(), view.Path(), {"check", seenArchive}));
  };
  while (::waitpid(importer, &status, WNOHANG) == 0) {
    seen.insert(check());
    whileImporting += ::waitpid(importer, &status, WNOHANG) == 0 ? 1 : 0;
  }
  ASSERT_EQ(ExitCodeOf(status), 0);
  const long long after = check();
  EXPECT_EQ(after, before + 60000);
  EXPECT_GE(whileImporting, 1);
  seen.erase(before);
  seen.erase(after);
  EXPECT_TRUE(seen.empty()) << "a check counted " << *seen.begin() << " receptions";
}

struct MediumCase {
  const char* Name;
  std::vector<const char*> Files;  // of the archive, copied onto the medium
  long long Receptions;            // a check counts; -1: the check fails
  std::vector<std::string> Told;   // what its failure says, in parts
};

class ReadOnlyMedium : public ::testing::TestWithParam<MediumCase> {};

// The archive's files as a copy taken while a writer holds an import in the write-ahead log
// (not yet in the file), or, for the file alone, after every writer ended.
TEST_P(ReadOnlyMedium, ReadsWhatTheCopyHoldsOrSaysWhatIsMissing) {
  ClosedArchive a;
  const TempDir copy;
  const TempDir medium;
  if (const std::string why = WhyNoMount(ReadOnlyMedia, medium.Path(), copy.Path()); !why.empty())
    GTEST_SKIP() << why;
  const auto copyFiles = [&] {
    for (const char* suffix : GetParam().Files)
      fs::copy_file(a.archive + suffix, copy.File(std::string("mission.teska") + suffix));
  };
  if (GetParam().Files.size() == 1) {
    copyFiles();
  } else {
    WriteBytes(a.dir.File("b.txt"), PassLog(4, 6));
    const auto writer = OpenStore(a.archive, OpenMode::Write);
    Import(*writer, a.dir.File("b.txt"));
    ASSERT_GT(fs::file_size(a.archive + "-wal"), 0u);
    copyFiles();
  }
  const std::string archive = medium.File("mission.teska");
  const ProgramRun check =
      ArchiveAfterMounting(ReadOnlyMedia, medium.Path(), copy.Path(), {"check", archive});
  EXPECT_EQ(ReceptionsChecked(check), GetParam().Receptions) << check.Err;
  for (const std::string& part : GetParam().Told)
    EXPECT_NE(check.Err.find(part), std::string::npos) << check.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOnlyMedium,
    ::testing::Values(MediumCase{"TheFileAlone", {""}, 6, {}},
                      MediumCase{"WithItsLogAndItsIndex", {"", "-wal", "-shm"}, 12, {}},
                      MediumCase{
                          "WithItsLogWithoutItsIndex",
                          {"", "-wal"},
                          -1,
                          {"/mission.teska: cannot read the archive (reading it needs mission.teska-shm "
                           "beside it, which is not there, and its folder ",
                           " lies on media that cannot be written"}}),
    [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace teska::testing
