// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/records.h"

#include <gtest/gtest.h>

namespace teska {
namespace {

// One row of the DerivePath table: name labels the case, path and suffix are the inputs, and
// expected is the whole path that must come back.
struct DeriveCase {
  const char* name;
  const char* path;
  const char* suffix;
  const char* expected;
};
// A row prints as the case it names, in test listings and failure messages.
void PrintTo(const DeriveCase& row, std::ostream* out) {
  *out << row.name;
}

// Holds no state; each DeriveCase row below becomes its own test instance.
class DerivePathTest : public ::testing::TestWithParam<DeriveCase> {};

// Only the file name is cut, at its first dot. "/logs/beacon.2009.txt" with "_syst.csv" keeps
// "/logs/beacon" and appends the suffix to give "/logs/beacon_syst.csv". Dots in folder names are
// left alone, a name without a dot keeps the whole path, and an empty path yields the suffix
// alone.
TEST_P(DerivePathTest, CutsTheFileNameAtItsFirstDot) {
  const DeriveCase& c = GetParam();
  EXPECT_EQ(DerivePath(c.path, c.suffix), c.expected);
}

// The last argument names each generated test after the row's name field, so those names must stay
// unique and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, DerivePathTest,
    ::testing::Values(DeriveCase{"PlainLog", "/logs/beacon.txt", ".info", "/logs/beacon.info"},
                      DeriveCase{"SeveralDotsInName", "/logs/beacon.2009.txt", "_syst.csv",
                                 "/logs/beacon_syst.csv"},
                      DeriveCase{"DotInFolderNeverCut", "/data/radio.logs/beacon.txt", ".info",
                                 "/data/radio.logs/beacon.info"},
                      DeriveCase{"DotInFolderAndSeveralInName", "/data/radio.logs/beacon.2009.txt", ".info",
                                 "/data/radio.logs/beacon.info"},
                      DeriveCase{"NameWithoutDotKeepsWholePath", "/data/radio.logs/beacon", "_mems.csv",
                                 "/data/radio.logs/beacon_mems.csv"},
                      DeriveCase{"HiddenUserDataFolder", "/home/op/.local/share/teska/temp.txt", "_syst.csv",
                                 "/home/op/.local/share/teska/temp_syst.csv"},
                      DeriveCase{"RelativeName", "beacon.txt", ".info", "beacon.info"},
                      DeriveCase{"EmptyPath", "", "_syst.csv", "_syst.csv"}),
    [](const auto& row) { return std::string(row.param.name); });

// Every entry of the fixed table is checked, so a new caption that is not space-padded to exactly
// 19 characters fails here, and the streamed name shows which one.
TEST(ChannelTable, EveryNameIsPaddedToNineteenCharacters) {
  for (const ChannelInfo& channel : FixedChannels()) EXPECT_EQ(channel.Name.size(), 19u) << channel.Name;
}

// Spot checks pin entries to their indexes. Index 21 repeats the "Time" caption of index 0, and an
// empty unit is allowed (index 5), so moving or inserting an entry breaks these lines.
TEST(ChannelTable, HoldsTheCaptionsAndUnitsOperatorsKnow) {
  const ChannelTable& channels = FixedChannels();
  EXPECT_EQ(channels[0].Name, "Time               ");
  EXPECT_EQ(channels[0].Unit, "s");
  EXPECT_EQ(channels[5].Name, "Temp Sensor 1      ");
  EXPECT_EQ(channels[5].Unit, "");
  EXPECT_EQ(channels[7].Unit, "C");
  EXPECT_EQ(channels[17].Name, "not used           ");
  EXPECT_EQ(channels[20].Unit, "mA");
  EXPECT_EQ(channels[21].Name, "Time               ");
  EXPECT_EQ(channels[22].Name, "Melexis Gyro X axis");
  EXPECT_EQ(channels[40].Name, "PNI Magnetometer Z ");
  EXPECT_EQ(channels[40].Unit, "uT");
}

// A default-built LoadState has no records and no paths, yet its Channels already hold the fixed
// table, checked here at index 22.
TEST(LoadState, StartsWithEmptyTablesAndPathsAndAFilledChannelTable) {
  LoadState state;
  EXPECT_EQ(state.SystCount(), 0);
  EXPECT_EQ(state.MemsCount(), 0);
  EXPECT_TRUE(state.LogPath.empty());
  EXPECT_TRUE(state.ReportPath.empty());
  EXPECT_TRUE(state.CsvPath.empty());
  EXPECT_EQ(state.Channels[22].Name, "Melexis Gyro X axis");
}

// Frame numbers start at 1: after one Append, table(1) is that record. 0, negatives, 2 and values
// as far out as 32767 and -32768 each return a default-valued record with empty RawText instead of
// failing.
TEST(RecordTable, ReadsAnyFrameNumberOutsideTheLoadAsANewRecord) {
  RecordTable table;
  TelemetryRecord* first = table.Append();
  ASSERT_NE(first, nullptr);
  first->Value[0] = 725;
  first->RawText = "SYST 725";
  for (const long long n : {0LL, -1LL, 2LL, 2000LL, 2001LL, 32767LL, -32768LL}) {
    EXPECT_EQ(table(n).Value, TelemetryRecord{}.Value) << n;
    EXPECT_TRUE(table(n).RawText.empty()) << n;
  }
  EXPECT_EQ(table(1).Value[0], 725);
}

// Append returns a slot until Count reaches RecordCapacity, then returns nullptr and counts each
// refused call in Dropped. Two calls past capacity give Dropped 2. Clear resets both counts to
// zero.
TEST(RecordTable, StoresAtMostTheCapacityAndTalliesTheRest) {
  RecordTable table;
  for (int i = 0; i < RecordCapacity; ++i) ASSERT_NE(table.Append(), nullptr);
  EXPECT_EQ(table.Append(), nullptr);
  EXPECT_EQ(table.Append(), nullptr);
  EXPECT_EQ(table.Count(), RecordCapacity);
  EXPECT_EQ(table.Dropped(), 2);
  table.Clear();
  EXPECT_EQ(table.Count(), 0);
  EXPECT_EQ(table.Dropped(), 0);
}

}  // namespace
}  // namespace teska
