// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/format.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace teska {
namespace {

// A magnitude rounded to 15 significant digits: Mantissa * 10^(Exponent - 14),
// with Mantissa in [1E+14, 1E+15), so Exponent is the power of ten of its first digit.
struct Decimal15 {
  std::uint64_t Mantissa;
  int Exponent;
};

constexpr int SignificantDigits = 15;
constexpr std::uint64_t MantissaFloor = 100'000'000'000'000;
constexpr std::uint64_t MantissaCeiling = 10 * MantissaFloor;

constexpr std::array<std::uint64_t, 20> IntegerPowersOfTen = [] {
  std::array<std::uint64_t, 20> powers{};
  std::uint64_t power = 1;
  for (auto& p : powers) {
    p = power;
    power *= 10;
  }
  return powers;
}();

// Every power of ten up to 1E+22 is an exact double.
constexpr std::array<double, 23> ExactPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The range the arithmetic rounding covers: 1E-07 up to below 1E+15.
constexpr double FastRangeStart = 1e-7;
constexpr double FastRangeEnd = 1e15;

// The reference rounding, valid for every finite positive double.
Decimal15 RoundTo15DigitsByText(double magnitude) {
  // "d.dddddddddddddde+XX", correctly rounded, exact ties to even.
  std::array<char, 32> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), magnitude,
                                     std::chars_format::scientific, SignificantDigits - 1);
  std::uint64_t mantissa = static_cast<std::uint64_t>(text[0] - '0');
  for (int i = 2; i <= SignificantDigits; ++i)
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(text[i] - '0');
  int exponent = 0;
  std::from_chars(text.data() + SignificantDigits + 3, written.ptr, exponent);
  if (text[SignificantDigits + 2] == '-') exponent = -exponent;
  return {mantissa, exponent};
}

// floor(log10(magnitude)), or one less, from the binary exponent alone (normal doubles).
int DecimalExponentAtMost(double magnitude) {
  const int binaryExponent = static_cast<int>(std::bit_cast<std::uint64_t>(magnitude) >> 52) - 1023;
  return (binaryExponent * 78913) >> 18;  // floor(binaryExponent * log10(2))
}

// The same rounding by arithmetic: the magnitude scaled by an exact power of ten to
// 15 integer digits. The product is off by at most half its ulp (1/16), so only a
// fraction that close to a half needs the product's exact error (fma) to decide.
// Declines what it cannot decide on the spot.
bool RoundTo15DigitsByArithmetic(double magnitude, Decimal15& rounded) {
  if (!(magnitude >= FastRangeStart && magnitude < FastRangeEnd)) return false;
  int exponent = DecimalExponentAtMost(magnitude);
  double scale = ExactPowersOfTen[static_cast<std::size_t>(SignificantDigits - 1 - exponent)];
  double scaled = magnitude * scale;
  if (scaled >= static_cast<double>(MantissaCeiling)) {
    ++exponent;
    scale = ExactPowersOfTen[static_cast<std::size_t>(SignificantDigits - 1 - exponent)];
    scaled = magnitude * scale;
  }
  // At exactly 1E+14 the true product may lie just below, in the decade under this one.
  if (scaled <= static_cast<double>(MantissaFloor) || scaled >= static_cast<double>(MantissaCeiling))
    return false;
  auto mantissa = static_cast<std::uint64_t>(scaled);
  const double offHalf = scaled - static_cast<double>(mantissa) - 0.5;  // exact
  constexpr double LargestProductError = 0.0625;
  bool roundUp = offHalf > 0;
  if (std::fabs(offHalf) <= LargestProductError) {
    // Exact apart from the addition, whose rounding keeps the sign.
    const double beyondHalf = offHalf + std::fma(magnitude, scale, -scaled);
    roundUp = beyondHalf > 0 || (beyondHalf == 0 && (mantissa & 1) != 0);
  }
  if (roundUp) ++mantissa;
  if (mantissa == MantissaCeiling) {
    mantissa = MantissaFloor;
    ++exponent;
  }
  rounded = {mantissa, exponent};
  return true;
}

Decimal15 RoundTo15Digits(double magnitude) {
  Decimal15 rounded{};
  if (RoundTo15DigitsByArithmetic(magnitude, rounded)) return rounded;
  return RoundTo15DigitsByText(magnitude);
}

constexpr char DigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

void WritePairBackwards(char*& end, std::uint32_t pairValue) {
  const auto pair = static_cast<std::size_t>(pairValue) * 2;
  *--end = DigitPairs[pair + 1];
  *--end = DigitPairs[pair];
}

// Writes v (below 1E+08) in decimal so that it ends just before end; returns where it starts.
char* WriteSmallDigitsBackwards(char* end, std::uint32_t v) {
  while (v >= 100) {
    WritePairBackwards(end, v % 100);
    v /= 100;
  }
  if (v >= 10) {
    WritePairBackwards(end, v);
  } else {
    *--end = static_cast<char>('0' + v);
  }
  return end;
}

