// SPDX-License-Identifier: GPL-3.0-or-later
#include "forward/sids_form.h"

#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <locale>

namespace teska::forward {
namespace {

using namespace std::chrono;

// Days from sys_days plus the time of day give nanoseconds since the Unix epoch in UTC.
std::int64_t UtcNanos(year_month_day day, nanoseconds sinceMidnight) {
  return (sys_days(day).time_since_epoch() + sinceMidnight).count();
}

struct FormCase {
  const char* Name;
  ForwardSettings Settings;
  OutgoingReception Reception;
  const char* Body;
};

// The field order is fixed. The frame goes as upper-case hex of its bytes, so "SYST" is 53595354
// and a blank is 20, not "+". Degrees are written unsigned with five decimals and a hemisphere
// letter, so -70.6693 gives 70.66930W. Timestamps cut to milliseconds.
std::vector<FormCase> FormCases() {
  return {
      {"north and east, a callsign with a slash, lower case and blanks in the frame",
       {"https://db.example.org/api/telemetry/", 99999, "OK1ABC/P", 50.08804, 14.42076, ""},
       {1, UtcNanos(2024y / March / 5, 7h + 8min + 9s + 123999999ns), "SYST,12,ab cd"},
       "noradID=99999&source=OK1ABC%2FP&timestamp=2024-03-05T07%3A08%3A09.123Z&frame="
       "535953542C31322C6162206364"
       "&locator=longLat&longitude=14.42076E&latitude=50.08804N&version=1.0.1"},
      {"south and west, milliseconds truncated at the turn of a year",
       {"https://db.example.org/api/telemetry/", 43017, "CE3 XYZ", -33.8688, -70.6693, ""},
       {2, UtcNanos(1999y / December / 31, 23h + 59min + 59s + 999999999ns), "MEMS 0"},
       "noradID=43017&source=CE3+XYZ&timestamp=1999-12-31T23%3A59%3A59.999Z&frame=4D454D532030"
       "&locator=longLat&longitude=70.66930W&latitude=33.86880S&version=1.0.1"},
      {"a whole second, small degrees and a byte above ASCII",
       {"https://db.example.org/api/telemetry/", 7, "DL0&SAT=1", 0.5, -0.25, ""},
       {3, UtcNanos(2021y / January / 1, 0ns), "SYST \xC3\xA9"},
       "noradID=7&source=DL0%26SAT%3D1&timestamp=2021-01-01T00%3A00%3A00.000Z&frame=5359535420C3A9"
       "&locator=longLat&longitude=0.25000W&latitude=0.50000N&version=1.0.1"},
      {"degrees at their limits",
       {"https://db.example.org/api/telemetry/", 1, "N0CALL", -90, 180, ""},
       {4, UtcNanos(2030y / July / 14, 12h + 5ms), "SYST"},
       "noradID=1&source=N0CALL&timestamp=2030-07-14T12%3A00%3A00.005Z&frame=53595354"
       "&locator=longLat&longitude=180.00000E&latitude=90.00000S&version=1.0.1"},
  };
}

// Shared so the same rows are checked again under a comma locale.
void ExpectTheFormCases() {
  for (const FormCase& row : FormCases()) {
    SCOPED_TRACE(row.Name);
    EXPECT_EQ(SidsFormBody(row.Settings, row.Reception, "1.0.1"), row.Body);
  }
}

TEST(SidsFormBody, WritesEveryFieldInOrderExactly) {
  ExpectTheFormCases();
}

// Sets the process's C and C++ locales for as long as it lives, and restores them after.
class GlobalLocale {
 public:
  explicit GlobalLocale(const char* name) : previousCpp_(std::locale()) {
    // Copied into a string because the pointer setlocale returns may be overwritten by the next
    // setlocale call.
    previousC_ = std::setlocale(LC_ALL, nullptr);
    try {
      // std::locale throws runtime_error for a locale that is not installed, and setlocale returns
      // null for one; either leaves Available false.
      std::locale::global(std::locale(name));
      available_ = std::setlocale(LC_ALL, name) != nullptr;
    } catch (const std::runtime_error&) {
      available_ = false;
    }
  }
  // Restores both locales even when the named one was unavailable, since the constructor may have
  // changed one before the other failed.
  ~GlobalLocale() {
    std::locale::global(previousCpp_);
    std::setlocale(LC_ALL, previousC_.c_str());
  }
  GlobalLocale(const GlobalLocale&) = delete;
  GlobalLocale& operator=(const GlobalLocale&) = delete;
  bool Available() const { return available_; }

 private:
  std::locale previousCpp_;
  std::string previousC_;
  bool available_ = false;
};

TEST(SidsFormBody, KeepsTheFullStopUnderACommaLocale) {
  const GlobalLocale comma("de_DE.UTF-8");
  if (!comma.Available()) GTEST_SKIP() << "de_DE.UTF-8 is not generated on this machine";
  // Confirms the comma took effect, so a pass proves the form ignores the C locale's decimal
  // point.
  ASSERT_EQ(std::localeconv()->decimal_point, std::string(","));
  ExpectTheFormCases();
}

// The rows check truncation: 999999 ns is still .000 and 999500000 ns stays at .999 instead of
// rounding into the next day. -1 ns lands at 23:59:59.999 of the day before, so negative times go
// back rather than toward zero.
TEST(FormTimestamp, CutsToMillisecondsWithoutRounding) {
  const struct {
    std::int64_t Nanos;
    const char* Expected;
  } cases[] = {
      {0, "1970-01-01T00:00:00.000Z"},
      {999999, "1970-01-01T00:00:00.000Z"},
      {1000000, "1970-01-01T00:00:00.001Z"},
      {-1, "1969-12-31T23:59:59.999Z"},
      {UtcNanos(2024y / February / 29, 23h + 59min + 59s + 999500000ns), "2024-02-29T23:59:59.999Z"},
  };
  for (const auto& row : cases) EXPECT_EQ(FormTimestamp(row.Nanos), row.Expected) << row.Nanos;
}

// Letters, digits and "*-._" pass unchanged and a blank becomes "+". Every other byte becomes %XX
// in upper case, including "~", a newline, 0x00 and 0xFF.
TEST(FormEncode, EncodesAsHtmlFormsDo) {
  EXPECT_EQ(FormEncode("Az09*-._"), "Az09*-._");
  EXPECT_EQ(FormEncode("a b/c&d=e+f%g~h:i\n"), "a+b%2Fc%26d%3De%2Bf%25g%7Eh%3Ai%0A");
  EXPECT_EQ(FormEncode(std::string("\0\xFF", 2)), "%00%FF");
}

}  // namespace
}  // namespace teska::forward
