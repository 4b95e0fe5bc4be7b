// SPDX-License-Identifier: GPL-3.0-or-later
// The sample log is the first file a newcomer opens: it must decode fully and
// look like a healthy satellite.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/ingest.h"
#include "support/test_support.h"

namespace teska {
namespace {

class SampleLog : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(std::string(TESKA_SOURCE_DIR) + "/examples/sample_pass.txt",
                               dir_.File("pass.txt"));
    ASSERT_TRUE(LoadLogFile(state_, dir_.File("pass.txt")).Loaded());
  }
  testing::TempDir dir_;
  LoadState state_;
};

TEST_F(SampleLog, HoldsOneSystFrameAMinuteAndTwoMemsFramesBetween) {
  EXPECT_EQ(state_.SystCount(), 15);
  EXPECT_EQ(state_.MemsCount(), 30);
  for (int n = 2; n <= state_.SystCount(); ++n) {
    EXPECT_EQ(state_.SystRecords(n).Value[0] - state_.SystRecords(n - 1).Value[0], 60);
  }
}

TEST_F(SampleLog, ReadsAsAHealthySatellite) {
  for (int n = 1; n <= state_.SystCount(); ++n) {
    const auto& v = state_.SystRecords(n).Value;
    for (int sensor = 5; sensor <= 15; sensor += 2) {
      EXPECT_GT(v[sensor], 15.0);
      EXPECT_LT(v[sensor], 35.0);
    }
    EXPECT_GT(v[18], 7.0);  // battery voltage
    EXPECT_LT(v[18], 8.5);
    EXPECT_NEAR(v[19], 3.3, 0.05);  // bus voltage
    EXPECT_GT(v[20], 100.0);        // battery current, mA
    EXPECT_LT(v[20], 250.0);
  }
  for (int n = 1; n <= state_.MemsCount(); ++n) {
    const auto& v = state_.MemsRecords(n).Value;
    EXPECT_NEAR(v[16], 2.5, 0.01);  // reference voltage
    for (int i = 4; i <= 6; ++i) EXPECT_NEAR(v[i], 24.5, 2.0);
  }
}

}  // namespace
}  // namespace teska
