// SPDX-License-Identifier: GPL-3.0-or-later
// When teska-decode --connect adds what arrived to the mission archive.
#pragma once

#include <chrono>
#include <cstdint>

namespace teska::cli {

// What arrived goes into the archive, in one import, every ImportInterval, or once
// ImportLines lines arrived since the last import, whichever comes first; never while
// nothing arrived, so that a quiet station does not read its log again for nothing.
class ImportSchedule {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr std::chrono::seconds ImportInterval{10};
  static constexpr std::uint64_t ImportLines = 1000;

  explicit ImportSchedule(Clock::time_point start) : lastTime_(start) {}

  // Whether an import is due now, with lines received so far.
  bool Due(Clock::time_point now, std::uint64_t lines) const {
    return lines > lastLines_ && (now >= NextTime() || lines >= NextLines());
  }
  // An import began at now, when lines had been received: it takes every line before.
  void Imported(Clock::time_point now, std::uint64_t lines) {
    lastTime_ = now;
    lastLines_ = lines;
  }
  // The time and the count of lines at which the next import falls due, if lines arrived.
  Clock::time_point NextTime() const { return lastTime_ + ImportInterval; }
  std::uint64_t NextLines() const { return lastLines_ + ImportLines; }
  // Lines received but not yet in an import.
  bool Waiting(std::uint64_t lines) const { return lines > lastLines_; }
  // The count of lines at which a run that sleeps must be woken, with lines received so
  // far: the first line after an import, whose time is then waited for, and while lines
  // wait, the one that makes the import due at once.
  std::uint64_t WakeAtLines(std::uint64_t lines) const {
    return Waiting(lines) ? NextLines() : lastLines_ + 1;
  }

 private:
  Clock::time_point lastTime_;
  std::uint64_t lastLines_ = 0;
};

}  // namespace teska::cli
