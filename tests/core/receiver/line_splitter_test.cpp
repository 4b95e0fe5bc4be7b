// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/receiver/line_splitter.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "core/receiver/line_decoder.h"

namespace teska::receiver {
namespace {

// Lines and Times are parallel: index i of each comes from the same TakeLine call.
class LineRecorder : public LineSink {
 public:
  void TakeLine(std::string_view line, UtcMillis time) override {
    Lines.emplace_back(line);
    Times.push_back(time);
  }
  std::vector<std::string> Lines;
  std::vector<UtcMillis> Times;
};

using Lines = std::vector<std::string>;

struct SplitCase {
  const char* Name;
  std::string Text;
  Lines Whole;   // the text ending where it ends: a datagram, a KISS payload
  Lines Stream;  // the text as the start of a stream: its unfinished last line waits
};

void PrintTo(const SplitCase& row, std::ostream* out) {
  *out << row.Name;
}

class SplitsText : public ::testing::TestWithParam<SplitCase> {};

// SplitText treats the text as complete, so a last line without an end is still given. Empty text
// gives no lines, and "\r\n" alone gives one empty line.
TEST_P(SplitsText, AtAnyLineEndTheLastLineEndingWithTheText) {
  Lines lines;
  SplitText(GetParam().Text, [&](std::string_view line) { lines.emplace_back(line); });
  EXPECT_EQ(lines, GetParam().Whole);
}

// The first piece takes every length from 0 to the whole text. The rest is then fed one byte, two
// bytes, or all at once at a time, since text.size() + 1 covers the remainder in one piece. Every
// split must give the Stream lines. For instance, a cut between the \r and \n of "a\r\nb\r\n" must
// not add an empty line.
TEST_P(SplitsText, AsAStreamCutAnywhere) {
  const std::string& text = GetParam().Text;
  for (std::size_t first = 0; first <= text.size(); ++first) {
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, text.size() + 1}) {
      StreamLineSplitter splitter;
      LineRecorder recorder;
      // The first piece may be empty when first is 0. It is still fed, so an empty Feed must
      // change nothing.
      splitter.Feed(std::string_view(text).substr(0, first), 7, recorder);
      for (std::size_t at = first; at < text.size(); at += piece) {
        splitter.Feed(std::string_view(text).substr(at, piece), 7, recorder);
      }
      EXPECT_EQ(recorder.Lines, GetParam().Stream) << "first piece " << first << ", then " << piece;
    }
  }
}

// CR, LF and CRLF each end a line. LF followed by CR counts as two ends, and CR CR LF gives "a"
// and then an empty line. Whole and Stream differ only in the unended last line, which a stream
// keeps waiting for its end.
INSTANTIATE_TEST_SUITE_P(
    Texts, SplitsText,
    ::testing::Values(
        SplitCase{"Empty", "", {}, {}}, SplitCase{"OneLineWithoutEnd", "SYST 1", {"SYST 1"}, {}},
        SplitCase{"CrLf", "a\r\nb\r\n", {"a", "b"}, {"a", "b"}},
        SplitCase{"Lf", "a\nb\n", {"a", "b"}, {"a", "b"}}, SplitCase{"Cr", "a\rb\r", {"a", "b"}, {"a", "b"}},
        SplitCase{"MixedEnds", "a\rb\nc\r\nd", {"a", "b", "c", "d"}, {"a", "b", "c"}},
        SplitCase{"LfCrIsTwoEnds", "a\n\rb\n", {"a", "", "b"}, {"a", "", "b"}},
        SplitCase{"EmptyLinesBetween", "a\n\n\r\nb\n", {"a", "", "", "b"}, {"a", "", "", "b"}},
        SplitCase{"OnlyALineEnd", "\r\n", {""}, {""}}, SplitCase{"CrCrLf", "a\r\r\n", {"a", ""}, {"a", ""}},
        SplitCase{"BinaryBytesStayInTheLine",
                  std::string("\x01\xFF\0z\n", 5),
                  {std::string("\x01\xFF\0z", 4)},
                  {std::string("\x01\xFF\0z", 4)}}),
    [](const auto& row) { return std::string(row.param.Name); });

