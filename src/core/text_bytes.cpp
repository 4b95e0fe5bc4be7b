// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/text_bytes.h"

#include <algorithm>
#include <cstdint>

namespace teska {

// Walks one sequence at a time: lead bytes C2..DF, E0..EF and F0..F4 start sequences of 2, 3 and 4
// bytes, and any other non-ASCII lead fails. The narrowed second-byte bounds reject overlongs
// after E0 and F0, surrogates after ED, and code points above U+10FFFF after F4.
bool IsUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    unsigned low = 0x80;  // bounds of the second byte
    unsigned high = 0xBF;
    if (lead < 0x80) {
      ++i;
      continue;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    // A sequence cut off by the end of the text fails.
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if (byte < (k == 1 ? low : 0x80) || byte > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

std::string Base64(std::string_view bytes) {
  static constexpr char Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 3; ++k) {
      group = group << 8 | (k < n ? static_cast<unsigned char>(bytes[i + k]) : 0U);
    }
    // Writes n + 1 digits for n input bytes and pads to four with '=': a last single byte gives
    // two digits and "==", two bytes give three digits and "=".
    for (std::size_t k = 0; k < 4; ++k) text += k <= n ? Digits[(group >> (18 - 6 * k)) & 63] : '=';
  }
  return text;
}

}  // namespace teska
