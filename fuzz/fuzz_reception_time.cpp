// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as the start of a log line through the reception time reader: no crash,
// and every time it accepts is the one a plain reading of the stamp's fields with the C
// library's calendar gives, and reads back from its own written form.
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "archive/reception_time.h"

namespace {

using teska::archive::UtcNanos;

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether a stamp may end before text[pos], as a plain reading sees it.
bool PlainEnds(const std::string& text, std::size_t pos) {
  return pos >= text.size() ||
         (!IsLetter(text[pos]) && std::string("0123456789.:+-,").find(text[pos]) == std::string::npos);
}

std::string Capitals(std::string word) {
  for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return word;
}

// The zone after the stamp's time at pos, read plainly: after one blank or none, an offset
// (with or without its colon) or a word; what is no zone leaves the assumed one. The reader
// accepted the line, so whatever stands there is a zone it takes, or no zone at all.
int PlainZone(const std::string& text, std::size_t pos, int assumedZone) {
  const bool blank = pos < text.size() && text[pos] == ' ';
  const std::size_t at = pos + (blank ? 1 : 0);
  if (at >= text.size()) return assumedZone;
  if (text[at] == '+' || text[at] == '-') {
    const auto digits = [&](std::size_t from) {
      const bool both = from + 2 <= text.size() &&
                        std::isdigit(static_cast<unsigned char>(text[from])) != 0 &&
                        std::isdigit(static_cast<unsigned char>(text[from + 1])) != 0;
      return both ? (text[from] - '0') * 10 + (text[from + 1] - '0') : -1;
    };
    const bool colon = at + 3 < text.size() && text[at + 3] == ':';
    const int hours = digits(at + 1);
    const int minutes = digits(at + (colon ? 4 : 3));
    const std::size_t end = at + (colon ? 6 : 5);
    // After a blank, something like a signal level ("-117.8") is no offset.
    if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59 || (blank && !PlainEnds(text, end)))
      return assumedZone;
    const int offset = hours * 60 + minutes;
    return text[at] == '-' ? -offset : offset;
  }
  std::size_t end = at;
  while (end < text.size() && IsLetter(text[end])) ++end;
  const std::string word = text.substr(at, end - at);
  const std::string capitals = Capitals(word);
  if (capitals == "Z" || capitals == "UTC" || capitals == "GMT") return 0;
  for (const auto& fixed : teska::archive::FixedZones) {
    if (word == fixed.Name) return fixed.Offset;
  }
  return assumedZone;
}

// The stamp's fields read with sscanf and turned into a time by timegm.
UtcNanos PlainReading(std::string_view line, int assumedZone) {
  const std::string text(line);
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (std::sscanf(text.c_str(), "%4d-%2d-%2d%*c%2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second) !=
      6) {
    std::abort();
  }
  std::size_t pos = 19;
  std::int64_t nanos = 0;
  if (pos < text.size() && text[pos] == '.') {
    std::int64_t scale = 1'000'000'000;
    for (++pos; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos) {
      scale /= 10;
      nanos += (text[pos] - '0') * scale;
    }
  }
  const int zone = PlainZone(text, pos, assumedZone);
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  const std::int64_t seconds = static_cast<std::int64_t>(::timegm(&fields)) - zone * 60;
  // timegm normalises impossible dates; the reader must not have accepted one.
  if (fields.tm_mday != day || fields.tm_mon != month - 1) {
    if (!(second == 60 && hour == 23 && minute == 59)) std::abort();
  }
  return seconds * 1'000'000'000 + nanos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the assumed zone, the rest is the line.
  const int assumedZone = (static_cast<int>(data[0]) - 128) * 7;
  const std::string_view line(reinterpret_cast<const char*>(data) + 1, size - 1);
  const teska::archive::LineTime read = teska::archive::ReadLineTime(line, assumedZone);
  // A zone that is not known never gives a time.
  if (read.UnknownZone && read.Time) std::abort();
  const auto& time = read.Time;
  if (!time) return 0;
  if (*time != PlainReading(line, assumedZone)) std::abort();
  if (teska::archive::ReadReceptionTime(teska::archive::FormatUtc(*time), 0) != time) std::abort();
  return 0;
}
