// SPDX-License-Identifier: GPL-3.0-or-later
// The PostgreSQL client is loaded only by a run that names an archive on a server: the
// server store is a module, found beside the installed program (or in the build) alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "support/program_run.h"
#include "support/test_support.h"

namespace teska::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* ModuleFile = "teska-archive-postgres.so";
// Where the package puts it, under its prefix: lib/<triplet>/teska-decoder.
constexpr const char* ModuleFolder = TESKA_MODULE_INSTALL_DIR;

// A server archive's name that leads nowhere: a socket folder with no server in it, so that
// its store is loaded and then fails to reach the server, without any network.
std::string NoServerIn(const TempDir& dir) {
  fs::create_directory(dir.File("no-server"));
  return "postgresql:///mission?host=" + dir.File("no-server");
}

// A run with the dynamic linker's own report of the shared objects it loaded (at the start
// and later through dlopen) in report.<pid> files under folder.
struct TracedRun {
  ProgramRun Run;
  std::string Loaded;
};

TracedRun RunTraced(const std::string& program, const std::vector<std::string>& arguments,
                    const fs::path& folder, RunSetting setting = {}) {
  fs::create_directories(folder);
  setting.Environment.push_back("LD_DEBUG=libs");
  setting.Environment.push_back("LD_DEBUG_OUTPUT=" + (folder / "report").string());
  TracedRun traced{RunProgram(program, arguments, setting), {}};
  for (const fs::directory_entry& entry : fs::directory_iterator(folder))
    traced.Loaded += ReadBytes(entry.path().string());
  return traced;
}

struct QuietRun {
  std::string Name;
  std::string Program;
  std::vector<std::string> Arguments;  // "LOG" and "ARCHIVE" stand for files of the test
};

void PrintTo(const QuietRun& run, std::ostream* out) {
  *out << run.Name;
}

class RunWithoutServer : public ::testing::TestWithParam<QuietRun> {};

