// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes through every keyword scan path this processor runs: each must
// find exactly the lines that plain line-by-line reading finds.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/keyword_scan.h"

namespace {

class CollectLines final : public teska::KeywordLineSink {
 public:
  void Take(const teska::KeywordLine& line) override { Lines.push_back(line); }
  std::vector<teska::KeywordLine> Lines;
};

bool Same(const teska::KeywordLine& a, const teska::KeywordLine& b) {
  return a.Start == b.Start && a.End == b.End && a.HasSyst == b.HasSyst && a.HasMems == b.HasMems;
}

std::vector<teska::KeywordLine> LinesReadOneByOne(const std::string& text) {
  std::vector<teska::KeywordLine> lines;
  for (std::size_t start = 0; start <= text.size();) {
    const std::size_t end = std::min(text.find_first_of("\r\n", start), text.size());
    std::string line = text.substr(start, end - start);
    std::transform(line.begin(), line.end(), line.begin(), [](unsigned char c) { return std::tolower(c); });
    const bool syst = line.find("syst") != std::string::npos;
    const bool mems = line.find("mems") != std::string::npos;
    if (syst || mems) lines.push_back({start, end, syst, mems});
    start = end + 1;
  }
  return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<teska::KeywordLine> expected = LinesReadOneByOne(text);
  for (const teska::ScanPath path : teska::SupportedScanPaths()) {
    // A copy of exactly the input's size, so that a read past its end is caught.
    const auto copy = std::make_unique<char[]>(size);
    if (size > 0) std::memcpy(copy.get(), data, size);
    CollectLines sink;
    teska::ScanKeywordLines(std::string_view(copy.get(), size), sink, path);
    if (!std::equal(sink.Lines.begin(), sink.Lines.end(), expected.begin(), expected.end(), Same))
      std::abort();
  }
  return 0;
}
