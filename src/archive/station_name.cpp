// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/station_name.h"

#include <array>
#include <cstdint>

namespace teska::archive {
namespace {

// Unicode's space characters other than the ASCII space, which are not control characters.
constexpr std::array<char32_t, 14> WideSpaces{0x00A0, 0x1680, 0x2000, 0x2001, 0x2002, 0x2003, 0x2004,
                                              0x2005, 0x2006, 0x2007, 0x2008, 0x2009, 0x200A, 0x202F};

bool IsSpace(char32_t c) {
  if (c == U' ' || c == 0x205F || c == 0x3000) return true;
  for (const char32_t space : WideSpaces) {
    if (c == space) return true;
  }
  return false;
}

bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The code point of UTF-8 starting at text[at], and how many bytes it takes. A byte that
// starts no well-formed sequence is taken alone, as U+FFFD: a character to see, no control.
char32_t NextCodePoint(std::string_view text, std::size_t at, std::size_t& length) {
  const auto lead = static_cast<std::uint8_t>(text[at]);
  length = 1;
  if (lead < 0x80) return lead;
  const std::size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (size == 0 || at + size > text.size()) return 0xFFFD;
  char32_t c = lead & (0x7F >> size);
  for (std::size_t i = 1; i < size; ++i) {
    const auto next = static_cast<std::uint8_t>(text[at + i]);
    if ((next & 0xC0) != 0x80) return 0xFFFD;
    c = c << 6 | (next & 0x3F);
  }
  length = size;
  return c;
}

}  // namespace

std::string StationNameProblem(std::string_view name) {
  bool seen = false;
  for (std::size_t at = 0, length = 0; at < name.size(); at += length) {
    const char32_t c = NextCodePoint(name, at, length);
    if (IsControl(c)) return "the station name cannot hold a control character";
    seen = seen || !IsSpace(c);
  }
  return seen ? std::string() : "the station name cannot be empty or blank";
}

}  // namespace teska::archive