// The line begun in the piece with time 1 is finished by the piece with time 2, so both lines
// carry 2.
TEST(StreamLineSplitter, GivesEachLineTheTimeOfThePieceThatEndedIt) {
  StreamLineSplitter splitter;
  LineRecorder recorder;
  splitter.Feed("first half", 1, recorder);
  splitter.Feed(" done\nsecond\n", 2, recorder);
  EXPECT_EQ(recorder.Lines, (Lines{"first half done", "second"}));
  EXPECT_EQ(recorder.Times, (std::vector<UtcMillis>{2, 2}));
}

// Unlike the KISS bound, this one counts only the line's bytes without its end, so a line of
// exactly MaxFrameBytes is kept. A line one byte longer is dropped and counted, and splitting
// resumes with "after".
TEST(StreamLineSplitter, DropsAndCountsALineLongerThanTheBoundAndKeepsOneAtIt) {
  StreamLineSplitter splitter;
  LineRecorder recorder;
  const std::string atBound(MaxFrameBytes, 'k');
  splitter.Feed(atBound + "\n" + std::string(MaxFrameBytes + 1, 'x') + "\r\nafter\n", 0, recorder);
  EXPECT_EQ(recorder.Lines, (Lines{atBound, "after"}));
  EXPECT_EQ(splitter.TooLong(), 1u);
}

// 4096 pieces of 4096 bytes, 16 MiB with no line end, must never raise Capacity above the bound.
// The first "\n" then ends the over-long line, which is counted once and never given, and "next"
// follows normally.
TEST(StreamLineSplitter, HoldsNoMoreThanTheBoundWhateverAPeerSends) {
  StreamLineSplitter splitter;
  LineRecorder recorder;
  const std::string flood(4096, 'f');
  for (int i = 0; i < 4096; ++i) {
    splitter.Feed(flood, 0, recorder);
    ASSERT_LE(splitter.Capacity(), MaxFrameBytes);
  }
  splitter.Feed("\nnext\n", 0, recorder);
  EXPECT_EQ(recorder.Lines, (Lines{"next"}));
  EXPECT_EQ(splitter.TooLong(), 1u);
}

// Reset returns true because the partial "hal" is dropped. The "f\n" that follows is therefore a
// line of its own.
TEST(StreamLineSplitter, DropsTheUnfinishedLineAtAResetNeverJoiningItToTheNext) {
  StreamLineSplitter splitter;
  LineRecorder recorder;
  splitter.Feed("whole\nhal", 0, recorder);
  EXPECT_TRUE(splitter.Reset());
  splitter.Feed("f\n", 0, recorder);
  EXPECT_EQ(recorder.Lines, (Lines{"whole", "f"}));
  EXPECT_FALSE(splitter.Reset());
}

// "a" was already given at its CR, so Reset finds nothing held and returns false. It must still
// forget the pending CR, so that the next stream's first LF ends an empty line instead of being
// taken as the rest of a CRLF.
TEST(StreamLineSplitter, ACrBeforeAResetDoesNotSwallowTheNextStreamsLf) {
  StreamLineSplitter splitter;
  LineRecorder recorder;
  splitter.Feed("a\r", 0, recorder);
  EXPECT_FALSE(splitter.Reset());
  splitter.Feed("\nb\n", 0, recorder);
  EXPECT_EQ(recorder.Lines, (Lines{"a", "", "b"}));
}

// The UDP decoder treats each Feed as a whole datagram, so "three" and "four\r" end with their
// datagram. The empty datagram fed at time 3 gives nothing. Since nothing is held between
// datagrams, Reset returns false and Capacity is 0.
TEST(DatagramDecoder, TakesEachDatagramWholeItsLastLineEndingWithIt) {
  const auto decoder = MakeLineDecoder(SourceKind::TextUdp);
  LineRecorder recorder;
  decoder->Feed("one\r\ntwo\nthree", 1, recorder);
  decoder->Feed("four\r", 2, recorder);
  decoder->Feed("", 3, recorder);
  decoder->Feed("five", 4, recorder);
  EXPECT_EQ(recorder.Lines, (Lines{"one", "two", "three", "four", "five"}));
  EXPECT_EQ(recorder.Times, (std::vector<UtcMillis>{1, 1, 1, 2, 4}));
  EXPECT_FALSE(decoder->Reset());
  EXPECT_EQ(decoder->Capacity(), 0u);
}

}  // namespace
}  // namespace teska::receiver
