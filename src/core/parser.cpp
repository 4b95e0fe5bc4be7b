// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/parser.h"

#include <algorithm>
#include <bitset>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace teska {
namespace {

constexpr std::size_t KeywordLength = 4;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

std::size_t SkipDigits(std::string_view text, std::size_t pos) {
  while (pos < text.size() && IsDigit(text[pos])) ++pos;
  return pos;
}

// Whether token is [+-]?(d+(.d*)?|.d+)(E[+-]?d+)? in full: "5." and "1.E2" are
// numbers, as in the C library and the satellite's own formatter.
bool IsDecimalNotation(std::string_view token) {
  std::size_t pos = 0;
  if (pos < token.size() && (token[pos] == '+' || token[pos] == '-')) ++pos;
  const std::size_t intStart = pos;
  pos = SkipDigits(token, pos);
  const bool hasInteger = pos > intStart;
  if (pos < token.size() && token[pos] == '.') {
    const std::size_t fracStart = ++pos;
    pos = SkipDigits(token, pos);
    if (pos == fracStart && !hasInteger) return false;
  } else if (!hasInteger) {
    return false;
  }
  if (pos < token.size() && token[pos] == 'E') {
    ++pos;
    if (pos < token.size() && (token[pos] == '+' || token[pos] == '-')) ++pos;
    const std::size_t expStart = pos;
    pos = SkipDigits(token, pos);
    if (pos == expStart) return false;
  }
  return pos == token.size();
}

// For a token in decimal notation whose value is out of range: whether its
// magnitude is below 1 (an underflow) rather than huge (an overflow).
bool IsBelowOne(std::string_view token) {
  long long exponent = 0;  // power of ten of the first significant digit, saturated
  const std::size_t e = token.find('E');
  std::string_view mantissa = token.substr(0, e);
  if (e != std::string_view::npos) {
    std::string_view digits = token.substr(e + 1);
    const bool negative = !digits.empty() && digits.front() == '-';
    if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
    for (const char c : digits) exponent = std::min(exponent * 10 + (c - '0'), 1LL << 40);
    if (negative) exponent = -exponent;
  }
  const std::size_t firstSignificant = mantissa.find_first_of("123456789");
  if (firstSignificant == std::string_view::npos) return true;
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  exponent += firstSignificant < point ? static_cast<long long>(point - firstSignificant) - 1
                                       : -static_cast<long long>(firstSignificant - point);
  return exponent < 0;
}

// Telemetry numbers are short: up to 15 digits without exponent are an exact
// integer divided by an exact power of ten, which IEEE division rounds correctly.
// Anything else is left to the general reader (nullopt).
std::optional<double> ReadShortDecimal(std::string_view token) {
  static constexpr double PowersOfTen[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const bool negative = token.front() == '-';
  if (negative || token.front() == '+') token.remove_prefix(1);
  std::uint64_t mantissa = 0;
  int digits = 0;
  int fractionDigits = -1;  // counts from the point on
  for (const char c : token) {
    if (c == '.') {
      fractionDigits = 0;
      continue;
    }
    if (c == 'E' || ++digits > 15) return std::nullopt;
    mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
    if (fractionDigits >= 0) ++fractionDigits;
  }
  const double value = static_cast<double>(mantissa) / PowersOfTen[fractionDigits < 0 ? 0 : fractionDigits];
  return negative ? -value : value;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const std::string_view* Token(const FrameTokens& tokens, int i) {
  const auto index = static_cast<std::size_t>(i);
  return index < tokens.Count ? &tokens.Tokens[index] : nullptr;
}

void StoreDecimal(const FrameTokens& tokens, TelemetryRecord& record, int i) {
  const std::string_view* token = Token(tokens, i);
  if (token == nullptr) return;
  if (const auto value = ReadDecimal(*token)) {
    record.Value[static_cast<std::size_t>(i)] = *value;
    record.Present.set(static_cast<std::size_t>(i));
  }
}

// Value(i) = convert(HexToSingle(token i)), the conversion done in double.
void StoreHex(const FrameTokens& tokens, TelemetryRecord& record, int i, double (*convert)(double)) {
  const std::string_view* token = Token(tokens, i);
  if (token == nullptr) return;
  if (const auto reading = HexToSingle(*token)) {
    record.Value[static_cast<std::size_t>(i)] = convert(static_cast<double>(*reading));
    record.Present.set(static_cast<std::size_t>(i));
  }
}

// Unit conversions, evaluated left to right as the satellite's documentation
// writes them (2047, not 2048, is its full scale).
double Temperature(double h) {
  return h / 256;
}
double Light(double h) {
  return h;
}
double BatteryVoltage(double h) {
  return h / 2 / 2047 * 25;
}
double BusVoltage(double h) {
  return h / 2 / 2047 * 5;
}
double BatteryCurrent(double h) {
  return h / 2 / 2047 * 0.5 * 1000;
}

// The tokens a frame's values are read from. A frame with fewer tokens than its kind
// carries was cut off, perhaps inside its last token ("0C00" received as "0C0"), so
// that token is not read at all.
FrameTokens ValueTokens(std::string_view upperLine, std::size_t keywordPos, std::size_t carried) {
  FrameTokens tokens = SplitFrameTokens(upperLine, keywordPos);
  if (tokens.Count > 0 && tokens.Count < carried) --tokens.Count;
  return tokens;
}

// The tokens a frame's values are read from: of a line without its line end, only the
// part that cannot have been cut.
FrameTokens TokensOfLine(std::string_view upperLine, std::size_t keywordPos, std::size_t carried,
                         LineEnding end) {
  return ValueTokens(end == LineEnding::Missing ? TrustedPart(upperLine, keywordPos) : upperLine, keywordPos,
                     carried);
}

// Puts the frame at the first keyword of upperLine into record's RawText and gives the
// tokens its values are read from.
FrameTokens StartFrame(TelemetryRecord& record, std::string_view upperLine, std::string_view keyword,
                       std::size_t carried, LineEnding end) {
  const std::size_t keywordPos = upperLine.find(keyword);
  record.RawText.assign(upperLine.substr(keywordPos));
  return TokensOfLine(upperLine, keywordPos, carried, end);
}

using ValueSet = std::bitset<ValueCount>;
constexpr ValueSet EveryValue((1ULL << ValueCount) - 1);

// The values of a SYST frame's tokens that wanted names, into a new record.
void FillSystValues(TelemetryRecord& record, const FrameTokens& tokens, const ValueSet& wanted) {
  for (int i = 0; i <= 4; ++i) {
    if (wanted[static_cast<std::size_t>(i)]) StoreDecimal(tokens, record, i);
  }
  for (int i = 5; i <= 15; i += 2) {
    if (wanted[static_cast<std::size_t>(i)]) StoreHex(tokens, record, i, Temperature);
  }
  for (int i = 6; i <= 16; i += 2) {
    if (wanted[static_cast<std::size_t>(i)]) StoreHex(tokens, record, i, Light);
  }
  if (wanted[17]) {
    record.Value[17] = 0.0;
    record.Present.set(17);
  }
  if (wanted[18]) StoreHex(tokens, record, 18, BatteryVoltage);
  if (wanted[19]) StoreHex(tokens, record, 19, BusVoltage);
  if (wanted[20]) StoreHex(tokens, record, 20, BatteryCurrent);
}

void FillMemsValues(TelemetryRecord& record, const FrameTokens& tokens, const ValueSet& wanted) {
  for (int i = 0; i < MemsFrameValues; ++i) {
    if (wanted[static_cast<std::size_t>(i)]) StoreDecimal(tokens, record, i);
  }
}

// Decodes the SYST frame of upperLine into a new record.
void FillSystRecord(TelemetryRecord& record, std::string_view upperLine, LineEnding end) {
  FillSystValues(record, StartFrame(record, upperLine, "SYST", SystFrameValues, end), EveryValue);
}

void FillMemsRecord(TelemetryRecord& record, std::string_view upperLine, LineEnding end) {
  FillMemsValues(record, StartFrame(record, upperLine, "MEMS", MemsFrameValues, end), EveryValue);
}

}  // namespace

// RawText starts at the frame's keyword. An empty field (two blanks in a row, or a blank
// at the end) holds nothing at all: it was not in the frame either.
Absence WhyMissing(FrameKind kind, const TelemetryRecord& record, std::size_t i) {
  const FrameTokens tokens = ValueTokens(record.RawText, 0, static_cast<std::size_t>(FrameValuesOf(kind)));
  if (i >= tokens.Count || tokens.Tokens[i].empty()) return Absence::NotInFrame;
  // The last token of a line that ended without its line end is no reading, a number or not:
  // it may have been cut, so it counts as not in the frame.
  TelemetryRecord asWritten;
  DecodeFrame(kind, record.RawText, asWritten);
  return asWritten.Has(i) ? Absence::NotInFrame : Absence::NotANumber;
}

void UpperCaseAscii(std::span<char> text) {
  // Without a branch, so that the compiler runs it over many bytes at once.
  for (char& c : text) {
    const auto byte = static_cast<unsigned char>(c);
    const auto lower = static_cast<unsigned char>(static_cast<unsigned char>(byte - 'a') < 26);
    c = static_cast<char>(byte ^ static_cast<unsigned char>(lower << 5));
  }
}

std::optional<double> ReadDecimal(std::string_view token) {
  if (!IsDecimalNotation(token)) return std::nullopt;
  if (const auto value = ReadShortDecimal(token)) return value;
  if (token.front() == '+') token.remove_prefix(1);  // from_chars takes no plus sign
  double value = 0.0;
  const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
  if (end != token.data() + token.size()) return std::nullopt;
  if (error == std::errc::result_out_of_range) {
    // Too small for a double reads as zero; too large is no number at all.
    if (!IsBelowOne(token)) return std::nullopt;
    return token.front() == '-' ? -0.0 : 0.0;
  }
  if (error != std::errc{} || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<float> HexToSingle(std::string_view text) {
  std::uint32_t value = 0;
  std::size_t digits = 0;
  for (const char c : text) {
    const int digit = HexDigitValue(c);
    if (digit < 0) break;
    if (++digits > 8) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  // A field without a single hex digit (a damaged "ZZZZ") carries no reading at all.
  if (digits == 0) return std::nullopt;
  if (digits <= 4) return static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(value)));
  return static_cast<float>(static_cast<std::int32_t>(value));
}

FrameTokens SplitFrameTokens(std::string_view upperLine, std::size_t keywordPos) {
  FrameTokens tokens;
  const std::size_t textStart = keywordPos + KeywordLength + 1;
  if (textStart >= upperLine.size()) return tokens;
  // Fields are a few characters long: a plain loop finds their ends sooner than a library
  // search called once per field.
  const char* const end = upperLine.data() + upperLine.size();
  const char* at = upperLine.data() + textStart;
  while (true) {
    const char* const start = at;
    while (at != end && *at != ' ') ++at;
    tokens.Tokens[tokens.Count++] = std::string_view(start, static_cast<std::size_t>(at - start));
    if (at == end || tokens.Count == tokens.Tokens.size()) break;
    ++at;
  }
  return tokens;
}

std::string_view TrustedPart(std::string_view upperLine, std::size_t keywordPos) {
  const std::size_t firstToken = keywordPos + KeywordLength + 1;
  if (firstToken >= upperLine.size()) return upperLine;
  const std::size_t blank = upperLine.rfind(' ');
  if (blank == std::string_view::npos || blank + 1 < firstToken) return upperLine.substr(0, firstToken);
  return upperLine.substr(0, blank + 1);
}

void ParseSystLine(LoadState& state, std::string_view upperLine) {
  if (TelemetryRecord* record = state.SystRecords.Append())
    FillSystRecord(*record, upperLine, LineEnding::Written);
}

void ParseMemsLine(LoadState& state, std::string_view upperLine) {
  if (TelemetryRecord* record = state.MemsRecords.Append())
    FillMemsRecord(*record, upperLine, LineEnding::Written);
}

void DecodeFrame(FrameKind kind, std::string_view upperLine, TelemetryRecord& record) {
  record.Value.fill(0.0);
  record.Present.reset();
  if (kind == FrameKind::Syst) {
    FillSystRecord(record, upperLine, LineEnding::Written);
  } else {
    FillMemsRecord(record, upperLine, LineEnding::Written);
  }
}

void DecodeFrameValues(FrameKind kind, std::string_view upperLine, const std::bitset<ValueCount>& wanted,
                       TelemetryRecord& record, LineEnding end) {
  record.Value.fill(0.0);
  record.Present.reset();
  const std::size_t keywordPos = upperLine.find(FrameKeyword(kind));
  const FrameTokens tokens =
      TokensOfLine(upperLine, keywordPos, static_cast<std::size_t>(FrameValuesOf(kind)), end);
  if (kind == FrameKind::Syst) {
    FillSystValues(record, tokens, wanted);
  } else {
    FillMemsValues(record, tokens, wanted);
  }
}

void ClassifyLineInPlace(LoadState& state, std::span<char> line, LineEnding end) {
  UpperCaseAscii(line);
  const std::string_view upperLine(line.data(), line.size());
  if (upperLine.find("SYST") != std::string_view::npos) {
    if (TelemetryRecord* record = state.SystRecords.Append()) FillSystRecord(*record, upperLine, end);
  }
  if (upperLine.find("MEMS") != std::string_view::npos) {
    if (TelemetryRecord* record = state.MemsRecords.Append()) FillMemsRecord(*record, upperLine, end);
  }
}

void ClassifyLine(LoadState& state, std::string_view line, LineEnding end) {
  std::string copy(line);
  ClassifyLineInPlace(state, copy, end);
}

}  // namespace teska
