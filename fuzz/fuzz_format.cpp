// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary doubles through the three number formats, with either decimal separator.
// The first byte picks the separator, every following 8 bytes are one double,
// checked as it is and moved into the range of telemetry values.
// Checks: the fixed form has one separator and exactly two decimals, never an
// exponent and never "-0.00"; both forms read back as the value rounded to 15
// significant digits (the fixed form to the hundredth); the elapsed time is a
// well-formed text.
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "present/format.h"

namespace {

void Require(bool condition, const char* what, double x, const std::string& text) {
  if (condition) return;
  std::fprintf(stderr, "%s: x = %.17g, text \"%s\"\n", what, x, text.c_str());
  std::abort();
}

// A decimal text as a double; rounding the largest doubles to 15 digits goes
// beyond the double range, which reads as an infinity of the text's sign.
double Read(const char* first, const char* last, bool& complete) {
  double value = 0;
  const auto read = std::from_chars(first, last, value);
  complete = read.ptr == last && (read.ec == std::errc() || read.ec == std::errc::result_out_of_range);
  if (read.ec == std::errc::result_out_of_range) value = *first == '-' ? -HUGE_VAL : HUGE_VAL;
  return value;
}

// x rounded to 15 significant digits, as the standard library rounds it.
double FifteenDigitValue(double x) {
  char text[40];
  const auto written = std::to_chars(text, text + sizeof text, x, std::chars_format::scientific, 14);
  bool complete = false;
  return Read(text, written.ptr, complete);
}

// The text read back with a full stop in place of the separator.
double ReadBack(std::string text, char separator, double x) {
  for (char& c : text) {
    if (c == separator) c = '.';
  }
  bool complete = false;
  const double value = Read(text.data(), text.data() + text.size(), complete);
  Require(complete, "does not read back", x, text);
  return value;
}

void CheckGeneral(double x, char separator) {
  const std::string text = teska::FormatGeneral(x, teska::NumberStyle{std::string(1, separator)});
  Require(text.find(separator == '.' ? ',' : '.') == std::string::npos, "general: foreign separator", x,
          text);
  Require(ReadBack(text, separator, x) == FifteenDigitValue(x), "general: not x to 15 digits", x, text);
}

void CheckFixed2(double x, char separator) {
  const std::string sep(1, separator);
  const std::string text = teska::FormatFixed2(x, teska::NumberStyle{sep});
  const std::size_t at = text.find(separator);
  Require(at != std::string::npos && at == text.rfind(separator), "fixed: one separator", x, text);
  Require(text.size() - at == 3, "fixed: two decimals", x, text);
  Require(text.find_first_not_of("-0123456789" + sep) == std::string::npos, "fixed: stray character", x,
          text);
  Require(text.rfind('-') == 0 || text.find('-') == std::string::npos, "fixed: misplaced minus", x, text);
  Require(text != "-0" + sep + "00", "fixed: negative zero", x, text);

  std::string appended = "x;";
  teska::AppendFixed2(appended, x, teska::NumberStyle{sep});
  Require(appended == "x;" + text, "fixed: append differs", x, appended);

  const double d = FifteenDigitValue(x);
  const double back = ReadBack(text, separator, x);
  // Rounded to the hundredth: at most half a hundredth away, plus the reading's own rounding.
  const double slack = 0.005 + std::fabs(d) * 4e-16;
  Require(std::isinf(d) ? back == d : std::fabs(back - d) <= slack, "fixed: not D to the hundredth", x, text);
}

void CheckElapsed(double seconds, char separator) {
  const std::string text = teska::FormatElapsed(seconds, teska::NumberStyle{std::string(1, separator)});
  Require(text.size() >= 19 && text.compare(text.size() - 4, 4, " sec") == 0, "elapsed: no seconds", seconds,
          text);
  Require(text.find(" hr ") != std::string::npos && text.find(" min ") != std::string::npos,
          "elapsed: no hours or minutes", seconds, text);
  Require(text.find("inf") == std::string::npos && text.find("nan") == std::string::npos,
          "elapsed: not finite", seconds, text);
}

// The same mantissa moved into the decades telemetry values live in (about 1E-07
// to 1E+15), where the formats round by arithmetic rather than through text.
double InTelemetryRange(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  const std::uint64_t exponent = 1023 - 24 + (bits >> 52) % 74;
  bits = (bits & 0x800F'FFFF'FFFF'FFFFULL) | (exponent << 52);
  double moved = 0;
  std::memcpy(&moved, &bits, sizeof moved);
  return moved;
}

void CheckAll(double x, char separator) {
  CheckGeneral(x, separator);
  CheckFixed2(x, separator);
  CheckElapsed(x, separator);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char separator = (data[0] & 1) != 0 ? ',' : '.';
  for (std::size_t at = 1; at + sizeof(double) <= size; at += sizeof(double)) {
    double x = 0;
    std::memcpy(&x, data + at, sizeof x);
    CheckAll(InTelemetryRange(x), separator);
    if (std::isfinite(x)) CheckAll(x, separator);
  }
  return 0;
}
