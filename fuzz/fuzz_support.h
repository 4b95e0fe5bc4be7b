// SPDX-License-Identifier: GPL-3.0-or-later
// Checks shared by the ingestion fuzzers.
#pragma once

#include <stdlib.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "core/parser.h"
#include "core/records.h"

namespace teska::fuzz {

// A private folder under the temp directory for one fuzzer process, removed with its
// contents when the process ends normally (libFuzzer ends with exit(), which runs this).
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// The plain way to read text: every line, split at CR LF, CR or LF, to ClassifyLine; a
// last line without a line end with its end as lastLine says.
inline LoadState DecodeLineByLine(std::string_view text, LineEnding lastLine) {
  LoadState state;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = start;
    while (end < text.size() && text[end] != '\r' && text[end] != '\n') ++end;
    ClassifyLine(state, text.substr(start, end - start), end == text.size() ? lastLine : LineEnding::Written);
    if (end == text.size()) break;
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
  return state;
}

// Counts within the table, and records first..Count() hold finite values only.
inline void CheckRecords(const RecordTable& table, int first) {
  if (table.Count() < 0 || table.Count() > RecordCapacity) std::abort();
  for (int n = first; n <= table.Count(); ++n) {
    for (const double value : table(n).Value) {
      if (!std::isfinite(value)) std::abort();
    }
  }
}

inline void CheckSameTable(const RecordTable& a, const RecordTable& b) {
  if (a.Count() != b.Count() || a.Dropped() != b.Dropped()) std::abort();
  for (int n = 1; n <= a.Count(); ++n) {
    if (a(n).RawText != b(n).RawText || a(n).Present != b(n).Present) std::abort();
    if (std::memcmp(a(n).Value.data(), b(n).Value.data(), sizeof(double) * ValueCount) != 0) std::abort();
  }
}

// The ingested state must be exactly what plain line-by-line decoding gives.
inline void CheckSameAsLineByLine(const LoadState& ingested, std::string_view text, LineEnding lastLine) {
  const LoadState expected = DecodeLineByLine(text, lastLine);
  CheckRecords(ingested.SystRecords, 1);
  CheckRecords(ingested.MemsRecords, 1);
  CheckSameTable(ingested.SystRecords, expected.SystRecords);
  CheckSameTable(ingested.MemsRecords, expected.MemsRecords);
}

}  // namespace teska::fuzz
