// SPDX-License-Identifier: GPL-3.0-or-later
// Lines far longer than any frame: passed over, named, and never held in memory, under a
// real limit of the process's memory.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "archive_program.h"
#include "support/archive_fixture.h"

// A failed allocation under the memory limit is the import's failure to report, as it is
// without the sanitizer, not the end of the process.
extern "C" const char* __asan_default_options() {
  return "allocator_may_return_null=1";
}

namespace teska::testing {
namespace {

// A log of five frames around two lines of some megabytes each, one with a keyword at its
// start and one with a keyword at its end (lines 8 and 9).
void WriteLogOfHugeLines(const std::string& path, std::size_t lineBytes) {
  std::ofstream out(path, std::ios::binary);
  out << PassLog(1, 3);
  out << Stamp(10) << "DATA SYST " << std::string(lineBytes, '7') << "\r\n";
  out << std::string(lineBytes, 'x') << " MEMS\r\n";
  out << PassLog(4, 5, 100);
}

struct LimitedImport {
  bool Imported = false;
  std::uint64_t FramesRead = 0;
  std::uint64_t TooLong = 0;
  std::uint64_t FirstTooLong = 0;
  std::uint64_t SecondTooLong = 0;
};

// Two lines of 72 MiB under a limit of 64 MiB, plus twice the longest line an import takes,
// above what the process had: the frames around them are archived, the lines named.
TEST(ImportMemory, StaysWithinItsBoundBesideLinesOfManyMegabytes) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  WriteLogOfHugeLines(dir.File("huge.txt"), std::size_t{72} << 20);
  const auto outcome = RunInChild<LimitedImport>(
      [&] {
        LimitedImport result;
        const rlim_t bytes = CurrentAddressSpace() + (rlim_t{64} << 20) + 2 * LongestFrameLine;
        const rlimit limit{bytes, bytes};
        if (::setrlimit(RLIMIT_AS, &limit) != 0) return result;
        try {
          const auto store = OpenStore(archive);
          ImportOptions options;
          options.Station = "alpha";
          const ImportOutcome imported = ImportLog(*store, dir.File("huge.txt"), options);
          if (!imported.Result) return result;
          result.Imported = true;
          result.FramesRead = imported.Result->FramesRead;
          result.TooLong = imported.Result->TooLong.Count;
          const std::vector<std::uint64_t>& first = imported.Result->TooLong.First;
          result.FirstTooLong = first.size() > 0 ? first[0] : 0;
          result.SecondTooLong = first.size() > 1 ? first[1] : 0;
        } catch (const ArchiveFailure&) {
        }
        return result;
      },
      300);
  ASSERT_TRUE(outcome) << "the import ended the process";
  EXPECT_TRUE(outcome->Imported);
  EXPECT_EQ(outcome->FramesRead, 10u);
  EXPECT_EQ(outcome->TooLong, 2u);
  EXPECT_EQ(outcome->FirstTooLong, 8u);
  EXPECT_EQ(outcome->SecondTooLong, 9u);
  EXPECT_EQ(Scalar(archive, "SELECT COUNT(*) FROM frames"), 10);
  EXPECT_EQ(Scalar(archive, "SELECT MAX(length(text)) FROM copies") < 200, true);
}

// The summary counts the lines passed over and names them by number, in words and in JSON.
TEST(ImportMemory, TheSummaryNamesTheLinesTooLongToArchive) {
  TempDir dir;
  const std::string archive = NewArchive(dir);
  WriteLogOfHugeLines(dir.File("long.txt"), LongestFrameLine + 1);
  const ProgramRun run = RunArchive({"add", archive, dir.File("long.txt"), "--station", "alpha"});
  EXPECT_EQ(run.ExitCode, 0) << run.Err;
  EXPECT_EQ(WithoutBootsOpened(run.Out),
            dir.File("long.txt") +
                ": 10 frames read, 10 new, 10 new receptions; 2 frame lines longer than 64 KiB left out "
                "(lines 8, 9)\n");
  // A line exactly as long as the bound is a frame line like any other; one byte more is not.
  const std::string atTheBound = "SYST 9000 " + std::string(LongestFrameLine - 10, '1');
  WriteBytes(dir.File("bound.txt"), atTheBound + "\r\n" + atTheBound + "2\r\n");
  const ProgramRun json = RunArchive({"add", archive, dir.File("bound.txt"), "--station", "beta", "--json"});
  const nlohmann::json object = nlohmann::json::parse(json.Out);
  EXPECT_EQ(object["frames_read"], 1);
  EXPECT_EQ(object["too_long_lines"], 1);
  EXPECT_EQ(object["too_long_line_numbers"], nlohmann::json::array({2}));
}

}  // namespace
}  // namespace teska::testing
