// SPDX-License-Identifier: GPL-3.0-or-later
#include "forward/sids_form.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <system_error>

namespace teska::forward {
namespace {

// Upper-case digits, indexed by a nibble (0 to 15), for both UpperHex and the %XX escapes.
constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// A number with a fixed count of decimals; std::to_chars ignores the locale, so the decimal
// mark is always a full stop.
std::string Fixed(double value, int decimals) {
  std::array<char, 64> buffer{};
  const auto [end, error] =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
  // A value the buffer cannot hold is written as "0".
  if (error != std::errc{}) return "0";
  return std::string(buffer.data(), end);
}

std::string Padded(long long value, int width) {
  std::string digits = std::to_string(value);
  // Zeros go on the left up to width; a longer number is left as it is. For example, 7 with width
  // 2 gives "07", and 2024 with width 2 stays "2024".
  if (static_cast<int>(digits.size()) < width) digits.insert(0, width - digits.size(), '0');
  return digits;
}

// Degrees as the form writes them: absolute value, five decimals, then the hemisphere.
std::string Degrees(double value, char positive, char negative) {
  // The sign becomes the hemisphere letter: -12.5 with 'E' and 'W' gives "12.50000W".
  return Fixed(std::fabs(value), 5) + (value < 0 ? negative : positive);
}

void AddField(std::string& body, std::string_view name, std::string_view value) {
  // The '&' goes only between fields, so the first field has none in front of it.
  if (!body.empty()) body += '&';
  body += name;
  body += '=';
  body += FormEncode(value);
}

}  // namespace

std::string FormTimestamp(std::int64_t utcNanos) {
  using namespace std::chrono;
  // floor, not the default truncation toward zero: a time before 1970 still cuts its
  // milliseconds downward, as every later one does.
  const sys_time<milliseconds> time = floor<milliseconds>(sys_time<nanoseconds>(nanoseconds(utcNanos)));
  // The floor to whole days gives midnight, so the time of day taken from it runs from
  // 00:00:00.000 to 23:59:59.999 even before 1970.
  const sys_days day = floor<days>(time);
  const year_month_day date(day);
  const hh_mm_ss clock(time - day);
  return Padded(static_cast<int>(date.year()), 4) + '-' + Padded(static_cast<unsigned>(date.month()), 2) +
         '-' + Padded(static_cast<unsigned>(date.day()), 2) + 'T' + Padded(clock.hours().count(), 2) + ':' +
         Padded(clock.minutes().count(), 2) + ':' + Padded(clock.seconds().count(), 2) + '.' +
         Padded(clock.subseconds().count(), 3) + 'Z';
}

std::string UpperHex(std::string_view text) {
  std::string hex;
  hex.reserve(text.size() * 2);
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The high nibble is written first, then the low one: byte 0x4A gives "4A", and each byte
    // always gives two characters.
    hex += kHexDigits[byte >> 4];
    hex += kHexDigits[byte & 0x0F];
  }
  return hex;
}

std::string FormEncode(std::string_view value) {
  std::string encoded;
  encoded.reserve(value.size());
  for (const char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    // Letters, digits and * - . _ go through unchanged. A blank becomes '+', and any other byte,
    // non-ASCII ones included, becomes %XX. For example, "a b/c" gives "a+b%2Fc".
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '*' || c == '-' || c == '.' || c == '_';
    if (plain) {
      encoded += c;
    } else if (c == ' ') {
      encoded += '+';
    } else {
      encoded += '%';
      encoded += kHexDigits[byte >> 4];
      encoded += kHexDigits[byte & 0x0F];
    }
  }
  return encoded;
}

std::string SidsFormBody(const ForwardSettings& settings, const OutgoingReception& reception,
                         std::string_view version) {
  std::string body;
  // The fields always go in this order. The locator value "longLat" names how the longitude and
  // latitude fields that follow give the place.
  AddField(body, "noradID", std::to_string(settings.Norad));
  AddField(body, "source", settings.Callsign);
  AddField(body, "timestamp", FormTimestamp(reception.ReceivedUtcNanos));
  // The hex form holds only 0-9 and A-F, which FormEncode leaves as they are, so the frame's bytes
  // reach the server unaltered.
  AddField(body, "frame", UpperHex(reception.FrameText));
  AddField(body, "locator", "longLat");
  AddField(body, "longitude", Degrees(settings.Longitude, 'E', 'W'));
  AddField(body, "latitude", Degrees(settings.Latitude, 'N', 'S'));
  AddField(body, "version", version);
  return body;
}

}  // namespace teska::forward
