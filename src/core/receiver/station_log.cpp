// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/receiver/station_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <system_error>

namespace teska::receiver {
namespace {

// Milliseconds in one day: 24 × 3600 × 1000.
constexpr UtcMillis MillisPerDay = 86'400'000;
// Enough names for every connection started within one second.
constexpr int NameAttempts = 1000;

struct CivilTime {
  std::chrono::year_month_day Date;
  int Hour = 0, Minute = 0, Second = 0, Millis = 0;
};

// Division truncates toward zero, so a negative time is moved to a non-negative rest and the day
// before: -1 gives day -1 and 86,399,999 ms, that is 1969-12-31 23:59:59.999.
CivilTime CivilTimeOf(UtcMillis time) {
  UtcMillis days = time / MillisPerDay;
  UtcMillis rest = time % MillisPerDay;
  if (rest < 0) {
    rest += MillisPerDay;
    --days;
  }
  // rest is below 86,400,000, so it fits in an int.
  const auto ms = static_cast<int>(rest);
  return {std::chrono::year_month_day{std::chrono::sys_days{std::chrono::days{days}}}, ms / 3'600'000,
          ms / 60'000 % 60, ms / 1000 % 60, ms % 1000};
}

int YearOf(const CivilTime& time) {
  return static_cast<int>(time.Date.year());
}
unsigned MonthOf(const CivilTime& time) {
  return static_cast<unsigned>(time.Date.month());
}
unsigned DayOf(const CivilTime& time) {
  return static_cast<unsigned>(time.Date.day());
}

// Writes all of bytes; the bytes written before a failure, and the errno (0 when all went).
std::size_t WriteAll(int fd, std::string_view bytes, int& error) {
  std::size_t written = 0;
  error = 0;
  while (written < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      error = count < 0 ? errno : EIO;
      break;
    }
    written += static_cast<std::size_t>(count);
  }
  return written;
}

// Without a string of its own: a line's time costs no allocation.
void AppendReceptionTime(std::string& out, UtcMillis time) {
  const CivilTime civil = CivilTimeOf(time);
  // 48 bytes hold the 27 characters of "YYYY-MM-DD HH:MM:SS.mmm UTC", with room for a wider year.
  char text[48];
  const int length =
      std::snprintf(text, sizeof text, "%04d-%02u-%02u %02d:%02d:%02d.%03d UTC", YearOf(civil),
                    MonthOf(civil), DayOf(civil), civil.Hour, civil.Minute, civil.Second, civil.Millis);
  out.append(text, static_cast<std::size_t>(length));
}

}  // namespace

std::string FormatReceptionTime(UtcMillis time) {
  std::string text;
  AppendReceptionTime(text, time);
  return text;
}

std::string StationLogName(UtcMillis start, int attempt) {
  const CivilTime civil = CivilTimeOf(start);
  char text[64];
  // Time 0 gives "1970-01-01_00-00-00Z".
  int length = std::snprintf(text, sizeof text, "%04d-%02u-%02u_%02d-%02d-%02dZ", YearOf(civil),
                             MonthOf(civil), DayOf(civil), civil.Hour, civil.Minute, civil.Second);
  // Attempt 1 has no suffix; attempt 3 puts "-3" right after the "Z", before ".txt".
  if (attempt > 1) {
    length += std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "-%d", attempt);
  }
  return std::string(text, static_cast<std::size_t>(length)) + ".txt";
}

StationLog::StationLog(Descriptor file, std::string path) : file_(std::move(file)), path_(std::move(path)) {}

std::optional<IoFailure> StationLog::Append(std::string_view line, UtcMillis time) {
  // buffer_ is reused from call to call, so it keeps its capacity and a line usually needs no new
  // allocation.
  buffer_.clear();
  // The previous write stopped inside a line; a CR LF ends that part so this line starts on its
  // own.
  if (cutLine_) buffer_ += "\r\n";
  AppendReceptionTime(buffer_, time);
  buffer_ += ' ';
  const std::size_t before = buffer_.size();
  // NUL bytes are skipped, and the count left out is the line's length minus what was copied:
  // "a\0b" copies 2 and adds 1.
  std::copy_if(line.begin(), line.end(), std::back_inserter(buffer_), [](char c) { return c != '\0'; });
  nulBytesDropped_ += line.size() - (buffer_.size() - before);
  buffer_ += "\r\n";
  int error = 0;
  const std::size_t written = WriteAll(file_.Get(), buffer_, error);
  // Only a complete write clears cutLine_.
  if (error == 0) {
    cutLine_ = false;
    return std::nullopt;
  }
  // A failure before any byte was written leaves the file as it was, so cutLine_ keeps its earlier
  // value.
  if (written > 0) cutLine_ = true;
  return FailureFromErrno(path_, error);
}

OpenedStationLog OpenStationLog(const std::string& path) {
  // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of stalling the open.
  Descriptor file(
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666));
  if (!file.Valid()) {
    const int error = errno;
    // With O_NONBLOCK, opening a FIFO that has no reader fails with ENXIO, which is reported as
    // not a regular file.
    if (error == ENXIO) return {std::nullopt, IoFailure{path, IoError::NotARegularFile}};
    return {std::nullopt, FailureFromErrno(path, error)};
  }
  struct stat info {};
  if (::fstat(file.Get(), &info) != 0) return {std::nullopt, FailureFromErrno(path, errno)};
  // fstat checks the file that was actually opened, after any symbolic link was followed.
  if (!S_ISREG(info.st_mode)) return {std::nullopt, IoFailure{path, IoError::NotARegularFile}};
  return {StationLog(std::move(file), path), std::nullopt};
}

OpenedStationLog CreateStationLog(const std::string& folder, UtcMillis start) {
  std::error_code made;
  // With an error_code, create_directories reports instead of throwing, and an existing folder is
  // no error.
  std::filesystem::create_directories(folder, made);
  if (made) return {std::nullopt, IoFailure{folder, made}};
  // O_CREAT with O_EXCL fails with EEXIST on any existing name, a link included, and O_NOFOLLOW
  // keeps a link from being followed; EEXIST moves on to the next number, while any other errno
  // stops the search.
  for (int attempt = 1; attempt <= NameAttempts; ++attempt) {
    const std::string path = (std::filesystem::path(folder) / StationLogName(start, attempt)).string();
    Descriptor file(::open(path.c_str(),
                           O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666));
    if (file.Valid()) return {StationLog(std::move(file), path), std::nullopt};
    const int error = errno;
    if (error != EEXIST) return {std::nullopt, FailureFromErrno(path, error)};
  }
  // When all 1000 names are taken, the failure names the first candidate with EEXIST.
  return {std::nullopt,
          FailureFromErrno((std::filesystem::path(folder) / StationLogName(start, 1)).string(), EEXIST)};
}

}  // namespace teska::receiver
