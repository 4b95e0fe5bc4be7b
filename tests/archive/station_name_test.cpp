// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/station_name.h"

#include <gtest/gtest.h>

#include <string>

namespace teska::archive {
namespace {

// Fine is what StationNameProblem must return for a name it takes; Blank and Control are the exact
// messages the refused cases expect, so any change to the wording in StationNameProblem has to be
// made here as well.
constexpr const char* Fine = "";
constexpr const char* Blank = "the station name cannot be empty or blank";
constexpr const char* Control = "the station name cannot hold a control character";

// Station is a std::string rather than a C string so that the Nul case keeps all seven of its
// bytes. A C string would end at the embedded NUL.
struct NameCase {
  const char* Name;
  std::string Station;
  const char* Problem;
};

// gtest prints only the case's Name when a case fails, not the raw bytes of Station, which may
// hold control characters.
void PrintTo(const NameCase& row, std::ostream* out) {
  *out << row.Name;
}

class StationName : public ::testing::TestWithParam<NameCase> {};

TEST_P(StationName, IsRefusedWhenEmptyBlankOrHoldingAControlCharacter) {
  EXPECT_EQ(StationNameProblem(GetParam().Station), GetParam().Problem);
}

// The CsiOfC1 name is split into two literals so that the "31" after the hex escape is read as
// plain characters, not as more hex digits of that escape.
INSTANTIATE_TEST_SUITE_P(
    Names, StationName,
    ::testing::Values(
        NameCase{"HostName", "vorlan-2.example.org", Fine},
        NameCase{"WithSpaces", "Vorlan ground station 2", Fine},
        NameCase{"BeyondAscii", "\xC3\x98rsted \xE5\x8C\x97\xE4\xBA\xAC", Fine},
        NameCase{"NotUtf8", "vorl\xE5n", Fine}, NameCase{"Empty", "", Blank},
        NameCase{"Spaces", "   ", Blank}, NameCase{"WideSpaces", "\xC2\xA0\xE3\x80\x80\xE2\x80\xAF", Blank},
        NameCase{"Tab", "vorlan\t2", Control}, NameCase{"OnlyATab", "\t", Control},
        NameCase{"LineEnd", "vorlan\r\n", Control}, NameCase{"Nul", std::string("vor\0lan", 7), Control},
        NameCase{"TerminalEscape", "\x1B[31mvorlan", Control}, NameCase{"Delete", "vorlan\x7F", Control},
        NameCase{"NextLineOfC1", "vorlan\xC2\x85", Control},
        NameCase{"CsiOfC1",
                 "\xC2\x9B"
                 "31mvorlan",
                 Control}),
    [](const auto& row) { return std::string(row.param.Name); });

}  // namespace
}  // namespace teska::archive
