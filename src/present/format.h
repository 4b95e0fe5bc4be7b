// SPDX-License-Identifier: GPL-3.0-or-later
// The only ways a decoded number becomes text. The decimal separator is the
// operator's regional one, chosen once by the caller and passed to every call;
// nothing here reads a locale and nothing falls back to a default.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace teska {

// How numbers are written for the operator.
struct NumberStyle {
  std::string DecimalSeparator;  // may be several bytes (UTF-8)
};

// Why text cannot be the decimal separator of written numbers, or nullopt when it can:
// the one rule for every program that takes a separator from its operator. One that would
// split a CSV field or a line would corrupt the exports; one that can be read as part of a
// number (a digit, a sign, an exponent) or is a letter or a control character would make
// the numbers unreadable.
[[nodiscard]] std::optional<std::string> DecimalSeparatorProblem(std::string_view text);

// General form: up to 15 significant digits, plain from 1E-04 up to below 1E+15,
// exponent form (1.5E+15, 1E-05) outside that range.
std::string FormatGeneral(double x, const NumberStyle& style);

// Fixed form "0.00": halves away from zero, judged on the value rounded to 15
// significant digits; never an exponent, never "-0.00".
std::string FormatFixed2(double x, const NumberStyle& style);

// Appends FormatFixed2(x, style) to out; for writers that build large texts.
void AppendFixed2(std::string& out, double x, const NumberStyle& style);

// A mission time in seconds as "[<d> days ]hh hr mm min ss sec".
std::string FormatElapsed(double seconds, const NumberStyle& style);

}  // namespace teska
