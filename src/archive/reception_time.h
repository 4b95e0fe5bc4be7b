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

// The reception time at the start of line: "YYYY-MM-DD hh:mm:ss", a "T" or one
// blank between date and time, optionally "." and 1 to 9 digits of the second,
// then optionally "Z", " UTC" or "+hh:mm" / "-hh:mm"; the stamp must end the line
// or be followed by a character that cannot continue it (a blank, a tab, "]"...).
// A stamp without a zone is taken as local time at assumedZone. Anything else,
// an impossible date or time included, is no reception time: nothing is guessed.
[[nodiscard]] std::optional<UtcNanos> ReadReceptionTime(std::string_view line, ZoneMinutes assumedZone);

// "+hh:mm" or "-hh:mm" (hh up to 23), as --assume-zone takes it.
[[nodiscard]] std::optional<ZoneMinutes> ReadZoneOffset(std::string_view text);

// A UTC time as a command line takes it: a reception time stamp as above (without a
// zone it is UTC), or a date alone (its midnight).
[[nodiscard]] std::optional<UtcNanos> ReadUtcArgument(std::string_view text);

// "YYYY-MM-DDThh:mm:ss[.fff[fff[fff]]]Z": the fraction in groups of three digits,
// as many as the time needs.
std::string FormatUtc(UtcNanos time);

}  // namespace teska::archive