// Writes v in decimal so that it ends just before end; returns where it starts.
// Eight digits at a time in 32 bits, which keeps the chain of divisions short.
char* WriteDigitsBackwards(char* end, std::uint64_t v) {
  constexpr std::uint64_t EightDigits = 100'000'000;
  while (v >= EightDigits) {
    auto low = static_cast<std::uint32_t>(v % EightDigits);
    v /= EightDigits;
    for (int i = 0; i < 4; ++i) {
      WritePairBackwards(end, low % 100);
      low /= 100;
    }
  }
  return WriteSmallDigitsBackwards(end, static_cast<std::uint32_t>(v));
}

void AppendZeros(std::string& out, int count) {
  if (count > 0) out.append(static_cast<std::size_t>(count), '0');
}

void AppendExponent(std::string& out, int exponent) {
  out += 'E';
  out += exponent < 0 ? '-' : '+';
  const int magnitude = exponent < 0 ? -exponent : exponent;
  if (magnitude < 10) out += '0';
  std::array<char, 8> digits{};
  char* first = WriteDigitsBackwards(digits.data() + digits.size(), static_cast<std::uint64_t>(magnitude));
  out.append(first, digits.data() + digits.size());
}

// Values the telemetry never yields still get a text, never a wrong digit string.
void AppendNonFinite(std::string& out, double x) {
  std::array<char, 8> text{};
  const auto written = std::to_chars(text.data(), text.data() + text.size(), x);
  out.append(text.data(), written.ptr);
}

void AppendGeneral(std::string& out, double x, std::string_view decimalSeparator) {
  if (!std::isfinite(x)) return AppendNonFinite(out, x);
  if (x == 0) {
    out += '0';
    return;
  }
  if (x < 0) out += '-';
  const Decimal15 rounded = RoundTo15Digits(std::fabs(x));
  std::array<char, SignificantDigits> digits{};
  WriteDigitsBackwards(digits.data() + digits.size(), rounded.Mantissa);
  int count = SignificantDigits;
  while (digits[static_cast<std::size_t>(count - 1)] == '0') --count;
  const int exponent = rounded.Exponent;
  const char* d = digits.data();

  if (exponent >= SignificantDigits || exponent < -4) {
    out += d[0];
    if (count > 1) {
      out += decimalSeparator;
      out.append(d + 1, static_cast<std::size_t>(count - 1));
    }
    AppendExponent(out, exponent);
  } else if (exponent >= 0) {
    const int integerDigits = exponent + 1;
    out.append(d, static_cast<std::size_t>(std::min(count, integerDigits)));
    AppendZeros(out, integerDigits - count);
    if (count > integerDigits) {
      out += decimalSeparator;
      out.append(d + integerDigits, static_cast<std::size_t>(count - integerDigits));
    }
  } else {
    out += '0';
    out += decimalSeparator;
    AppendZeros(out, -exponent - 1);
    out.append(d, static_cast<std::size_t>(count));
  }
}

// D * 100 rounded half away from zero, for D below 1E+15.
std::uint64_t HundredthsOf(const Decimal15& rounded) {
  const int shift = SignificantDigits - 3 - rounded.Exponent;
  if (shift <= 0) return rounded.Mantissa * IntegerPowersOfTen[static_cast<std::size_t>(-shift)];
  if (shift >= SignificantDigits + 1) return 0;
  const std::uint64_t divisor = IntegerPowersOfTen[static_cast<std::size_t>(shift)];
  const std::uint64_t dropped = rounded.Mantissa % divisor;
  return rounded.Mantissa / divisor + (dropped * 2 >= divisor ? 1 : 0);
}

// The sign, the whole part, the separator and two decimals of a value counted in
// hundredths, assembled in place and appended at once: exports append 42,000 of them.
void AppendHundredths(std::string& out, bool negative, std::uint64_t hundredths,
                      std::string_view decimalSeparator) {
  constexpr std::size_t LongestQuickSeparator = 16;
  std::array<char, 24 + LongestQuickSeparator> text{};
  char* const end = text.data() + text.size();
  char* first = end;
  WritePairBackwards(first, static_cast<std::uint32_t>(hundredths % 100));
  if (decimalSeparator.size() <= LongestQuickSeparator) {
    for (auto c = decimalSeparator.rbegin(); c != decimalSeparator.rend(); ++c) *--first = *c;
    first = WriteDigitsBackwards(first, hundredths / 100);
    if (negative && hundredths != 0) *--first = '-';
    out.append(first, static_cast<std::size_t>(end - first));
    return;
  }
  char* const decimals = first;
  first = WriteDigitsBackwards(decimals, hundredths / 100);
  if (negative && hundredths != 0) *--first = '-';
  out.append(first, static_cast<std::size_t>(decimals - first));
  out += decimalSeparator;
  out.append(decimals, 2);
}

// From 1E+15 up the 15 digits are followed by zeros and never by a fraction.
void AppendLargeFixed2(std::string& out, bool negative, const Decimal15& rounded,
                       std::string_view decimalSeparator) {
  if (negative) out += '-';
  std::array<char, SignificantDigits> digits{};
  WriteDigitsBackwards(digits.data() + digits.size(), rounded.Mantissa);
  out.append(digits.data(), digits.size());
  AppendZeros(out, rounded.Exponent - (SignificantDigits - 1));
  out += decimalSeparator;
  out += "00";
}

