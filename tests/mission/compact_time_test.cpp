// SPDX-License-Identifier: GPL-3.0-or-later
// Mission time in the logs table's one short form.
#include "mission/compact_time.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <ostream>

namespace teska::mission {
namespace {

struct Case {
  const char* Name;
  double Seconds;
  const char* Text;
};

// Each case pairs seconds with the exact text expected: 59.5 rounds to 60 and so to 00:01:00,
// 86399.6 rounds into a whole day, a negative time carries its sign on the day count, -0.4 rounds
// to an unsigned zero, and 1e17 falls back to plain seconds.
const Case Cases[] = {
    {"zero", 0.0, "0 d 00:00:00"},
    {"minutes within the first hour", 17 * 60 + 12, "0 d 00:17:12"},
    {"a whole day", 86400, "1 d 00:00:00"},
    {"a day and a second", 86401, "1 d 00:00:01"},
    {"many days", 412 * 86400 + 23 * 3600 + 59 * 60 + 59, "412 d 23:59:59"},
    {"half a second rounds away from zero", 59.5, "0 d 00:01:00"},
    {"just under a day rounds up into it", 86399.6, "1 d 00:00:00"},
    {"before zero", -(2 * 86400 + 3 * 3600 + 4 * 60 + 5), "-2 d 03:04:05"},
    {"less than half a second before zero is zero", -0.4, "0 d 00:00:00"},
    {"far beyond any mission", 1e17, "1e+17 s"},
};

// Named in test output by its case, not its bytes.
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.Name;
}

class CompactElapsedTest : public ::testing::TestWithParam<Case> {};

TEST_P(CompactElapsedTest, WritesOneShapeForEveryLength) {
  EXPECT_EQ(CompactElapsed(GetParam().Seconds), GetParam().Text);
}

// Each case is named after its Name with every non-alphanumeric character made an underscore, so
// "a whole day" becomes a_whole_day.
INSTANTIATE_TEST_SUITE_P(Times, CompactElapsedTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                           std::string name;
                           // The char goes through unsigned char because std::isalnum is undefined
                           // for negative values.
                           for (const char c : std::string(param.param.Name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// Neither NaN nor infinity has a day count, so both must give an empty string.
TEST(CompactElapsed, NothingForATimeThatIsNotFinite) {
  EXPECT_EQ(CompactElapsed(std::numeric_limits<double>::quiet_NaN()), "");
  EXPECT_EQ(CompactElapsed(std::numeric_limits<double>::infinity()), "");
}

}  // namespace
}  // namespace teska::mission
