// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/limit_notes.h"

#include <gtest/gtest.h>

#include <string>

namespace teska {
namespace {

using limits::ChannelLimits;
using limits::Range;
using limits::ValueState;

// Battery Voltage's limits in the example file: the critical high end left out.
const ChannelLimits Battery{Range{7.0, 8.3}, Range{6.6, 8.5, false, true}, {}};

// Checks that LimitNote turns a channel's state and limits into a one-line note. Each NoteCase row
// gives the state, the limits, the unit and the decimal separator, plus the exact note expected;
// one parameterized test runs every row. The rows show that the note names the limit crossed. A
// critical range whose high end is marked left out is worded "at or above". An empty unit drops
// the unit text. The in-limits, no-value and no-limit states give an empty note.
struct NoteCase {
  const char* Name;
  ValueState State;
  ChannelLimits Limits;
  const char* Unit;
  const char* Separator;
  const char* Note;
};
// Lets gtest print a failing row by its name alone instead of dumping the struct's bytes.
void PrintTo(const NoteCase& row, std::ostream* out) {
  *out << row.Name;
}

class LimitNoteTest : public ::testing::TestWithParam<NoteCase> {};

TEST_P(LimitNoteTest, SaysTheStateAndTheLimitCrossed) {
  const NoteCase& row = GetParam();
  // The separator reaches the number in the note: the comma row for WarningLow still reads 7, as a
  // whole number has no decimal part, while the WithoutUnit row writes 0,25.
  EXPECT_EQ(LimitNote(row.State, row.Limits, row.Unit, NumberStyle{row.Separator}), row.Note);
}

// Each run is named after its row's Name, so those names must be unique and made only of
// characters gtest accepts in test names.
INSTANTIATE_TEST_SUITE_P(
    Rows, LimitNoteTest,
    ::testing::Values(NoteCase{"CriticalHighEndLeftOut", ValueState::CriticalHigh, Battery, "V", ".",
                               "CRITICAL HIGH: at or above the critical limit 8.5 V"},
                      NoteCase{"CriticalLowEndHeld", ValueState::CriticalLow, Battery, "V", ".",
                               "CRITICAL LOW: below the critical limit 6.6 V"},
                      NoteCase{"WarningHigh", ValueState::WarningHigh, Battery, "V", ".",
                               "WARNING HIGH: above the warning limit 8.3 V"},
                      NoteCase{"WarningLowInTheRegionalSeparator", ValueState::WarningLow, Battery, "V", ",",
                               "WARNING LOW: below the warning limit 7 V"},
                      NoteCase{"WithoutUnit", ValueState::CriticalHigh,
                               ChannelLimits{std::nullopt, Range{std::nullopt, 0.25}, {}}, "", ",",
                               "CRITICAL HIGH: above the critical limit 0,25"},
                      NoteCase{"InLimits", ValueState::InLimits, Battery, "V", ".", ""},
                      NoteCase{"NoValue", ValueState::NoValue, Battery, "V", ".", ""},
                      NoteCase{"NoLimit", ValueState::NoLimit, ChannelLimits{}, "V", ".", ""}),
    [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace teska
