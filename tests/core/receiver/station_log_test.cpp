// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/receiver/station_log.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <ostream>
#include <string>

#include "support/receiver_test_support.h"
#include "support/test_support.h"

namespace teska::receiver {
namespace {

namespace fs = std::filesystem;
using ::teska::testing::DropToNobody;
using ::teska::testing::NobodyCanEnter;
using ::teska::testing::NobodyCannotEnter;
using ::teska::testing::ReadBytes;
using ::teska::testing::RunInChild;
using ::teska::testing::TempDir;
using ::teska::testing::WriteBytes;
using testing::PassTime;

// One row: a name, an instant in milliseconds since the epoch and the text expected.
struct TimeCase {
  const char* Name;
  UtcMillis Time;
  std::string Text;
};

// gtest prints each row by its name only.
void PrintTo(const TimeCase& row, std::ostream* out) {
  *out << row.Name;
}

class ReceptionTimeText : public ::testing::TestWithParam<TimeCase> {};

TEST_P(ReceptionTimeText, IsUtcToTheMillisecondAsReceiversWriteIt) {
  EXPECT_EQ(FormatReceptionTime(GetParam().Time), GetParam().Text);
}

// Rows cover the epoch, the end of a day, a leap day, a far date and an instant before the epoch.
// The value -1 gives 1969-12-31 23:59:59.999, so negative times round down rather than toward
// zero.
INSTANTIATE_TEST_SUITE_P(
    Times, ReceptionTimeText,
    ::testing::Values(TimeCase{"Epoch", 0, "1970-01-01 00:00:00.000 UTC"},
                      TimeCase{"DuringAPass", PassTime, "2026-12-13 09:41:06.118 UTC"},
                      TimeCase{"LastMillisecondOfADay", 1'797'206'399'999, "2026-12-13 23:59:59.999 UTC"},
                      TimeCase{"LeapDay", 1'709'164'800'001, "2024-02-29 00:00:00.001 UTC"},
                      TimeCase{"LastOfTheYearsDownstream", 9'214'646'399'999, "2261-12-31 23:59:59.999 UTC"},
                      TimeCase{"BeforeTheEpoch", -1, "1969-12-31 23:59:59.999 UTC"}),
    [](const auto& row) { return std::string(row.param.Name); });

TEST(StationLog, WritesEachLineAfterItsTimeWithCrLfAndWithoutNulBytes) {
  TempDir dir;
  OpenedStationLog opened = OpenStationLog(dir.File("station.txt"));
  ASSERT_TRUE(opened.Opened());
  StationLog& log = *opened.Log;
  // Append returns an empty result on success.
  EXPECT_FALSE(log.Append("DATA SYST 52380 40 17", PassTime));
  // An empty line is still written as its stamp, a space and CR LF. PassTime + 882 shows .000
  // because PassTime ends in .118 and 118 + 882 = 1000.
  EXPECT_FALSE(log.Append("", PassTime + 882));
  // All three NULs are removed and the counter reaches 3.
  EXPECT_FALSE(log.Append(std::string("\0RSSI\0 -117.8\0", 14), PassTime + 1000));
  EXPECT_EQ(ReadBytes(dir.File("station.txt")),
            "2026-12-13 09:41:06.118 UTC DATA SYST 52380 40 17\r\n"
            "2026-12-13 09:41:07.000 UTC \r\n"
            "2026-12-13 09:41:07.118 UTC RSSI -117.8\r\n");
  EXPECT_EQ(log.NulBytesDropped(), 3u);
}

TEST(StationLog, AppendsToTheNamedLogAndNeverReplacesIt) {
  TempDir dir;
  const std::string path = dir.File("pass.txt");
  WriteBytes(path, "# earlier pass\r\n");
  {
    OpenedStationLog opened = OpenStationLog(path);
    ASSERT_TRUE(opened.Opened());
    // Leaving the scope closes the log before it is opened again.
    EXPECT_FALSE(opened.Log->Append("LOS", 0));
  }
  // Reopening keeps the earlier text and the LOS line and appends AOS after them.
  OpenedStationLog again = OpenStationLog(path);
  ASSERT_TRUE(again.Opened());
  EXPECT_FALSE(again.Log->Append("AOS", 1000));
  EXPECT_EQ(ReadBytes(path),
            "# earlier pass\r\n1970-01-01 00:00:00.000 UTC LOS\r\n1970-01-01 00:00:01.000 UTC AOS\r\n");
}

TEST(StationLog, NamedThroughALinkWritesTheFileItNames) {
  TempDir dir;
  WriteBytes(dir.File("real.txt"), "");
  fs::create_symlink(dir.File("real.txt"), dir.File("current.txt"));
  // A log path that is a symbolic link is followed, so the line lands in real.txt.
  OpenedStationLog opened = OpenStationLog(dir.File("current.txt"));
  ASSERT_TRUE(opened.Opened());
  EXPECT_FALSE(opened.Log->Append("x", 0));
  EXPECT_EQ(ReadBytes(dir.File("real.txt")), "1970-01-01 00:00:00.000 UTC x\r\n");
}

TEST(StationLog, RefusesAFifoASocketOrADeviceWithoutBlocking) {
  TempDir dir;
  ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
  ::teska::testing::MakeSocketAt(dir.File("socket"));
  // A FIFO, a socket and a character device are each refused as not a regular file. The FIFO has
  // no reader, so an open that waited for one would hang.
  for (const std::string& path : {dir.File("fifo"), dir.File("socket"), std::string("/dev/null")}) {
    const OpenedStationLog opened = OpenStationLog(path);
    EXPECT_FALSE(opened.Opened()) << path;
    ASSERT_TRUE(opened.Failure) << path;
    EXPECT_EQ(opened.Failure->Code, IoError::NotARegularFile) << path;
  }
}

TEST(StationLog, NamesAConnectionsLogAfterItsStartInUtc) {
  // Sequence 1 has no suffix, and a later sequence n adds "-n" before ".txt". Times are UTC with
  // dashes in place of colons.
  EXPECT_EQ(StationLogName(PassTime, 1), "2026-12-13_09-41-06Z.txt");
  EXPECT_EQ(StationLogName(PassTime, 2), "2026-12-13_09-41-06Z-2.txt");
  EXPECT_EQ(StationLogName(0, 1), "1970-01-01_00-00-00Z.txt");
}

TEST(StationLog, CreatesTheFolderAndANewLogForEachConnection) {
  TempDir dir;
  const std::string folder = dir.File("data/receiver");
  OpenedStationLog first = CreateStationLog(folder, PassTime);
  // PassTime + 500 is still in the same second (118 + 500 = 618 ms), so the second log takes
  // sequence 2 instead of the first name.
  OpenedStationLog second = CreateStationLog(folder, PassTime + 500);
  ASSERT_TRUE(first.Opened());
  ASSERT_TRUE(second.Opened());
  EXPECT_EQ(first.Log->Path(), folder + "/2026-12-13_09-41-06Z.txt");
  EXPECT_EQ(second.Log->Path(), folder + "/2026-12-13_09-41-06Z-2.txt");
  EXPECT_FALSE(first.Log->Append("one", PassTime));
  EXPECT_FALSE(second.Log->Append("two", PassTime));
  EXPECT_EQ(ReadBytes(first.Log->Path()), "2026-12-13 09:41:06.118 UTC one\r\n");
  EXPECT_EQ(ReadBytes(second.Log->Path()), "2026-12-13 09:41:06.118 UTC two\r\n");
}

// Someone who may write the folder plants links where the next log will be created,
// to make the receiver write into a file of their choosing.
TEST(StationLog, NeverFollowsALinkPlantedWhereItsLogIsCreated) {
  TempDir dir;
  const std::string victim = dir.File("victim");
  WriteBytes(victim, "precious\n");
  const std::string folder = dir.File("logs");
  fs::create_directories(folder);
  // Names 1 and 2 are taken by links, one to an existing file and one dangling.
  fs::create_symlink(victim, folder + "/" + StationLogName(PassTime, 1));
  fs::create_symlink(dir.File("not-there"), folder + "/" + StationLogName(PassTime, 2));
  OpenedStationLog opened = CreateStationLog(folder, PassTime);
  ASSERT_TRUE(opened.Opened());
  // Both planted names are passed over, so the log is created as sequence 3.
  EXPECT_EQ(opened.Log->Path(), folder + "/" + StationLogName(PassTime, 3));
  EXPECT_FALSE(opened.Log->Append("line", PassTime));
  EXPECT_EQ(ReadBytes(victim), "precious\n");
  // The dangling link was not followed to create its target.
  EXPECT_FALSE(fs::exists(dir.File("not-there")));
  EXPECT_FALSE(fs::is_symlink(opened.Log->Path()));
}

TEST(StationLog, AFolderThatCannotBeWrittenIsAFailureNamingTheLog) {
  TempDir dir;
  // Skipped where nobody cannot reach the temporary folder, since the child could not even get to
  // it.
  if (!NobodyCanEnter(dir.Path())) GTEST_SKIP() << NobodyCannotEnter(dir.Path());
  const std::string folder = dir.File("closed");
  fs::create_directories(folder);
  ::chmod(folder.c_str(), 0755);
  // With mode 0755, nobody may enter the folder but not create files in it. The child returns -1
  // if dropping to nobody failed and -2 if the failure is missing or names another path; neither
  // equals EACCES.
  const auto code = RunInChild<int>([&] {
    if (!DropToNobody()) return -1;
    const OpenedStationLog opened = CreateStationLog(folder, PassTime);
    return opened.Failure && opened.Failure->Path == folder + "/" + StationLogName(PassTime, 1)
               ? opened.Failure->Code.value()
               : -2;
  });
  EXPECT_EQ(code, EACCES);
}

// The file size limit binds root too: a write cut short there is a full disk's.
TEST(StationLog, AWriteCutShortLeavesItsPartAsALineOfItsOwn) {
  TempDir dir;
  const std::string path = dir.File("station.txt");
  OpenedStationLog opened = OpenStationLog(path);
  ASSERT_TRUE(opened.Opened());
  EXPECT_FALSE(opened.Log->Append("first", 0));
  const std::size_t before = fs::file_size(path);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Allows 40 more bytes. The 27-character stamp and its space take 28, leaving 12 for "DATA SYST
  // 52".
  small.rlim_cur = before + 40;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const auto cut = opened.Log->Append("DATA SYST 52380 40 17 60 0 17B7 0000 1A4B 0A09", 0);
  // With the file at its limit, this line writes nothing and fails as well.
  const auto none = opened.Log->Append("lost", 0);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  // The limit and handler were restored before these ASSERTs, which return early on failure.
  ASSERT_TRUE(cut);
  ASSERT_TRUE(none);
  EXPECT_EQ(cut->Path, path);
  EXPECT_EQ(cut->Code, std::errc::file_too_large);
  // Once writes succeed again, the partial line has been ended with CR LF. So "after" starts its
  // own line, and "lost" appears nowhere.
  EXPECT_FALSE(opened.Log->Append("after", 0));
  EXPECT_EQ(ReadBytes(path),
            "1970-01-01 00:00:00.000 UTC first\r\n"
            "1970-01-01 00:00:00.000 UTC DATA SYST 52\r\n"
            "1970-01-01 00:00:00.000 UTC after\r\n");
}

}  // namespace
}  // namespace teska::receiver
