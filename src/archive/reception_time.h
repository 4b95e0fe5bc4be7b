// SPDX-License-Identifier: GPL-3.0-or-later
// The time a receiver wrote at the start of a log line, and the UTC times the
// archive reads and writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace teska::archive {

// A moment in UTC: nanoseconds since 1970-01-01 00:00:00 UTC (years 1678 to 2261).
using UtcNanos = std::int64_t;

// An offset from UTC in minutes, as in "+02:00" (120) or "-05:30" (-330).
using ZoneMinutes = int;

// What the start of a line says of when it was received.
struct LineTime {
  std::optional<UtcNanos> Time;  // none: no stamp, or a stamp whose zone is unknown
  // The stamp names a time zone by an abbreviation this program does not know (EST, IST,
  // CST...): what it means cannot be told, so the line gets no time rather than a shifted one.
  bool UnknownZone = false;
};

// The reception time at the start of line: "YYYY-MM-DD hh:mm:ss", a "T" or one blank
// between date and time, optionally "." and 1 to 9 digits of the second, then optionally
// a zone, after one blank or none: "Z", "UTC" or "GMT" in any letter case, "+hh:mm",
// "-hh:mm", "+hhmm" or "-hhmm", or one of the fixed offsets FixedZones lists. The stamp
// (with its zone) must end the line or be followed by a character that cannot continue it
// (a blank, a tab, "]"...). Another word after the blank ("DATA", "RX") is no zone, and a
// stamp without a zone is taken as local time at assumedZone. Anything else, an impossible
// date or time or a broken offset included, is no reception time: nothing is guessed.
[[nodiscard]] LineTime ReadLineTime(std::string_view line, ZoneMinutes assumedZone);

// ReadLineTime's time alone.
[[nodiscard]] std::optional<UtcNanos> ReadReceptionTime(std::string_view line, ZoneMinutes assumedZone);

// The zone abbreviations read as fixed offsets, whatever the date: in capitals only, so
// that a word ("west") is never taken for one.
struct FixedZone {
  std::string_view Name;
  ZoneMinutes Offset;
};
inline constexpr FixedZone FixedZones[] = {{"CET", 60},   {"CEST", 120}, {"EET", 120},
                                           {"EEST", 180}, {"WET", 0},    {"WEST", 60}};

// "+hh:mm" or "-hh:mm" (hh up to 23), as --assume-zone takes it.
[[nodiscard]] std::optional<ZoneMinutes> ReadZoneOffset(std::string_view text);

// A UTC time as a command line takes it: a reception time stamp as above, the whole
// argument (without a zone it is UTC; a zone this program does not know is refused), or a
// date alone (its midnight).
[[nodiscard]] std::optional<UtcNanos> ReadUtcArgument(std::string_view text);

// "YYYY-MM-DDThh:mm:ss[.fff[fff[fff]]]Z": the fraction in groups of three digits,
// as many as the time needs.
std::string FormatUtc(UtcNanos time);

}  // namespace teska::archive
