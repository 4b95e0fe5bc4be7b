// SPDX-License-Identifier: GPL-3.0-or-later
// Small logs on disk for the command-line decoder's tests.
#pragma once

#include <string>

#include "support/example_frames.h"
#include "support/test_support.h"

namespace teska::testing {

// SYST frame i carries the mission time 724 + i (frame 1 is the example frame); MEMS frame i
// the time 3600 + i.
inline std::string SystFrameLine(int i) {
  return SystLineAt(724 + i);
}

inline std::string MemsFrameLine(int i) {
  return MemsLineAt(3600 + i);
}

// A receiver log: a noise line, then syst SYST and mems MEMS frames interleaved, CR LF line ends.
inline std::string ReceiverLog(int syst, int mems) {
  std::string log = "2026-12-13 09:41:05 UTC AOS TESKA-5 el 0.0\r\n";
  for (int i = 1; i <= std::max(syst, mems); ++i) {
    if (i <= syst) log += "DATA " + SystFrameLine(i) + "\r\n";
    if (i <= mems) log += "DATA " + MemsFrameLine(i) + "\r\n";
  }
  return log;
}

inline int CountLines(const std::string& text) {
  int lines = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++lines;
  return lines;
}

// The first line of a file, without its CR LF.
inline std::string FirstLine(const std::string& text) {
  return text.substr(0, text.find("\r\n"));
}

}  // namespace teska::testing
