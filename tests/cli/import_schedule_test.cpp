// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/import_schedule.h"

#include <gtest/gtest.h>

#include <string>

namespace teska::cli {
namespace {

using std::chrono::milliseconds;
using Clock = ImportSchedule::Clock;

// One row of the table: the last import came at 3000 ms and took 500 lines, so a row is due once
// 10 s have passed with at least 501 lines, or at 1,500 lines whatever the time. At 9,999 ms with
// 501 lines, neither threshold is reached.
struct DueCase {
  const char* Name;
  milliseconds SinceImport;  // since the last import, which took 500 lines
  std::uint64_t Lines;       // received by now
  bool Due;
};

// Prints a row as its name instead of its bytes in gtest's failure messages.
void PrintTo(const DueCase& row, std::ostream* out) {
  *out << row.Name;
}

class ImportDue : public ::testing::TestWithParam<DueCase> {};

TEST_P(ImportDue, EveryTenSecondsOrThousandLinesAndNeverForNothing) {
  const Clock::time_point start{};
  ImportSchedule schedule(start);
  // The import resets both counts: time now runs from 3000 ms and lines from 500.
  schedule.Imported(start + milliseconds(3000), 500);
  const Clock::time_point now = start + milliseconds(3000) + GetParam().SinceImport;
  EXPECT_EQ(schedule.Due(now, GetParam().Lines), GetParam().Due);
}

// The generator turns each Name into the test's suffix, so names must stay unique and valid
// identifiers.
INSTANTIATE_TEST_SUITE_P(Rows, ImportDue,
                         ::testing::Values(DueCase{"NothingNewAfterLong", milliseconds(3'600'000), 500,
                                                   false},
                                           DueCase{"ALineBeforeTheInterval", milliseconds(9'999), 501, false},
                                           DueCase{"ALineAtTheInterval", milliseconds(10'000), 501, true},
                                           DueCase{"ALineLongAfter", milliseconds(3'600'000), 501, true},
                                           DueCase{"OneLineShortOfAThousand", milliseconds(1), 1'499, false},
                                           DueCase{"AThousandLinesAtOnce", milliseconds(0), 1'500, true},
                                           DueCase{"MoreThanAThousand", milliseconds(5), 9'000, true}),
                         [](const auto& row) { return std::string(row.param.Name); });

// Before any import, the start counts as an import of 0 lines, giving 10,000 ms and 1,000 lines as
// the thresholds.
TEST(ImportSchedule, TheFirstImportCountsFromTheStart) {
  const Clock::time_point start{};
  const ImportSchedule schedule(start);
  EXPECT_FALSE(schedule.Waiting(0));
  EXPECT_FALSE(schedule.Due(start + milliseconds(9'999), 999));
  EXPECT_TRUE(schedule.Due(start + milliseconds(9'999), 1'000));
  EXPECT_TRUE(schedule.Due(start + milliseconds(10'000), 1));
  EXPECT_EQ(schedule.NextTime(), start + milliseconds(10'000));
  EXPECT_EQ(schedule.NextLines(), 1'000u);
}

// A run sleeps until a line arrives, then until the interval is over or the thousandth line.
TEST(ImportSchedule, WakesASleepingRunAtTheFirstLineAfterAnImportThenAtTheThousandth) {
  const Clock::time_point start{};
  ImportSchedule schedule(start);
  // With nothing received, one line wakes the run; once 3 lines are pending, only the thousandth
  // (0 + 1,000) does.
  EXPECT_EQ(schedule.WakeAtLines(0), 1u);
  EXPECT_EQ(schedule.WakeAtLines(3), 1'000u);
  schedule.Imported(start + milliseconds(10'000), 3);
  EXPECT_EQ(schedule.WakeAtLines(3), 4u);
  EXPECT_EQ(schedule.WakeAtLines(4), 1'003u);
}

}  // namespace
}  // namespace teska::cli
