// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/keyword_scan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace teska {

bool operator==(const KeywordLine& a, const KeywordLine& b) {
  return a.Start == b.Start && a.End == b.End && a.HasSyst == b.HasSyst && a.HasMems == b.HasMems;
}

void PrintTo(const KeywordLine& line, std::ostream* out) {
  *out << "[" << line.Start << ", " << line.End << ")" << (line.HasSyst ? " SYST" : "")
       << (line.HasMems ? " MEMS" : "");
}

void PrintTo(ScanPath path, std::ostream* out) {
  *out << ScanPathName(path);
}

namespace {

using namespace std::string_literals;

class CollectLines final : public KeywordLineSink {
 public:
  explicit CollectLines(char* data = nullptr) : data_(data) {}
  void Take(const KeywordLine& line) override {
    Lines.push_back(line);
    // As the decoder does: the line given may be changed in place.
    if (data_ != nullptr) std::memset(data_ + line.Start, 'S', line.End - line.Start);
  }
  std::vector<KeywordLine> Lines;

 private:
  char* data_;
};

// Plain line-by-line reading: split at every CR and LF, look for the keywords in a
// lower-cased copy of each line.
std::vector<KeywordLine> LinesReadOneByOne(const std::string& text) {
  std::vector<KeywordLine> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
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

// Scans a heap copy of exactly the text's bytes, so that the sanitizer catches any
// read past its end; the sink overwrites each line it is given.
std::vector<KeywordLine> Scan(const std::string& text, ScanPath path) {
  const auto copy = std::make_unique<char[]>(text.size());
  std::memcpy(copy.get(), text.data(), text.size());
  CollectLines sink(copy.get());
  ScanKeywordLines(std::string_view(copy.get(), text.size()), sink, path);
  return sink.Lines;
}

std::string Noise(std::size_t length) {
  std::string noise;
  for (std::size_t i = 0; i < length; ++i) noise += "x sy:mE.T-9"[i % 11];
  return noise;
}

class KeywordScan : public ::testing::TestWithParam<ScanPath> {};

// Offsets run across the 16-, 32- and 64-byte steps of every path and into the
// bytes that are scanned without a lookahead at the end of the buffer.
TEST_P(KeywordScan, FindsKeywordsAtEveryOffsetInAnyCase) {
  for (std::size_t offset = 0; offset < 200; ++offset) {
    for (const std::string keyword : {"SYST", "syst", "SyST", "sYsT", "MEMS", "mems", "mEmS", "MeMs"}) {
      const bool syst = (keyword[0] | 0x20) == 's';
      const std::string line = Noise(offset) + keyword;
      for (const std::string& after : {std::string(" 5\r\nSYS"), std::string(" 5"), std::string()}) {
        const std::vector<KeywordLine> expected{{0, line.size() + (after.empty() ? 0 : 2), syst, !syst}};
        ASSERT_EQ(Scan(line + after, GetParam()), expected) << line << after;
      }
    }
  }
}

TEST_P(KeywordScan, NearMissesAreNotKeywords) {
  for (const std::string& miss :
       {"SYS"s, "SYT"s, "SXST"s, "SYSS"s, "MEMT"s, "MEM S"s, "NEMS"s, "SY\nST"s, "ME\rMS"s, "S\0\0T"s,
        "\xd3YST"s, "\xf3yst"s, "3YST"s, "M\x85MS"s, "S\r\nT"s, "MEM"s}) {
    for (std::size_t offset = 0; offset < 140; ++offset) {
      const std::string text = Noise(offset) + miss + Noise(offset % 7);
      ASSERT_EQ(Scan(text, GetParam()), std::vector<KeywordLine>{}) << offset << ": " << text;
    }
  }
}

TEST_P(KeywordScan, SplitsLinesAtCrLfCrAndLfAndReportsBothKinds) {
  const std::string text = "a SYST 1\r\n\r\nb\rMEMS c\nx syst mems\n\nSYSTMEMS";
  const std::vector<KeywordLine> expected{
      {0, 8, true, false}, {14, 20, false, true}, {21, 32, true, true}, {34, 42, true, true}};
  EXPECT_EQ(Scan(text, GetParam()), expected);
}

TEST_P(KeywordScan, EmptyTextAndTextWithoutKeywordsGiveNoLines) {
  EXPECT_EQ(Scan("", GetParam()), std::vector<KeywordLine>{});
  EXPECT_EQ(Scan("\r\n", GetParam()), std::vector<KeywordLine>{});
  EXPECT_EQ(Scan(Noise(10000), GetParam()), std::vector<KeywordLine>{});
}

// Texts made of keyword letters, line ends and noise, long enough to span many
// batches, against plain line-by-line reading.
TEST_P(KeywordScan, FindsWhatLineByLineReadingFinds) {
  std::uint32_t seed = 12345;
  const std::string alphabet = "SYTMEsytme \r\nx";
  for (int round = 0; round < 300; ++round) {
    std::string text;
    const std::size_t length = round < 200 ? static_cast<std::size_t>(round) : 9000 + round * 7u;
    for (std::size_t i = 0; i < length; ++i) {
      seed = seed * 1103515245u + 12345u;
      text += alphabet[(seed >> 16) % alphabet.size()];
    }
    ASSERT_EQ(Scan(text, GetParam()), LinesReadOneByOne(text)) << "round " << round;
  }
}

TEST_P(KeywordScan, LongLineIsOneLineWithItsKeywordsFarApart) {
  const std::string text = "mems" + Noise(100000) + "SYST" + Noise(5000) + "\n" + Noise(3) + "SyST";
  const std::vector<KeywordLine> expected{{0, 105008, true, true}, {105009, text.size(), true, false}};
  EXPECT_EQ(Scan(text, GetParam()), expected);
}

INSTANTIATE_TEST_SUITE_P(EverySupportedPath, KeywordScan, ::testing::ValuesIn(SupportedScanPaths()),
                         [](const ::testing::TestParamInfo<ScanPath>& row) {
                           return std::string(ScanPathName(row.param));
                         });

TEST(SupportedScanPaths, AlwaysIncludeThePortablePathFirst) {
  const std::vector<ScanPath> paths = SupportedScanPaths();
  ASSERT_FALSE(paths.empty());
  EXPECT_EQ(paths.front(), ScanPath::Portable);
}

}  // namespace
}  // namespace teska
