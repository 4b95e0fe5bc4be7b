// SPDX-License-Identifier: GPL-3.0-or-later
// How teska-decode tells what became of each log: a line for people, or JSON.
#pragma once

#include <cstdio>
#include <string>

#include "cli/decode_log.h"

namespace teska::cli {

// "2 frame lines longer than 64 KiB left out (lines 3, 7)": the lines an import passed over.
std::string TooLongLinesNote(const TooLongLines& lines);

// "pass.txt: 15 SYST, 30 MEMS frames; wrote pass.info, pass_syst.csv, pass_mems.csv"
std::string SummaryLine(const LogReport& report);

// One JSON object on one line: log, decoded, counts, dropped and damaged frames,
// report frame, files written, with limits the alarm reached and the excursions, and
// failures. Bytes that are not UTF-8 in a path read as
// U+FFFD; the path's exact bytes then stand beside it in base64 (log_base64,
// files_base64 with one entry per file, a failure's path_base64).
std::string JsonLine(const LogReport& report);

// "teska-decode: <path>: <reason>" for each failure, one per line.
std::string FailureLines(const LogReport& report);

// A line on a terminal that says which log is being decoded, rewritten in place and
// cleared at the end. Off a terminal it writes nothing at all.
class ProgressLine {
 public:
  ProgressLine(std::FILE* terminal, bool enabled) : terminal_(terminal), enabled_(enabled) {}
  ~ProgressLine() { Clear(); }
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  void Show(std::size_t index, std::size_t total, const std::string& log);
  void Clear();

 private:
  std::FILE* terminal_;
  bool enabled_;
  bool shown_ = false;
};

}  // namespace teska::cli
