// SPDX-License-Identifier: GPL-3.0-or-later
// The example SYST and MEMS frames every test starts from, the same frames at another
// mission time or with other values, and the receiver's time stamp in front of a line.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace teska::testing {

// The satellite's example frames, as a receiver writes them (mission time 725 and 3600).
inline constexpr const char* ExampleSystLine =
    "SYST 725 2 14 60 1 1A40 01F4 1980 0200 1900 0000 1880 0000 1800 0000 FF00 0000 0 0C00 0800 0100";
inline constexpr const char* ExampleMemsLine =
    "MEMS 3600 0.5 -0.25 0.1 25.1 25.3 25.0 2.45 2.51 3.30 0.1 -0.2 0.05 24.9 25.0 25.2 2.50 21.5 -3.2 40.1";

// line with the token of value index (0 is the mission time, right after the keyword)
// written as token instead; a line without that value is returned as it is.
inline std::string WithValue(std::string_view line, int index, std::string_view token) {
  std::size_t start = line.find(' ');
  for (int i = 0; i < index && start != std::string_view::npos; ++i) start = line.find(' ', start + 1);
  if (start == std::string_view::npos) return std::string(line);
  const std::size_t end = line.find(' ', start + 1);
  std::string changed(line.substr(0, start + 1));
  changed += token;
  if (end != std::string_view::npos) changed += line.substr(end);
  return changed;
}

// The example frames at another mission time.
inline std::string SystLineAt(long long missionTime) {
  return WithValue(ExampleSystLine, 0, std::to_string(missionTime));
}
inline std::string MemsLineAt(long long missionTime) {
  return WithValue(ExampleMemsLine, 0, std::to_string(missionTime));
}

// A line's keyword and its first values, as a receiver cut short writes them.
inline std::string FirstValues(std::string_view line, int values) {
  std::size_t end = line.find(' ');
  for (int i = 0; i < values && end != std::string_view::npos; ++i) end = line.find(' ', end + 1);
  return std::string(line.substr(0, end));
}

// A receiver's time stamp for a line, seconds after 2026-12-13 09:00:00.250 UTC:
// "2026-12-13 09:00:00.250 UTC " (a later day where the seconds reach it). Negative seconds:
// a line without one.
inline std::string ReceptionStamp(long long seconds) {
  if (seconds < 0) return {};
  const long long total = 9 * 3600 + seconds;
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::year{2026} / 12 / 13} +
                                         std::chrono::days{total / 86400}};
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02u-%02u %02lld:%02lld:%02lld.250 UTC ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), total % 86400 / 3600, total / 60 % 60, total % 60);
  return text;
}

}  // namespace teska::testing
