// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/frame_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace teska {
namespace {

struct SeenLine {
  std::uint64_t Number = 0;
  std::uint64_t Offset = 0;
  std::string Text;
  bool Syst = false;
  bool Mems = false;
  bool operator==(const SeenLine&) const = default;
};

std::ostream& operator<<(std::ostream& out, const SeenLine& line) {
  return out << line.Number << "@" << line.Offset << ":" << line.Text;
}

class Collector final : public FrameLineSink {
 public:
  void Take(const FrameLine& line) override {
    Lines.push_back({line.Number, line.Offset, std::string(line.Text.data(), line.Text.size()), line.HasSyst,
                     line.HasMems});
  }
  std::vector<SeenLine> Lines;
};

// The same lines, read plainly one byte at a time: the reference for every case below.
std::vector<SeenLine> ReadPlainly(const std::string& text, bool finish) {
  std::vector<SeenLine> lines;
  std::uint64_t number = 1;
  std::size_t start = 0;
  auto close = [&](std::size_t end) {
    std::string line = text.substr(start, end - start);
    std::string upper = line;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const bool syst = upper.find("SYST") != std::string::npos;
    const bool mems = upper.find("MEMS") != std::string::npos;
    if (syst || mems) lines.push_back({number, start, line, syst, mems});
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    close(i);
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    ++number;
    start = i + 1;
  }
  if (finish && start < text.size()) close(text.size());
  return lines;
}

struct LineCase {
  const char* Name;
  std::string Text;
};

class FrameLineReading : public ::testing::TestWithParam<LineCase> {};

TEST_P(FrameLineReading, NumbersEveryFrameLineAsPlainReadingDoes) {
  const std::string& text = GetParam().Text;
  Collector whole;
  FrameLineReader reader(whole, {});
  reader.Feed(text);
  reader.Finish();
  EXPECT_EQ(whole.Lines, ReadPlainly(text, true));
}

// Split anywhere, in the middle of a CR LF too, the lines and their numbers stay the same.
TEST_P(FrameLineReading, GivesTheSameLinesWhereverThePiecesSplit) {
  const std::string& text = GetParam().Text;
  for (std::size_t split = 0; split <= text.size(); ++split) {
    Collector pieces;
    FrameLineReader reader(pieces, {});
    reader.Feed(text.substr(0, split));
    reader.Feed(text.substr(split));
    reader.Finish();
    EXPECT_EQ(pieces.Lines, ReadPlainly(text, true)) << "split at " << split;
  }
}

// A later reading that starts where an earlier one stopped goes on counting where it left off.
TEST_P(FrameLineReading, ResumesFromWhereAnEarlierReadingEnded) {
  const std::string& text = GetParam().Text;
  for (std::size_t split = 0; split <= text.size(); ++split) {
    Collector first;
    FrameLineReader before(first, {});
    before.Feed(text.substr(0, split));
    const LinePosition position = before.Position();
    ASSERT_LE(position.Offset, split);
    Collector second;
    FrameLineReader after(second, position);
    after.Feed(text.substr(position.Offset));
    after.Finish();
    std::vector<SeenLine> all = first.Lines;
    all.insert(all.end(), second.Lines.begin(), second.Lines.end());
    EXPECT_EQ(all, ReadPlainly(text, true)) << "split at " << split;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FrameLineReading,
    ::testing::Values(LineCase{"CrLf", "noise\r\nSYST 1 2\r\nmore\r\nMEMS 3 4\r\n"},
                      LineCase{"LoneCr", "noise\rSYST 1 2\rMEMS 3\r"},
                      LineCase{"LoneLf", "noise\nSYST 1 2\n\nMEMS 3\n"},
                      LineCase{"EmptyLinesBetween", "\r\n\r\n\r\rsyst 5\n\n\r\nMeMs 6\r\n"},
                      LineCase{"BothKeywordsOnOneLine", "2026-12-13 09:41:06 UTC SYST 1 MEMS 2\r\n"},
                      LineCase{"LastLineWithoutEnd", "noise\r\nSYST 1\r\nMEMS 2"},
                      LineCase{"CrThenLfAcrossAFrame", "SYST 1\r\r\nMEMS 2\n\rSYST 3"}),
    [](const auto& row) { return std::string(row.param.Name); });

// The lines a reading bound to longest bytes hands on, and the frame lines it passes over,
// read plainly: the reference for the cases below.
struct PlainBounded {
  std::vector<SeenLine> Taken;
  std::uint64_t TooLong = 0;
  std::vector<std::uint64_t> Numbers;
};

PlainBounded ReadPlainlyBounded(const std::string& text, std::size_t longest) {
  PlainBounded plain;
  for (const SeenLine& line : ReadPlainly(text, true)) {
    if (line.Text.size() <= longest) {
      plain.Taken.push_back(line);
      continue;
    }
    ++plain.TooLong;
    if (plain.Numbers.size() < TooLongLines::NumbersKept) plain.Numbers.push_back(line.Number);
  }
  return plain;
}

struct LongLineCase {
  const char* Name;
  std::string Text;
};

void PrintTo(const LongLineCase& row, std::ostream* out) {
  *out << row.Name;
}

class LongLines : public ::testing::TestWithParam<LongLineCase> {};

constexpr std::size_t Longest = 64;

std::string Filler(std::size_t bytes) {
  std::string filler;
  while (filler.size() < bytes) filler += "abcdefghij 0123456789 ";
  return filler.substr(0, bytes);
}

// A line longer than the bound is never handed on nor held whole, wherever the pieces split
// it; a frame line among them is counted and named by its number, and every other line keeps
// its number, as does a reading resumed after it.
TEST_P(LongLines, ArePassedOverAndTold) {
  const std::string& text = GetParam().Text;
  const PlainBounded plain = ReadPlainlyBounded(text, Longest);
  for (const std::size_t piece :
       {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{64}, std::size_t{1000}}) {
    Collector lines;
    FrameLineReader reader(lines, {});
    reader.PassOverLinesLongerThan(Longest);
    for (std::size_t at = 0; at < text.size(); at += piece) reader.Feed(text.substr(at, piece));
    reader.Finish();
    EXPECT_EQ(lines.Lines, plain.Taken) << "pieces of " << piece;
    EXPECT_EQ(reader.TooLong().Count, plain.TooLong) << "pieces of " << piece;
    EXPECT_EQ(reader.TooLong().First, plain.Numbers) << "pieces of " << piece;
  }
  for (std::size_t split = 0; split <= text.size(); split += 5) {
    Collector first;
    FrameLineReader before(first, {});
    before.PassOverLinesLongerThan(Longest);
    before.Feed(text.substr(0, split));
    Collector second;
    FrameLineReader after(second, before.Position());
    after.PassOverLinesLongerThan(Longest);
    after.Feed(text.substr(before.Position().Offset));
    after.Finish();
    std::vector<SeenLine> all = first.Lines;
    all.insert(all.end(), second.Lines.begin(), second.Lines.end());
    EXPECT_EQ(all, plain.Taken) << "split at " << split;
    EXPECT_EQ(before.TooLong().Count + after.TooLong().Count, plain.TooLong) << "split at " << split;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LongLines,
    ::testing::Values(LongLineCase{"KeywordAtTheStart", "SYST 1\r\nSYST " + Filler(300) + "\r\nMEMS 2\r\n"},
                      LongLineCase{"KeywordInTheMiddle",
                                   "SYST 1\r\n" + Filler(150) + " mems 9 " + Filler(150) + "\nSYST 3\r\n"},
                      LongLineCase{"KeywordAtTheEnd", Filler(200) + "SYST\rSYST 4\r"},
                      LongLineCase{"NoKeyword", "SYST 1\r\n" + Filler(500) + "\r\nSYST 2\r\n"},
                      LongLineCase{"JustTooLong", "SYST " + Filler(Longest - 4) + "\r\nSYST " +
                                                      Filler(Longest - 5) + "\r\n"},
                      LongLineCase{"ManyLongLines",
                                   [] {
                                     std::string text;
                                     for (int i = 0; i < 14; ++i)
                                       text += "x\r\nSYST " + std::to_string(i) + Filler(90) + "\r\n";
                                     return text + "SYST 99\r\n";
                                   }()},
                      LongLineCase{"AnUnfinishedLongLastLine", "SYST 1\r\nMEMS " + Filler(400)},
                      LongLineCase{"CrThenLfAfterALongLine",
                                   "SYST " + Filler(100) + "\r\nMEMS 2\r\r\nSYST 3"}),
    [](const auto& row) { return std::string(row.param.Name); });

// A log's last line without its line end is handed on as such; a reading that ends for now
// stays before it, so that a later one reads it again, grown.
TEST(FrameLineReader, HandsOnAnUnfinishedLastLineAndCanStayBeforeIt) {
  struct Ends final : FrameLineSink {
    void Take(const FrameLine& line) override { Seen.emplace_back(line.Number, line.End); }
    std::vector<std::pair<std::uint64_t, LineEnding>> Seen;
  };
  Ends finished;
  FrameLineReader reader(finished, {});
  reader.Feed("SYST 1\r\nSYST 2 3");
  reader.Finish();
  EXPECT_EQ(finished.Seen, (std::vector<std::pair<std::uint64_t, LineEnding>>{{1, LineEnding::Written},
                                                                              {2, LineEnding::Missing}}));
  EXPECT_EQ(reader.Position(), (LinePosition{16, 2, false}));
  Ends forNow;
  FrameLineReader resumable(forNow, {});
  resumable.Feed("SYST 1\r\nSYST 2 3");
  resumable.EndBeforeUnfinishedLine();
  EXPECT_EQ(forNow.Seen, finished.Seen);
  EXPECT_EQ(resumable.Position(), (LinePosition{8, 1, false}));
}

// Only complete lines count until the input ends: a half-written last line waits.
TEST(FrameLineReader, LeavesAnUnfinishedLastLineForLater) {
  Collector lines;
  FrameLineReader reader(lines, {});
  reader.Feed("SYST 1\r\nSYST 2 3");
  EXPECT_EQ(lines.Lines.size(), 1u);
  EXPECT_EQ(reader.Position(), (LinePosition{8, 1, false}));
  EXPECT_EQ(reader.CarriedBytes(), 8u);
}

// Unlike a load, no table bounds it: every frame line of a long log is handed on.
TEST(FrameLineReader, HandsOnEveryFrameOfALongLog) {
  std::string text;
  for (int i = 1; i <= 5000; ++i) text += "x\r\nSYST " + std::to_string(i) + "\r\n";
  Collector lines;
  FrameLineReader reader(lines, {});
  reader.Feed(text);
  reader.Finish();
  ASSERT_EQ(lines.Lines.size(), 5000u);
  EXPECT_EQ(lines.Lines.back().Number, 10000u);
  EXPECT_EQ(lines.Lines.back().Text, "SYST 5000");
}

}  // namespace
}  // namespace teska
