// SPDX-License-Identifier: GPL-3.0-or-later
#include "present/trend/time_axis.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "present/chart_axis.h"

namespace teska::trend {
namespace {

constexpr double Minute = 60.0;
constexpr double Hour = 3600.0;
constexpr double Day = 86400.0;
// Round steps up to 100 days; longer views step in round numbers of days.
constexpr double Steps[] = {1,       2,          5,          10,          15,          30,
                            Minute,  2 * Minute, 5 * Minute, 10 * Minute, 15 * Minute, 30 * Minute,
                            Hour,    2 * Hour,   3 * Hour,   6 * Hour,    12 * Hour,   Day,
                            2 * Day, 5 * Day,    10 * Day,   20 * Day,    50 * Day,    100 * Day};
// Beyond this many seconds (about 30,000 years) labels give the seconds in exponent form:
// no calendar or day count is meant by them.
constexpr double LargestCalendarSeconds = 1e12;

// Takes the smallest table step that fits the span into mostTicks - 1 intervals. For example, a
// span of 3600 s with 7 ticks gives least 600 s, so 10 minutes. Past 100 days it uses
// RoundStepAtLeast on the count of days, scaled back to seconds.
double StepFor(double span, int mostTicks) {
  const double least = span / std::max(mostTicks - 1, 1);
  for (const double step : Steps) {
    if (step >= least) return step;
  }
  return RoundStepAtLeast(least / Day) * Day;
}

// snprintf cuts the text to the 96-byte buffer, so a long label is shortened rather than
// overrunning it.
std::string Printed(const char* format, auto... values) {
  char text[96];
  std::snprintf(text, sizeof text, format, values...);
  return text;
}

// Fields come from the rounded magnitude, with the sign put in front. So -90 s on a one-second
// step reads "-0 d 00:01:30". Coarser steps drop the finer fields.
std::string MissionLabel(double seconds, double step) {
  if (std::fabs(seconds) >= LargestCalendarSeconds) return Printed("%.6g s", seconds);
  const char* sign = seconds < 0 ? "-" : "";
  const auto whole = static_cast<long long>(std::llround(std::fabs(seconds)));
  const long long days = whole / 86400;
  const long long hours = whole / 3600 % 24;
  const long long minutes = whole / 60 % 60;
  const long long secs = whole % 60;
  if (step >= Day) return Printed("%s%lld d", sign, days);
  if (step >= Hour) return Printed("%s%lld d %02lld h", sign, days, hours);
  if (step >= Minute) return Printed("%s%lld d %02lld:%02lld", sign, days, hours, minutes);
  return Printed("%s%lld d %02lld:%02lld:%02lld", sign, days, hours, minutes, secs);
}

struct Civil {
  int Year;
  unsigned Month;
  unsigned Day;
  long long Hour;
  long long Minute;
  long long Second;
};

// Rounds to the nearest second, then floors the division by a day, so the time of day stays within
// 0 to 86399 before 1970 too. For example, -1 s gives day -1 and rest 86399: 1969-12-31 23:59:59.
Civil CivilOf(double seconds) {
  const auto whole = static_cast<long long>(std::floor(seconds + 0.5));
  const long long days = whole >= 0 ? whole / 86400 : -((-whole + 86399) / 86400);
  const long long rest = whole - days * 86400;
  const std::chrono::year_month_day date{std::chrono::sys_days{std::chrono::days{days}}};
  return {static_cast<int>(date.year()),
          static_cast<unsigned>(date.month()),
          static_cast<unsigned>(date.day()),
          rest / 3600,
          rest / 60 % 60,
          rest % 60};
}

// Day steps show the date with the year. Minute steps show month, day and time to the minute.
// Finer steps show only the time of day.
std::string UtcLabel(double seconds, double step) {
  if (std::fabs(seconds) >= LargestCalendarSeconds) return Printed("%.6g s", seconds);
  const Civil c = CivilOf(seconds);
  if (step >= Day) return Printed("%04d-%02u-%02u", c.Year, c.Month, c.Day);
  if (step >= Minute) return Printed("%02u-%02u %02lld:%02lld", c.Month, c.Day, c.Hour, c.Minute);
  return Printed("%02lld:%02lld:%02lld", c.Hour, c.Minute, c.Second);
}

}  // namespace

std::vector<TimeTick> TimeTicks(double left, double right, int mostTicks, TimeScale scale) {
  std::vector<TimeTick> ticks;
  if (mostTicks < 1 || !std::isfinite(left) || !std::isfinite(right) || !(right / 2 - left / 2 > 0.0))
    return ticks;
  const double span = 2 * (right / 2 - left / 2);
  const double step = StepFor(span, mostTicks);
  // Counted from a whole number of steps, never by adding: a step too fine to move a tick
  // cannot hold the loop.
  const double first = std::ceil(left / step);
  // At most mostTicks + 1 candidates are tried and at most mostTicks kept, so the loop is bounded
  // whatever the step.
  for (int k = 0; k <= mostTicks && static_cast<int>(ticks.size()) < mostTicks; ++k) {
    const double at = (first + k) * step;
    // A quotient that underflowed to 0 puts the first whole step below the view.
    if (at < left) continue;
    if (!(at <= right)) break;
    // A tick not above the one before means the step no longer moves the value at this magnitude.
    // Stopping there keeps the ticks strictly ascending.
    if (!ticks.empty() && !(at > ticks.back().At)) break;
    // Both Utc and OnBoard are labelled as calendar time.
    ticks.push_back({at, scale == TimeScale::Mission ? MissionLabel(at, step) : UtcLabel(at, step)});
  }
  return ticks;
}

std::string TimeText(double seconds, TimeScale scale, const NumberStyle& style) {
  if (!std::isfinite(seconds)) return {};
  // Mission time in a read-out follows the operator's number style. The UTC form below is written
  // the same way in every style.
  if (scale == TimeScale::Mission) return FormatElapsed(seconds, style);
  if (std::fabs(seconds) >= LargestCalendarSeconds) return Printed("%.6g s", seconds);
  const Civil c = CivilOf(seconds);
  return Printed("%04d-%02u-%02u %02lld:%02lld:%02lld UTC", c.Year, c.Month, c.Day, c.Hour, c.Minute,
                 c.Second);
}

}  // namespace teska::trend
