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

void AppendSyst(LoadState& state, double time) {
  std::array<double, ValueCount> values = ExampleSystValues();
  values[0] = time;
  AppendRecord(state.SystRecords, values, ExampleSystLine);
}

void AppendMems(LoadState& state, double time) {
  AppendRecord(state.MemsRecords, LeadingValues({time, 0.5, -0.25}), "MEMS");
}

// A load of 3 SYST and 2 MEMS frames.
void FirstLoad(LoadState& state) {
  for (int i = 0; i < 3; ++i) AppendSyst(state, 725 + i);
  for (int i = 0; i < 2; ++i) AppendMems(state, 3600 + i);
}

struct CacheCase {
  const char* Name;
  // What happens to the load between the first use of the cache and the second.
  std::function<void(LoadState&)> Change;
  const char* DecimalSeparator;
};

class ExportCacheTest : public ::testing::TestWithParam<CacheCase> {};

// Whatever happened to the tables, the cached texts are the texts made afresh.
TEST_P(ExportCacheTest, GivesTheSameBytesAsMakingTheExportAfresh) {
  LoadState state;
  FirstLoad(state);
  ExportCache cache;
  ASSERT_EQ(cache.SystText(state, "."), SystCsvText(state, "."));
  ASSERT_EQ(cache.MemsText(state, "."), MemsCsvText(state, "."));

  GetParam().Change(state);
  const std::string separator = GetParam().DecimalSeparator;
  EXPECT_EQ(cache.SystText(state, separator), SystCsvText(state, separator));
  EXPECT_EQ(cache.MemsText(state, separator), MemsCsvText(state, separator));
}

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
                                                       ++s.LoadSerial;
                                                       AppendSyst(s, 1);
                                                     },
                                                     "."},
                                           CacheCase{"ANewLoadWithAsManyOtherRows",
                                                     [](LoadState& s) {
                                                       s.SystRecords.Clear();
                                                       s.MemsRecords.Clear();
                                                       ++s.LoadSerial;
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
  const std::string before = cache.SystText(state, ".");
  const_cast<TelemetryRecord&>(state.SystRecords(1)).Value[0] = 1e6;  // behind the cache's back
  EXPECT_EQ(cache.SystText(state, "."), before);
  ++state.LoadSerial;
  EXPECT_NE(cache.SystText(state, "."), before);
}

TEST(ExportCache, WritesTheCachedTextToTheExportNamedAfterTheLog) {
  testing::TempDir dir;
  LoadState state;
  FirstLoad(state);
  state.LogPath = dir.File("beacon.txt");
  ExportCache cache;
  ASSERT_FALSE(WriteSystCsv(state, cache, ".").has_value());
  EXPECT_EQ(state.CsvPath, dir.File("beacon_syst.csv"));
  AppendSyst(state, 900);
  ASSERT_FALSE(WriteSystCsv(state, cache, ".").has_value());
  EXPECT_EQ(testing::ReadBytes(dir.File("beacon_syst.csv")), SystCsvText(state, "."));
  ASSERT_FALSE(WriteMemsCsv(state, cache, ".").has_value());
  EXPECT_EQ(testing::ReadBytes(dir.File("beacon_mems.csv")), MemsCsvText(state, "."));
}

}  // namespace
}  // namespace teska
