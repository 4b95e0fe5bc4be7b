// SPDX-License-Identifier: GPL-3.0-or-later
// Fast, ASCII-case-insensitive search for the lines of raw received text that hold
// a frame keyword.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace teska {

// The ways a processor can run the scan. Every path finds exactly the same lines;
// the fastest one the processor supports is chosen when the program runs.
enum class ScanPath { Portable, Sse2, Avx2, Avx512 };

// The name of a path, for test names and benchmark labels.
std::string_view ScanPathName(ScanPath path);

// The paths this processor can run, slowest first: the last is the fastest.
std::vector<ScanPath> SupportedScanPaths();

// A line that holds "SYST" or "MEMS" (in any letter case) at least once.
struct KeywordLine {
  std::size_t Start = 0;
  std::size_t End = 0;  // its CR or LF, or the end of the text
  bool HasSyst = false;
  bool HasMems = false;
};

// Receives the lines a scan finds, in text order. It may change the bytes of the
// line it is given (but no others) before the scan goes on.
class KeywordLineSink {
 public:
  virtual void Take(const KeywordLine& line) = 0;

 protected:
  ~KeywordLineSink() = default;
};

// Hands every line of text that holds a frame keyword to sink, in one pass that
// finds the keywords and the line ends (CR or LF) together. Lines without a
// keyword are never reported.
void ScanKeywordLines(std::string_view text, KeywordLineSink& sink);

// The same on a chosen path, which must be one of SupportedScanPaths().
void ScanKeywordLines(std::string_view text, KeywordLineSink& sink, ScanPath path);

}  // namespace teska
