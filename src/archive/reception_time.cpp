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

// "+hh:mm" or "+hhmm" (or with "-") at pos, hh up to 23 and mm up to 59; its length.
struct Offset {
  ZoneMinutes Minutes = 0;
  std::size_t Length = 0;
};

std::optional<Offset> ReadOffsetAt(std::string_view text, std::size_t pos, bool colonRequired) {
  if (pos >= text.size() || (text[pos] != '+' && text[pos] != '-')) return std::nullopt;
  const auto hours = ReadDigits(text, pos + 1, 2);
  const bool colon = pos + 3 < text.size() && text[pos + 3] == ':';
  if (colonRequired && !colon) return std::nullopt;
  const auto minutes = ReadDigits(text, pos + (colon ? 4 : 3), 2);
  if (!hours || !minutes || *hours > 23 || *minutes > 59) return std::nullopt;
  const int offset = *hours * 60 + *minutes;
  return Offset{text[pos] == '-' ? -offset : offset, colon ? std::size_t{6} : std::size_t{5}};
}

bool SameLetters(std::string_view word, std::string_view capitals) {
  if (word.size() != capitals.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i] >= 'a' && word[i] <= 'z' ? static_cast<char>(word[i] - 'a' + 'A') : word[i];
    if (c != capitals[i]) return false;
  }
  return true;
}

// Abbreviations of time zones in common use that this program does not read: a stamp that
// names one gets no time, since most stand for more than one offset (IST, CST, BST), or
// for one that changes with the season.
constexpr std::string_view UnknownZoneNames[] = {
    "ACDT", "ACST", "ADT", "AEDT", "AEST", "AKDT", "AKST", "ART", "AST", "AWST", "BRT",  "BST",  "CAT",
    "CDT",  "CLST", "CLT", "CST",  "EAT",  "EDT",  "EST",  "GST", "HDT", "HKT",  "HST",  "ICT",  "IDT",
    "IRST", "IST",  "JST", "KST",  "MDT",  "MSK",  "MST",  "NDT", "NPT", "NST",  "NZDT", "NZST", "PDT",
    "PET",  "PHT",  "PKT", "PST",  "SAST", "SGT",  "WAT",  "WIB", "WIT", "WITA"};

// What stands at pos of a line, just after a stamp's time.
struct ZoneReading {
  enum Kind { None, Known, Unknown, Broken } Is = None;
  ZoneMinutes Minutes = 0;
  std::size_t End = 0;  // after the zone; for None, where the stamp ends
};

// The zone word at pos, up to the first character that is not a letter.
ZoneReading ReadZoneWord(std::string_view text, std::size_t pos) {
  std::size_t end = pos;
  while (end < text.size() && IsLetter(text[end])) ++end;
  const std::string_view word = text.substr(pos, end - pos);
  for (const std::string_view utc : {"Z", "UTC", "GMT"}) {
    if (SameLetters(word, utc)) return {ZoneReading::Known, 0, end};
  }
  for (const FixedZone& zone : FixedZones) {
    if (word == zone.Name) return {ZoneReading::Known, zone.Offset, end};
  }
  for (const std::string_view name : UnknownZoneNames) {
    if (word == name) return {ZoneReading::Unknown, 0, end};
  }
  return {ZoneReading::None, 0, pos};
}

// The zone that begins at pos: an offset or a zone word, else none (the stamp then ends at
// pos). An offset that follows a blank must be whole and end the stamp, else it is no zone:
// a receiver may write a signal level there ("-117.8 dBm").
ZoneReading ReadZoneBeginningAt(std::string_view text, std::size_t pos, bool afterBlank) {
  if (text[pos] == '+' || text[pos] == '-') {
    const auto offset = ReadOffsetAt(text, pos, false);
    if (offset && (!afterBlank || EndsStamp(text, pos + offset->Length)))
      return {ZoneReading::Known, offset->Minutes, pos + offset->Length};
    if (!afterBlank && pos + 1 < text.size() && IsDigit(text[pos + 1])) return {ZoneReading::Broken, 0, pos};
  } else if (IsLetter(text[pos])) {
    return ReadZoneWord(text, pos);
  }
  return {ZoneReading::None, 0, pos};
}

// The zone after a stamp's time at pos: at once, or after one blank. After the blank, what
// is no zone (a word such as "DATA") leaves the stamp ended before the blank.
ZoneReading ReadZoneAt(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return {ZoneReading::None, 0, pos};
  if (text[pos] != ' ') return ReadZoneBeginningAt(text, pos, false);
  if (pos + 1 >= text.size()) return {ZoneReading::None, 0, pos};
  const ZoneReading after = ReadZoneBeginningAt(text, pos + 1, true);
  return after.Is == ZoneReading::None ? ZoneReading{ZoneReading::None, 0, pos} : after;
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

LineTime ReadLineTime(std::string_view line, ZoneMinutes assumedZone) {
  const auto stamp = ReadDateTime(line, true);
  if (!stamp) return {};
  const ZoneReading zone = ReadZoneAt(line, stamp->End);
  if (zone.Is == ZoneReading::Broken || !EndsStamp(line, zone.End)) return {};
  if (zone.Is == ZoneReading::Unknown) return {std::nullopt, true};
  return {ToUtc(*stamp, zone.Is == ZoneReading::Known ? zone.Minutes : assumedZone), false};
}

std::optional<UtcNanos> ReadReceptionTime(std::string_view line, ZoneMinutes assumedZone) {
  return ReadLineTime(line, assumedZone).Time;
}

std::optional<ZoneMinutes> ReadZoneOffset(std::string_view text) {
  const auto offset = ReadOffsetAt(text, 0, true);
  if (!offset || offset->Length != text.size()) return std::nullopt;
  return offset->Minutes;
}

std::optional<UtcNanos> ReadUtcArgument(std::string_view text) {
  const auto date = ReadDateTime(text, false);
  if (date && date->End == text.size() && text.size() == 10) return ToUtc(*date, 0);
  const auto stamp = ReadDateTime(text, true);
  if (!stamp) return std::nullopt;
  // The whole argument must be the stamp: a reading that stops early is a typing error.
  const ZoneReading zone = ReadZoneAt(text, stamp->End);
  if (zone.Is == ZoneReading::Broken || zone.Is == ZoneReading::Unknown || zone.End != text.size())
    return std::nullopt;
  return ToUtc(*stamp, zone.Is == ZoneReading::Known ? zone.Minutes : 0);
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
