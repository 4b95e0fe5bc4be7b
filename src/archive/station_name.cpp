// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/station_name.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace teska::archive {
namespace {

// The UTF-8 forms of the space characters besides the ASCII blank (Unicode's Zs).
constexpr std::array<std::string_view, 16> Spaces = {
    "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83",
    "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89",
    "\xE2\x80\x8A", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

// The length of the space character at the start of text, 0 when there is none.
std::size_t SpaceAt(std::string_view text) {
  if (text.front() == ' ') return 1;
  for (const std::string_view space : Spaces) {
    if (text.starts_with(space)) return space.size();
  }
  return 0;
}

bool IsBlank(std::string_view text) {
  while (!text.empty()) {
    const std::size_t space = SpaceAt(text);
    if (space == 0) return false;
    text.remove_prefix(space);
  }
  return true;
}

// C0 controls, DEL, and the C1 controls U+0080 to U+009F in their UTF-8 form.
bool HoldsControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<std::uint8_t>(text[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < text.size()) {
      const auto next = static_cast<std::uint8_t>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

}  // namespace

std::optional<std::string> StationNameProblem(std::string_view name) {
  if (name.empty()) return "a station's name cannot be empty";
  if (HoldsControlCharacter(name))
    return "a station's name cannot hold a control character (a line end, a tab)";
  if (IsBlank(name)) return "a station's name cannot be blanks alone";
  return std::nullopt;
}

}  // namespace teska::archive