TEST_P(RunWithoutServer, NeverLoadsTheClientsItDoesNotCall) {
  TempDir dir;
  WriteBytes(dir.File("a.txt"), ReceiverLog(3, 2));
  std::vector<std::string> arguments = GetParam().Arguments;
  for (std::string& argument : arguments) {
    if (argument == "LOG") argument = dir.File("a.txt");
    if (argument == "ARCHIVE") argument = dir.File("mission.teska");
  }
  const TracedRun traced = RunTraced(GetParam().Program, arguments, dir.Path() / "trace");
  ASSERT_EQ(traced.Run.ExitCode, 0) << traced.Run.Err;
  // The report is there and names what was loaded: the C++ library every run needs.
  ASSERT_NE(traced.Loaded.find("libstdc++.so"), std::string::npos) << traced.Loaded;
  EXPECT_EQ(traced.Loaded.find("libpq.so"), std::string::npos) << traced.Loaded;
  EXPECT_EQ(traced.Loaded.find(ModuleFile), std::string::npos) << traced.Loaded;
  // Only teska-archive's forwarding sends over HTTP: decoding never loads the client.
  if (GetParam().Program == std::string(TESKA_DECODE_PROGRAM)) {
    EXPECT_EQ(traced.Loaded.find("libcurl.so"), std::string::npos) << traced.Loaded;
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, RunWithoutServer,
                         ::testing::Values(QuietRun{"DecodeVersion", TESKA_DECODE_PROGRAM, {"--version"}},
                                           QuietRun{"DecodeALog", TESKA_DECODE_PROGRAM, {"LOG"}},
                                           QuietRun{"DecodeIntoAFileArchive",
                                                    TESKA_DECODE_PROGRAM,
                                                    {"--archive", "ARCHIVE", "--station", "vorlan-2", "LOG"}},
                                           QuietRun{"ArchiveAddToAFile",
                                                    TESKA_ARCHIVE_PROGRAM,
                                                    {"add", "ARCHIVE", "LOG", "--station", "v"}},
                                           QuietRun{"ArchiveVersion", TESKA_ARCHIVE_PROGRAM, {"--version"}}),
                         [](const auto& row) { return row.param.Name; });

TEST(ServerStore, IsLoadedForAServerArchiveAndTellsItsFailureAsAnArchiveFailure) {
  TempDir dir;
  WriteBytes(dir.File("a.txt"), ReceiverLog(1, 1));
  const std::string archive = NoServerIn(dir);
  const TracedRun decode =
      RunTraced(TESKA_DECODE_PROGRAM, {"--archive", archive, "--station", "v", dir.File("a.txt")},
                dir.Path() / "decode");
  EXPECT_EQ(decode.Run.ExitCode, 1);
  EXPECT_NE(decode.Run.Err.find(archive + ": cannot reach the archive's server"), std::string::npos)
      << decode.Run.Err;
  EXPECT_NE(decode.Loaded.find("libpq.so"), std::string::npos) << decode.Loaded;
  EXPECT_NE(decode.Loaded.find(ModuleFile), std::string::npos) << decode.Loaded;

  const TracedRun list = RunTraced(TESKA_ARCHIVE_PROGRAM, {"logs", archive}, dir.Path() / "archive");
  EXPECT_EQ(list.Run.ExitCode, 1);
  EXPECT_NE(list.Run.Err.find(archive + ": cannot reach the archive's server"), std::string::npos)
      << list.Run.Err;
  EXPECT_NE(list.Loaded.find("libpq.so"), std::string::npos) << list.Loaded;
}

// teska-archive copied out of the build into bin/ of a folder laid out as the package
// installs it: the module is looked for in its folder under lib/ beside bin/, and nowhere else.
struct Layout {
  std::string Name;
  std::string Module;          // what lies in the layout's module folder: "built", "garbage", ""
  bool ModuleInWorkingFolder;  // the built module in the folder it runs in, and in its module folder
  std::string Expected;        // in its standard error after the archive's name (MODULE: where it looked)
};

void PrintTo(const Layout& layout, std::ostream* out) {
  *out << layout.Name;
}

class InstalledLayout : public ::testing::TestWithParam<Layout> {};

TEST_P(InstalledLayout, FindsTheModuleBesideTheProgramOnly) {
  TempDir dir;
  const fs::path built = TESKA_BUILT_MODULE;
  ASSERT_TRUE(fs::exists(built)) << built;
  const fs::path root = dir.Path() / "usr";
  fs::create_directories(root / "bin");
  fs::create_directories(root / ModuleFolder);
  const fs::path program = root / "bin" / "teska-archive";
  fs::copy_file(TESKA_ARCHIVE_PROGRAM, program);
  const fs::path module = root / ModuleFolder / ModuleFile;
  if (GetParam().Module == "built") fs::copy_file(built, module);
  if (GetParam().Module == "garbage") WriteBytes(module.string(), "not a shared object\n");
  RunSetting setting;
  if (GetParam().ModuleInWorkingFolder) {
    const fs::path here = dir.Path() / "here";
    fs::create_directories(here / ModuleFolder);
    fs::copy_file(built, here / ModuleFile);
    fs::copy_file(built, here / ModuleFolder / ModuleFile);
    setting.WorkingFolder = here.string();
  }
  const std::string archive = NoServerIn(dir);
  const ProgramRun run = RunProgram(program.string(), {"logs", archive}, setting);
  EXPECT_EQ(run.ExitCode, 1);
  std::string expected = GetParam().Expected;
  for (std::size_t at = expected.find("MODULE"); at != std::string::npos; at = expected.find("MODULE", at))
    expected.replace(at, 6, module.string());
  EXPECT_NE(run.Err.find(archive + ": " + expected), std::string::npos) << run.Err;
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, InstalledLayout,
    ::testing::Values(Layout{"ModuleInstalled", "built", false, "cannot reach the archive's server"},
                      Layout{"ModuleMissing", "", false,
                             "cannot open the archive (the PostgreSQL store MODULE cannot be loaded: MODULE: "
                             "cannot open shared object file"},
                      Layout{"ModuleMissingButInTheWorkingFolder", "", true,
                             "cannot open the archive (the PostgreSQL store MODULE cannot be loaded: MODULE: "
                             "cannot open shared object file"},
                      Layout{
                          "ModuleBroken", "garbage", false,
                          "cannot open the archive (the PostgreSQL store MODULE cannot be loaded: MODULE: "}),
    [](const auto& row) { return row.param.Name; });

}  // namespace
}  // namespace teska::testing