// Below 1E+11, 100 D (D being x rounded to 15 digits) lies within 0.005 of 100 x,
// and the computed product 100 * x within 0.0011 of it: a product whose fraction is
// farther than this margin from one half rounds to the same hundredth as 100 D,
// so D itself is needed only near halves.
constexpr double DirectRoundingLimit = 1e11;
constexpr double DirectRoundingMargin = 0.01;

}  // namespace

std::string FormatGeneral(double x, const NumberStyle& style) {
  const std::string_view decimalSeparator = style.DecimalSeparator;
  std::string text;
  AppendGeneral(text, x, decimalSeparator);
  return text;
}

void AppendFixed2(std::string& out, double x, const NumberStyle& style) {
  const std::string_view decimalSeparator = style.DecimalSeparator;
  if (!std::isfinite(x)) return AppendNonFinite(out, x);
  const bool negative = x < 0;
  const double magnitude = std::fabs(x);
  if (magnitude < DirectRoundingLimit) {
    const double scaled = magnitude * 100;
    const auto hundredths = static_cast<std::uint64_t>(scaled);
    const double offHalf = scaled - static_cast<double>(hundredths) - 0.5;
    if (std::fabs(offHalf) > DirectRoundingMargin) {
      return AppendHundredths(out, negative, hundredths + (offHalf > 0 ? 1 : 0), decimalSeparator);
    }
  }
  const Decimal15 rounded = RoundTo15Digits(magnitude);
  if (rounded.Exponent >= SignificantDigits)
    return AppendLargeFixed2(out, negative, rounded, decimalSeparator);
  AppendHundredths(out, negative, HundredthsOf(rounded), decimalSeparator);
}

std::string FormatFixed2(double x, const NumberStyle& style) {
  std::string text;
  AppendFixed2(text, x, style);
  return text;
}

namespace {

// Below this an integral double converts to int exactly; beyond it its exact digits are written.
constexpr double LargestPlainField = 1e9;

// A whole number of hours, minutes or seconds, at least two digits ("00").
void AppendTimeField(std::string& out, double whole) {
  if (std::fabs(whole) < LargestPlainField) {
    auto value = static_cast<std::int64_t>(whole);
    if (value < 0) {
      out += '-';
      value = -value;
    }
    if (value < 10) out += '0';
    std::array<char, 24> digits{};
    char* first = WriteDigitsBackwards(digits.data() + digits.size(), static_cast<std::uint64_t>(value));
    out.append(first, digits.data() + digits.size());
    return;
  }
  // Only absurd times get here; the remainders then lose all precision, but stay whole numbers.
  std::array<char, 400> digits{};
  const auto written =
      std::to_chars(digits.data(), digits.data() + digits.size(), whole, std::chars_format::fixed, 0);
  out.append(digits.data(), written.ptr);
}

// Ties go to the even neighbour, whatever the floating-point rounding mode.
double RoundHalfToEven(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(below, 2.0) != 0)) return below + 1;
  return below;
}

// S - 86400 d as written; near the largest doubles the product overflows, and the
// fused form, which rounds only once, keeps the remainder finite there.
double RemainderAfterDays(double seconds, double days) {
  const double dayProduct = 86400 * days;
  if (std::isfinite(dayProduct)) return seconds - dayProduct;
  return std::fma(-86400.0, days, seconds);
}

}  // namespace

std::string FormatElapsed(double seconds, const NumberStyle& style) {
  const std::string_view decimalSeparator = style.DecimalSeparator;
  // Floors and remainders in double precision, so a negative time counts whole days down.
  const double days = std::floor(seconds / 86400);
  const double afterDays = RemainderAfterDays(seconds, days);
  const double hours = std::floor(afterDays / 3600);
  const double afterHours = afterDays - 3600 * hours;
  const double minutes = std::floor(afterHours / 60);
  const double secs = RoundHalfToEven(afterHours - 60 * minutes);

  std::string text;
  if (days != 0) {
    AppendGeneral(text, days, decimalSeparator);
    text += " days ";
  }
  AppendTimeField(text, hours);
  text += " hr ";
  AppendTimeField(text, minutes);
  text += " min ";
  AppendTimeField(text, secs);
  text += " sec";
  return text;
}

std::optional<std::string> DecimalSeparatorProblem(std::string_view text) {
  if (text.empty()) return "the decimal separator cannot be empty";
  if (text.find_first_of(";\r\n") != std::string_view::npos)
    return "the decimal separator cannot hold \";\" or a line end";
  if (text.find_first_of("0123456789+-Ee") != std::string_view::npos)
    return "the decimal separator cannot hold a digit, a sign, \"E\" or \"e\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z'))
      return "the decimal separator cannot hold a letter or a control character";
  }
  return std::nullopt;
}

}  // namespace teska
