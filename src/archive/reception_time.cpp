// SPDX-License-Identifier: GPL-3.0-or-later
#include "archive/reception_time.h"

#include <chrono>
#include <cstdio>
#include <limits>

namespace teska::archive {
namespace {

constexpr std::int64_t NanosPerSecond = 1'000'000'000;

// Reads exactly count digits at pos; nullopt when any is not a digit.
std::optional<int> ReadDigits(std::string_view text, std::size_t pos, std::size_t count) {
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

bool IsLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Whether a stamp may end before text[pos]: the end, or a character that would not
// continue a number, a fraction, a zone or a word.
bool EndsStamp(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return true;
  const char c = text[pos];
  return !IsDigit(c) && !IsLetter(c) && c != '.' && c != ':' && c != '+' && c != '-' && c != ',';
}

// "+hh:mm" at pos.
std::optional<ZoneMinutes> ReadOffsetAt(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
  const auto hours = ReadDigits(text, pos + 1, 2);
  const auto minutes = ReadDigits(text, pos + 4, 2);
  if (!hours || !minutes || text[pos + 3] != ':' || *hours > 23 || *minutes > 59) return std::nullopt;
  const int offset = *hours * 60 + *minutes;
  return text[pos] == '-' ? -offset : offset;
}

struct Stamp {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
  std::int64_t Nanos = 0;
  std::size_t End = 0;  // just after the seconds and their fraction
};

// "YYYY-MM-DD", then optionally the time: a date alone is its midnight.
std::optional<Stamp> ReadDateTime(std::string_view text, bool timeRequired) {
  Stamp stamp;
  const auto year = ReadDigits(text, 0, 4);
  const auto month = ReadDigits(text, 5, 2);
  const auto day = ReadDigits(text, 8, 2);
  if (!year || !month || !day || text[4] != '-' || text[7] != '-') return std::nullopt;
  stamp.Year = *year;
  stamp.Month = *month;
  stamp.Day = *day;
  stamp.End = 10;
  if (!timeRequired && text.size() == 10) return stamp;
  if (text.size() < 19 || (text[10] != 'T' && text[10] != ' ')) return std::nullopt;
  const auto hour = ReadDigits(text, 11, 2);
  const auto minute = ReadDigits(text, 14, 2);
  const auto second = ReadDigits(text, 17, 2);
  if (!hour || !minute || !second || text[13] != ':' || text[16] != ':') return std::nullopt;
  stamp.Hour = *hour;
  stamp.Minute = *minute;
  stamp.Second = *second;
  stamp.End = 19;
  if (stamp.End < text.size() && text[stamp.End] == '.') {
    std::size_t pos = stamp.End + 1;
    std::int64_t scale = NanosPerSecond;
    while (pos < text.size() && IsDigit(text[pos]) && pos - stamp.End <= 9) {
      scale /= 10;
      stamp.Nanos += (text[pos] - '0') * scale;
      ++pos;
    }
    if (pos == stamp.End + 1 || (pos < text.size() && IsDigit(text[pos]))) return std::nullopt;
    stamp.End = pos;
  }
  return stamp;
}

// The stamp as UTC, local at zone; nullopt for an impossible date or time, or one
// outside the years a UtcNanos holds.
std::optional<UtcNanos> ToUtc(const Stamp& stamp, ZoneMinutes zone) {
  using namespace std::chrono;
  const year_month_day date{year{stamp.Year}, month{static_cast<unsigned>(stamp.Month)},
                            day{static_cast<unsigned>(stamp.Day)}};
  // A second of 60 is a leap second, which only ends a day's last minute.
  const bool leapSecond = stamp.Second == 60 && stamp.Hour == 23 && stamp.Minute == 59;
  if (!date.ok() || stamp.Hour > 23 || stamp.Minute > 59 || (stamp.Second > 59 && !leapSecond)) {
    return std::nullopt;
  }
  const std::int64_t seconds = static_cast<std::int64_t>(sys_days{date}.time_since_epoch().count()) * 86400 +
                               stamp.Hour * 3600 + stamp.Minute * 60 + stamp.Second - zone * 60;
  constexpr std::int64_t limit = std::numeric_limits<std::int64_t>::max() / NanosPerSecond - 1;
  if (seconds > limit || seconds < -limit) return std::nullopt;
  return seconds * NanosPerSecond + stamp.Nanos;
}

}  // namespace

std::optional<UtcNanos> ReadReceptionTime(std::string_view line, ZoneMinutes assumedZone) {
  const auto stamp = ReadDateTime(line, true);
  if (!stamp) return std::nullopt;
  std::size_t end = stamp->End;
  ZoneMinutes zone = assumedZone;
  if (end < line.size() && line[end] == 'Z') {
    zone = 0;
    ++end;
  } else if (line.substr(end, 4) == " UTC") {
    zone = 0;
    end += 4;
  } else if (const auto offset = ReadOffsetAt(line, end)) {
    zone = *offset;
    end += 6;
  }
  if (!EndsStamp(line, end)) return std::nullopt;
  return ToUtc(*stamp, zone);
}

std::optional<ZoneMinutes> ReadZoneOffset(std::string_view text) {
  if (text.size() != 6) return std::nullopt;
  return ReadOffsetAt(text, 0);
}

std::optional<UtcNanos> ReadUtcArgument(std::string_view text) {
  const auto date = ReadDateTime(text, false);
  if (date && date->End == text.size() && text.size() == 10) return ToUtc(*date, 0);
  const auto time = ReadReceptionTime(text, 0);
  if (!time) return std::nullopt;
  // The whole argument must be the stamp: a reading that stops early is a typing error.
  const auto stamp = ReadDateTime(text, true);
  std::size_t end = stamp->End;
  if (end < text.size() && text[end] == 'Z') {
    ++end;
  } else if (text.substr(end, 4) == " UTC") {
    end += 4;
  } else if (ReadOffsetAt(text, end)) {
    end += 6;
  }
  return end == text.size() ? time : std::nullopt;
}

std::string FormatUtc(UtcNanos time) {
  using namespace std::chrono;
  std::int64_t seconds = time / NanosPerSecond;
  std::int64_t nanos = time % NanosPerSecond;
  if (nanos < 0) {
    nanos += NanosPerSecond;
    --seconds;
  }
  std::int64_t days = seconds / 86400;
  std::int64_t rest = seconds % 86400;
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  const year_month_day date{sys_days{std::chrono::days{days}}};
  char text[64];
  int length = std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d",
                             static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                             static_cast<unsigned>(date.day()), static_cast<int>(rest / 3600),
                             static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60));
  if (nanos != 0) {
    int digits = 9;
    std::int64_t shown = nanos;
    while (digits > 3 && shown % 1000 == 0) {
      shown /= 1000;
      digits -= 3;
    }
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), ".%0*lld", digits,
                            static_cast<long long>(shown));
  }
  std::string result(text, static_cast<std::size_t>(length));
  result += 'Z';
  return result;
}

}  // namespace teska::archive
