// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes as the start of a log line through the reception time reader: no crash,
// and every time it accepts is the one a plain reading of the stamp's fields with the C
// library's calendar gives, and reads back from its own written form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <string_view>

#include "archive/reception_time.h"

namespace {

using teska::archive::UtcNanos;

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
  int zone = assumedZone;
  if (pos < text.size() && text[pos] == 'Z') {
    zone = 0;
  } else if (text.compare(pos, 4, " UTC") == 0) {
    zone = 0;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int offset =
        std::atoi(text.substr(pos + 1, 2).c_str()) * 60 + std::atoi(text.substr(pos + 4, 2).c_str());
    zone = text[pos] == '-' ? -offset : offset;
  }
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
  const auto time = teska::archive::ReadReceptionTime(line, assumedZone);
  if (!time) return 0;
  if (*time != PlainReading(line, assumedZone)) std::abort();
  if (teska::archive::ReadReceptionTime(teska::archive::FormatUtc(*time), 0) != time) std::abort();
  return 0;
}
