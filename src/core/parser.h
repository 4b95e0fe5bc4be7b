// Recognises SYST and MEMS frames in a line and decodes them into the tables.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/records.h"

namespace teska {

// Upper-cases the line into CurrentLine and decodes the SYST frame, then the MEMS
// frame, that it holds (a line may hold both).
void ClassifyLine(LoadState& state, std::string_view line);

// Decode the frame in CurrentLine into the next record of its table. Every step
// that fails (missing token, not a number, table full) is skipped.
void ParseSystLine(LoadState& state);
void ParseMemsLine(LoadState& state);

// A hexadecimal reading: the leading hex digits of text (none give 0); 1..4 digits
// are a 16-bit and 5..8 digits a 32-bit two's-complement number. More than 8
// digits is no reading (nullopt).
std::optional<float> HexToSingle(std::string_view text);

// A decimal token in the telemetry's own notation, [+-]?(d+(.d+)?|.d+)(E[+-]?d+)?
// with a full stop, whatever the operator's locale. Anything else, and a value
// that overflows, is no number.
std::optional<double> ReadDecimal(std::string_view token);

// Upper-cases ASCII a-z only; every other byte (UTF-8 included) stays as it is.
void UpperCaseAscii(std::string& text);

}  // namespace teska
