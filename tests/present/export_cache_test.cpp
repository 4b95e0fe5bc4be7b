// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "present/output_files.h"
#include "present_fixture.h"

namespace teska {
namespace {

using testing::AppendRecord;
using testing::ExampleSystLine;
using testing::ExampleSystValues;
using testing::LeadingValues;

using testing::Plain;

// A SYST record made of the example SYST values with the first value replaced by time, appended
// through AppendRecord with ExampleSystLine.
void AppendSyst(LoadState& state, double time) {
  std::array<double, ValueCount> values = ExampleSystValues();
  values[0] = time;
  AppendRecord(state.SystRecords, values, ExampleSystLine);
}

// A MEMS record whose leading values are time, 0.5 and -0.25, appended with the text "MEMS".
void AppendMems(LoadState& state, double time) {
  AppendRecord(state.MemsRecords, LeadingValues({time, 0.5, -0.25}), "MEMS");
}

// A load of 3 SYST and 2 MEMS frames.
void FirstLoad(LoadState& state) {
  // SYST times 725 to 727 and MEMS times 3600 and 3601, which differ from every time the changes
  // below append.
  for (int i = 0; i < 3; ++i) AppendSyst(state, 725 + i);
  for (int i = 0; i < 2; ++i) AppendMems(state, 3600 + i);
}

// One way the load can change between two uses of the same cache. Change runs on the load after
// the first texts are cached, and DecimalSeparator sets the style of the second use.
struct CacheCase {
  const char* Name;
  // What happens to the load between the first use of the cache and the second.
  std::function<void(LoadState&)> Change;
  const char* DecimalSeparator;  // of the second use
};

class ExportCacheTest : public ::testing::TestWithParam<CacheCase> {};

// Whatever happened to the tables, the cached texts are the texts made afresh.
TEST_P(ExportCacheTest, GivesTheSameBytesAsMakingTheExportAfresh) {
  // The first use fills the cache with Plain texts for both tables. The second use after the
  // change must match texts made afresh with the new style, so the cache may never hand back text
  // of an older load or of another separator.
  LoadState state;
  FirstLoad(state);
  ExportCache cache;
  ASSERT_EQ(cache.SystText(state, Plain), SystCsvText(state, Plain));
  ASSERT_EQ(cache.MemsText(state, Plain), MemsCsvText(state, Plain));

  GetParam().Change(state);
  const NumberStyle style{GetParam().DecimalSeparator};
  EXPECT_EQ(cache.SystText(state, style), SystCsvText(state, style));
  EXPECT_EQ(cache.MemsText(state, style), MemsCsvText(state, style));
}

// The cases cover no change, rows added within the same load, a new load with fewer rows, a new
// load with the same row counts, a new empty load, and a change of decimal separator.
INSTANTIATE_TEST_SUITE_P(Changes, ExportCacheTest,
                         ::testing::Values(CacheCase{"Nothing", [](LoadState&) {}, "."},
                                           CacheCase{"RowsAddedToTheSameLoad",
                                                     [](LoadState& s) {
                                                       AppendSyst(s, 900);
                                                       AppendSyst(s, 901);
                                                       AppendMems(s, 4000);
                                                     },
                                                     "."},
                                           CacheCase{"ANewLoadWithFewerRows",
                                                     [](LoadState& s) {
                                                       s.SystRecords.Clear();
                                                       s.MemsRecords.Clear();
                                                       // A new load is marked by clearing both tables and
                                                       // raising LoadSerial together.
                                                       ++s.LoadSerial;
                                                       AppendSyst(s, 1);
                                                     },
                                                     "."},
                                           CacheCase{"ANewLoadWithAsManyOtherRows",
                                                     [](LoadState& s) {
                                                       s.SystRecords.Clear();
                                                       s.MemsRecords.Clear();
                                                       ++s.LoadSerial;
                                                       // The same counts as FirstLoad (3 SYST, 2 MEMS) with
                                                       // other times, so only LoadSerial and the values
                                                       // tell this load from the first.
                                                       for (int i = 0; i < 3; ++i) AppendSyst(s, 10 + i);
                                                       for (int i = 0; i < 2; ++i) AppendMems(s, 20 + i);
                                                     },
                                                     "."},
                                           CacheCase{"ANewEmptyLoad",
                                                     [](LoadState& s) {
                                                       s.SystRecords.Clear();
                                                       s.MemsRecords.Clear();
                                                       ++s.LoadSerial;
                                                     },
                                                     "."},
                                           CacheCase{"AnotherDecimalSeparator",
                                                     [](LoadState& s) { AppendSyst(s, 900.5); }, ","}),
                         [](const auto& row) { return std::string(row.param.Name); });

// The point of the cache: while the load stays the same, its rows are not formatted again.
TEST(ExportCache, ReusesTheTextWhileTheLoadNeitherGrowsNorChanges) {
  LoadState state;
  FirstLoad(state);
  ExportCache cache;
  const std::string before = cache.SystText(state, Plain);
  // Row 1 is changed in place, with neither the row count nor LoadSerial moved. The unchanged text
  // that follows shows the cached rows were not formatted again.
  const_cast<TelemetryRecord&>(state.SystRecords(1)).Value[0] = 1e6;  // behind the cache's back
  EXPECT_EQ(cache.SystText(state, Plain), before);
  // Raising the serial alone makes the cache build the text anew, so the 1e6 written above now
  // shows.
  ++state.LoadSerial;
  EXPECT_NE(cache.SystText(state, Plain), before);
}

TEST(ExportCache, WritesTheCachedTextToTheExportNamedAfterTheLog) {
  testing::TempDir dir;
  LoadState state;
  FirstLoad(state);
  state.LogPath = dir.File("beacon.txt");
  ExportCache cache;
  ASSERT_FALSE(WriteSystCsv(state, cache, Plain).has_value());
  EXPECT_EQ(state.CsvPath, dir.File("beacon_syst.csv"));
  AppendSyst(state, 900);
  ASSERT_FALSE(WriteSystCsv(state, cache, Plain).has_value());
  EXPECT_EQ(testing::ReadBytes(dir.File("beacon_syst.csv")), SystCsvText(state, Plain));
  ASSERT_FALSE(WriteMemsCsv(state, cache, Plain).has_value());
  EXPECT_EQ(testing::ReadBytes(dir.File("beacon_mems.csv")), MemsCsvText(state, Plain));
}

}  // namespace
}  // namespace teska
