// The only ways a decoded number becomes text. The decimal separator is the
// operator's regional one, passed in by the caller; nothing here reads a locale.
#pragma once

#include <string>
#include <string_view>

namespace teska {

// General form: up to 15 significant digits, plain from 1E-04 up to below 1E+15,
// exponent form (1.5E+15, 1E-05) outside that range.
std::string FormatGeneral(double x, std::string_view decimalSeparator = ".");

// Fixed form "0.00": halves away from zero, judged on the value rounded to 15
// significant digits; never an exponent, never "-0.00".
std::string FormatFixed2(double x, std::string_view decimalSeparator = ".");

// Appends FormatFixed2(x) to out; for writers that build large texts.
void AppendFixed2(std::string& out, double x, std::string_view decimalSeparator = ".");

// A mission time in seconds as "[<d> days ]hh hr mm min ss sec".
std::string FormatElapsed(double seconds, std::string_view decimalSeparator = ".");

}  // namespace teska
