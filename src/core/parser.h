// SPDX-License-Identifier: GPL-3.0-or-later
// Recognises SYST and MEMS frames in a line and decodes them into the tables.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "core/records.h"

namespace teska {

// How a line ended: with a line end, or as the last line of a log read to its end that
// has none, which may have been cut anywhere, inside its last token too.
enum class LineEnding { Written, Missing };

// Upper-cases line in place and decodes the SYST frame, then the MEMS frame, that
// it holds (a line may hold both). Working in place keeps a huge line from being
// copied: only a record's RawText gets its own copy. A line whose end is Missing
// has its last token counted as missing, even when it holds every token of its
// frame; its RawText is the line as it stands.
void ClassifyLineInPlace(LoadState& state, std::span<char> line, LineEnding end);

// ClassifyLineInPlace on an upper-cased copy, for a line the caller keeps as it is.
void ClassifyLine(LoadState& state, std::string_view line, LineEnding end = LineEnding::Written);

// What can be trusted of a line whose end is Missing, for its frame at keywordPos: up
// to and including its last blank (the token after it may have been cut anywhere), but
// never less than the keyword and the character after it; the whole line where nothing
// follows its last blank. Decoding this part as a line of its own gives every value the
// line carries but the one its last token would give: the one rule for such a line.
std::string_view TrustedPart(std::string_view upperLine, std::size_t keywordPos);

// Decode the frame in the upper-cased line into the next record of its table.
// Every step that fails (missing token, not a number, table full) is skipped and
// leaves its value missing. The last token of a frame cut short (fewer tokens
// than its kind carries) counts as missing too: it may have been cut inside.
void ParseSystLine(LoadState& state, std::string_view upperLine);
void ParseMemsLine(LoadState& state, std::string_view upperLine);

// The keyword that starts a frame of kind.
inline constexpr std::string_view FrameKeyword(FrameKind kind) {
  return kind == FrameKind::Syst ? "SYST" : "MEMS";
}

// Decodes the frame of kind in upperLine (which holds its keyword) into a record
// of its own, replacing whatever record held, exactly as ParseSystLine and
// ParseMemsLine decode it into a table. A caller may reuse one record for many
// frames, so that its RawText keeps its memory.
void DecodeFrame(FrameKind kind, std::string_view upperLine, TelemetryRecord& record);

// DecodeFrame for a reader that needs only some of a frame's values (a limits check over
// frames no table keeps), at a fraction of the cost: each value wanted is decoded exactly
// as a table decodes it from a line with that ending, every other one reads as not
// carried, and RawText is left as it was.
void DecodeFrameValues(FrameKind kind, std::string_view upperLine, const std::bitset<ValueCount>& wanted,
                       TelemetryRecord& record, LineEnding end);

// A frame's tokens: the line after its keyword at keywordPos and one more
// character, split at every blank. Only the first ValueCount tokens are kept, as
// no frame reads further. An empty token text has no tokens at all.
struct FrameTokens {
  std::array<std::string_view, ValueCount> Tokens{};
  std::size_t Count = 0;
};
FrameTokens SplitFrameTokens(std::string_view upperLine, std::size_t keywordPos);

// Why a frame lacks one of its values: the frame ended before the value's field (or
// was cut short, perhaps inside it), or the field is there but is no number of the
// value's form (a hex field such as "ZZZZ").
enum class Absence { NotInFrame, NotANumber };

// Why record, a frame of kind as the parser stored it, lacks value i. Told from the
// frame's text by the same rule that left the value missing, so nothing is kept for it.
Absence WhyMissing(FrameKind kind, const TelemetryRecord& record, std::size_t i);

// A hexadecimal reading: the leading hex digits of text; 1..4 digits are a 16-bit
// and 5..8 digits a 32-bit two's-complement number. No digit at all, or more
// than 8, is no reading (nullopt).
std::optional<float> HexToSingle(std::string_view text);

// A decimal token in the telemetry's own notation, [+-]?(d+(.d*)?|.d+)(E[+-]?d+)?
// with a full stop, whatever the operator's locale. Anything else, and a value
// that overflows, is no number.
std::optional<double> ReadDecimal(std::string_view token);

// Upper-cases ASCII a-z only; every other byte (UTF-8 included) stays as it is.
void UpperCaseAscii(std::span<char> text);

}  // namespace teska
