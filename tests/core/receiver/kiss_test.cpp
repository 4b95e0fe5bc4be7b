// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/receiver/kiss.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "support/receiver_test_support.h"

namespace teska::receiver {
namespace {

using testing::Ax25Address;
using testing::Ax25Ui;
using testing::DataFrame;
using testing::KissFrame;
using testing::PassTime;
using testing::StampFrame;

// Builds a string from int byte values, each cast to char, so bytes such as 0xC0 can be written as
// plain numbers.
std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes += static_cast<char>(value);
  return bytes;
}

// Views the string's own storage as unsigned bytes without copying, so the span is valid only
// while the string lives.
std::span<const std::uint8_t> AsBytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Copies every frame the deframer hands over into Frames, in order, so a test can compare them
// after Feed returns.
class FrameRecorder : public KissFrameSink {
 public:
  void TakeFrame(std::span<const std::uint8_t> frame) override {
    Frames.emplace_back(reinterpret_cast<const char*>(frame.data()), frame.size());
  }
  std::vector<std::string> Frames;
};

// The ways of cutting stream into pieces that a test can afford: whole, in two at every
// point (of a long stream: near its ends, and every few kilobytes between), and one byte
// at a time.
std::vector<std::vector<std::string>> Cuts(const std::string& stream) {
  // These bound the number of two-piece cuts. For a 10,000-byte stream the cuts fall at 1 to 299,
  // at 9701 to 9999, and at 4093 and 8186, plus the whole stream and the byte-by-byte split.
  constexpr std::size_t Near = 300;
  constexpr std::size_t Stride = 4093;
  std::vector<std::vector<std::string>> cuts{{stream}};
  for (std::size_t at = 1; at < stream.size(); ++at) {
    // A stream shorter than 600 bytes has every cut point within 300 of one end, so all of its
    // two-piece cuts are tried.
    const bool near = at < Near || stream.size() - at < Near;
    if (near || at % Stride == 0) cuts.push_back({stream.substr(0, at), stream.substr(at)});
  }
  // The last way of cutting gives one byte per piece. State must then carry across every boundary,
  // for example between an escape byte and the byte after it.
  std::vector<std::string> bytes;
  for (const char c : stream) bytes.emplace_back(1, c);
  cuts.push_back(bytes);
  return cuts;
}

struct DeframeCase {
  const char* Name;
  std::string Stream;
  std::vector<std::string> Frames;  // unescaped, command byte first
};

void PrintTo(const DeframeCase& row, std::ostream* out) {
  *out << row.Name;
}

class Deframes : public ::testing::TestWithParam<DeframeCase> {};

// A fresh deframer and recorder for each way of cutting keeps state from one cut out of the next.
// TooLong must stay zero because no row exceeds the bound.
TEST_P(Deframes, TheSameFramesWhereverTheStreamIsCut) {
  for (const auto& pieces : Cuts(GetParam().Stream)) {
    KissDeframer deframer;
    FrameRecorder recorder;
    for (const auto& piece : pieces) deframer.Feed(AsBytes(piece), recorder);
    // The message identifies the cut: how many pieces there were and how long the first one was.
    EXPECT_EQ(recorder.Frames, GetParam().Frames) << pieces.size() << " pieces, first " << pieces[0].size();
    EXPECT_EQ(deframer.TooLong(), 0u);
  }
}

// In these rows 0xC0 delimits frames and 0xDB escapes the next byte: 0xDB 0xDC gives 0xC0, 0xDB
// 0xDD gives 0xDB, and 0xDB before any other byte keeps that byte. An escape cut off by 0xC0 is
// dropped. Repeated 0xC0 bytes make no empty frames. Bytes before the first 0xC0 are discarded,
// and an unended frame is never emitted.
INSTANTIATE_TEST_SUITE_P(
    Streams, Deframes,
    ::testing::Values(
        DeframeCase{"OneFrame", Bytes({0xC0, 0x00, 'a', 'b', 0xC0}), {Bytes({0x00, 'a', 'b'})}},
        DeframeCase{"EscapedFend", Bytes({0xC0, 0x00, 0xDB, 0xDC, 'x', 0xC0}), {Bytes({0x00, 0xC0, 'x'})}},
        DeframeCase{"EscapedFesc", Bytes({0xC0, 0x00, 0xDB, 0xDD, 0xC0}), {Bytes({0x00, 0xDB})}},
        DeframeCase{"TfendAndTfescUnescapedAreThemselves",
                    Bytes({0xC0, 0x00, 0xDC, 0xDD, 0xC0}),
                    {Bytes({0x00, 0xDC, 0xDD})}},
        DeframeCase{"EscapeBeforeAnyOtherByteKeepsTheByte",
                    Bytes({0xC0, 0x00, 0xDB, 'A', 0xC0}),
                    {Bytes({0x00, 'A'})}},
        DeframeCase{"EscapeCutByTheFrameEnd", Bytes({0xC0, 0x00, 'a', 0xDB, 0xC0}), {Bytes({0x00, 'a'})}},
        DeframeCase{"FendsInARowMakeNoEmptyFrames",
                    Bytes({0xC0, 0xC0, 0xC0, 0x00, 'a', 0xC0, 0xC0}),
                    {Bytes({0x00, 'a'})}},
        DeframeCase{"OneFendBetweenTwoFrames",
                    Bytes({0xC0, 0x00, 'a', 0xC0, 0x10, 'b', 0xC0}),
                    {Bytes({0x00, 'a'}), Bytes({0x10, 'b'})}},
        DeframeCase{"BytesBeforeTheFirstFendAreATailWeMissed",
                    Bytes({'t', 'a', 'i', 'l', 0xC0, 0x00, 'a', 0xC0}),
                    {Bytes({0x00, 'a'})}},
        DeframeCase{"AnUnfinishedFrameWaitsForItsEnd",
                    Bytes({0xC0, 0x00, 'a', 0xC0, 0x00, 'b'}),
                    {Bytes({0x00, 'a'})}},
        DeframeCase{"NothingButGarbage", Bytes({'n', 'o', 'i', 's', 'e', 0xDB}), {}}),
    [](const auto& row) { return std::string(row.param.Name); });

// The bound counts the command byte that DataFrame adds, so a payload of MaxFrameBytes - 1 bytes
// is kept. The "after" frame shows that dropping the long frame does not lose the frame that
// follows it.
TEST(KissDeframer, DropsAndCountsAFrameLongerThanTheBoundAndKeepsOneAtIt) {
  const std::string atBound(MaxFrameBytes - 1, 'k');  // with its command byte: MaxFrameBytes
  // With its command byte this frame is MaxFrameBytes + 1 bytes, one past the bound.
  const std::string beyond(MaxFrameBytes, 'x');
  const std::string stream = DataFrame(atBound) + DataFrame(beyond) + DataFrame("after");
  KissDeframer deframer;
  FrameRecorder recorder;
  deframer.Feed(AsBytes(stream), recorder);
  ASSERT_EQ(recorder.Frames.size(), 2u);
  EXPECT_EQ(recorder.Frames[0], std::string(1, '\0') + atBound);
  EXPECT_EQ(recorder.Frames[1], std::string(1, '\0') + "after");
  EXPECT_EQ(deframer.TooLong(), 1u);
}

// After 0xC0 0x00 opens a frame, 16 MiB arrive without a delimiter. Capacity must stay at or under
// MaxFrameBytes after every piece, so the excess is discarded rather than held. The final 0xC0
// ends the over-long frame, which is counted once and never emitted.
TEST(KissDeframer, HoldsNoMoreThanTheBoundWhateverAPeerSends) {
  KissDeframer deframer;
  FrameRecorder recorder;
  deframer.Feed(AsBytes(Bytes({0xC0, 0x00})), recorder);
  const std::string flood(1 << 20, 'f');
  for (int i = 0; i < 16; ++i) {
    deframer.Feed(AsBytes(flood), recorder);
    EXPECT_LE(deframer.Capacity(), MaxFrameBytes);
  }
  deframer.Feed(AsBytes(Bytes({0xC0})), recorder);
  EXPECT_TRUE(recorder.Frames.empty());
  EXPECT_EQ(deframer.TooLong(), 1u);
}

// Reset returns true here because the half frame "hal" is thrown away. Afterwards the stray "f"
// comes before the next 0xC0, so it is discarded as leading bytes and "half" is never formed.
TEST(KissDeframer, DropsAHalfReceivedFrameAtAResetNeverJoiningItToTheNextStream) {
  KissDeframer deframer;
  FrameRecorder recorder;
  deframer.Feed(AsBytes(DataFrame("whole") + Bytes({0xC0, 0x00, 'h', 'a', 'l'})), recorder);
  EXPECT_TRUE(deframer.Reset());
  deframer.Feed(AsBytes("f" + Bytes({0xC0}) + DataFrame("next")), recorder);
  EXPECT_EQ(recorder.Frames,
            (std::vector<std::string>{std::string(1, '\0') + "whole", std::string(1, '\0') + "next"}));
  // Nothing is pending after the complete "next" frame, so this Reset reports false.
  EXPECT_FALSE(deframer.Reset());
}

// Bytes given to KissPayload, and the payload it must return for them.
struct Ax25Case {
  const char* Name;
  std::string Data;
  std::string Payload;
};

void PrintTo(const Ax25Case& row, std::ostream* out) {
  *out << row.Name;
}

class Ax25Payload : public ::testing::TestWithParam<Ax25Case> {};

// Only data that parses as an AX.25 UI frame is reduced to its information field. Anything else is
// returned whole, so a plain-text payload passes through unchanged.
TEST_P(Ax25Payload, IsTheInformationFieldOfAUiFrameOrElseTheWholeData) {
  EXPECT_EQ(KissPayload(AsBytes(GetParam().Data)), GetParam().Payload);
}

// UI frames with zero, one or eight digipeaters give their information, but a frame built with
// nine is returned whole. A frame is also returned whole when its control byte is not 0x03, its
// protocol byte is not 0xF0, it has a single address, or it ends before the control or protocol
// byte. The information field is not parsed again, so bytes such as 0x03 0xF0 inside it stay.
INSTANTIATE_TEST_SUITE_P(
    Frames, Ax25Payload,
    ::testing::Values(
        Ax25Case{"UiFrame", Ax25Ui("DATA SYST 52380 40\r"), "DATA SYST 52380 40\r"},
        Ax25Case{"UiFrameThroughOneDigipeater", Ax25Ui("MEMS 1", 1), "MEMS 1"},
        Ax25Case{"UiFrameThroughEightDigipeaters", Ax25Ui("MEMS 8", 8), "MEMS 8"},
        Ax25Case{"UiFrameWithAnEmptyInformationField", Ax25Ui(""), ""},
        Ax25Case{"InformationHoldingControlBytes", Ax25Ui(Bytes({0x03, 0xF0, 0x00})),
                 Bytes({0x03, 0xF0, 0x00})},
        Ax25Case{"NotUiControl",
                 Ax25Address("BEACON", false) + Ax25Address("TESKA5", true) + std::string("\x00\xF0x", 3),
                 Ax25Address("BEACON", false) + Ax25Address("TESKA5", true) + std::string("\x00\xF0x", 3)},
        Ax25Case{"OtherProtocol", Ax25Address("BEACON", false) + Ax25Address("TESKA5", true) + "\x03\xCFx",
                 Ax25Address("BEACON", false) + Ax25Address("TESKA5", true) + "\x03\xCFx"},
        Ax25Case{"OneAddressOnly", Ax25Address("BEACON", true) + "\x03\xF0x",
                 Ax25Address("BEACON", true) + "\x03\xF0x"},
        Ax25Case{"MoreThanTenAddresses", Ax25Ui("x", 9), Ax25Ui("x", 9)},
        Ax25Case{"AddressesWithoutControl", Ax25Address("BEACON", false) + Ax25Address("TESKA5", true),
                 Ax25Address("BEACON", false) + Ax25Address("TESKA5", true)},
        Ax25Case{"ControlWithoutPid", Ax25Address("BEACON", false) + Ax25Address("TESKA5", true) + "\x03",
                 Ax25Address("BEACON", false) + Ax25Address("TESKA5", true) + "\x03"},
        Ax25Case{"PlainText", "2026-12-13 DATA SYST 52380 40 17 60 0 17B7\r\n",
                 "2026-12-13 DATA SYST 52380 40 17 60 0 17B7\r\n"},
        Ax25Case{"Empty", "", ""}),
    [](const auto& row) { return std::string(row.param.Name); });

// A frame whose first byte is 0x09, followed by exactly eight bytes, is read as a big-endian count
// of milliseconds. For example, seven zero bytes and then 0x01 0x02 give 0x0102 = 258. Seven or
// nine bytes after 0x09 give nullopt.
TEST(KissTimestamp, IsEightBigEndianBytesOfMilliseconds) {
  // Drops the first and last byte, the delimiters that StampFrame's output is taken to start and
  // end with.
  const auto frame = [](const std::string& kiss) { return kiss.substr(1, kiss.size() - 2); };
  // Undoes the escaping, in case the encoded time holds 0xC0 or 0xDB bytes: Fesc then Tfend gives
  // Fend, and Fesc then any other byte gives Fesc.
  auto unescaped = [](std::string bytes) {
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (static_cast<std::uint8_t>(bytes[i]) == Fesc) {
        out += static_cast<std::uint8_t>(bytes[++i]) == Tfend ? static_cast<char>(Fend)
                                                              : static_cast<char>(Fesc);
      } else {
        out += bytes[i];
      }
    }
    return out;
  };
  EXPECT_EQ(KissTimestampOf(AsBytes(unescaped(frame(StampFrame(PassTime))))), PassTime);
  EXPECT_EQ(KissTimestampOf(AsBytes(Bytes({0x09, 0, 0, 0, 0, 0, 0, 0x01, 0x02}))), 258);
  EXPECT_EQ(KissTimestampOf(AsBytes(Bytes({0x09, 0, 0, 0, 0, 0, 0, 0}))), std::nullopt);
  EXPECT_EQ(KissTimestampOf(AsBytes(Bytes({0x09, 0, 0, 0, 0, 0, 0, 0, 0, 0}))), std::nullopt);
  // 2262-01-01 00:00:00 UTC is beyond any reception time downstream; a millisecond before is not.
  EXPECT_EQ(KissTimestampOf(AsBytes(Bytes({0x09, 0, 0, 0x08, 0x61, 0x73, 0xB9, 0xB4, 0x00}))), std::nullopt);
  // This value is one millisecond below the refused one before it, which would be
  // 9,214,646,400,000; it is the largest time accepted.
  EXPECT_EQ(KissTimestampOf(AsBytes(Bytes({0x09, 0, 0, 0x08, 0x61, 0x73, 0xB9, 0xB3, 0xFF}))),
            9'214'646'399'999);
  // Every byte 0xFF lies far past the limit, so this is refused too.
  EXPECT_EQ(KissTimestampOf(AsBytes(Bytes({0x09, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}))),
            std::nullopt);
}

// A line with its time. The defaulted == lets vectors of these be compared directly in EXPECT_EQ.
struct TimedLine {
  std::string Text;
  UtcMillis Time = 0;
  bool operator==(const TimedLine&) const = default;
};

// Prints as "text"@millis, so a mismatch shows both the line and its time.
void PrintTo(const TimedLine& line, std::ostream* out) {
  *out << "\"" << line.Text << "\"@" << line.Time;
}

// Keeps every line the decoder gives, with its time, in order.
class LineRecorder : public LineSink {
 public:
  void TakeLine(std::string_view line, UtcMillis time) override {
    Lines.push_back({std::string(line), time});
  }
  std::vector<TimedLine> Lines;
};

// The time the bytes of a decoder test arrive at.
constexpr UtcMillis Arrival = PassTime + 60'000;

// DataFrames is the count that decoder.DataFrames() must report once the whole stream has been
// fed.
struct KissLinesCase {
  const char* Name;
  std::string Stream;
  std::vector<TimedLine> Lines;
  std::uint64_t DataFrames;
};

void PrintTo(const KissLinesCase& row, std::ostream* out) {
  *out << row.Name;
}

class KissLines : public ::testing::TestWithParam<KissLinesCase> {};

// Every piece is fed with the same Arrival time. A line therefore carries Arrival unless a
// timestamp frame came directly before its data frame.
TEST_P(KissLines, AreThePayloadsLinesWithTheirTimesWhereverTheStreamIsCut) {
  for (const auto& pieces : Cuts(GetParam().Stream)) {
    KissLineDecoder decoder;
    LineRecorder recorder;
    for (const auto& piece : pieces) decoder.Feed(AsBytes(piece), Arrival, recorder);
    EXPECT_EQ(recorder.Lines, GetParam().Lines) << pieces.size() << " pieces, first " << pieces[0].size();
    // The count includes data frames that give no line, as the EmptyDataFrameHasNoLine row shows
    // with a count of 1 and no lines.
    EXPECT_EQ(decoder.DataFrames(), GetParam().DataFrames);
  }
}

// A timestamp applies only to the next frame, whatever port either frame is on, and a later
// timestamp replaces an earlier one. Any other frame in between cancels it, whether an ignored
// command or a frame dropped as too long. A timestamp of the wrong length is ignored. Lines split
// at CR, LF or CRLF and keep the empty lines between them, but an empty payload gives no line.
// Escaped bytes and NUL bytes reach the line as they are.
INSTANTIATE_TEST_SUITE_P(
    Streams, KissLines,
    ::testing::Values(
        KissLinesCase{"BarePayloadOfTwoLines",
                      DataFrame("SYST 1\r\nMEMS 2\r\n"),
                      {{"SYST 1", Arrival}, {"MEMS 2", Arrival}},
                      1},
        KissLinesCase{"TimestampForTheFrameThatFollows",
                      StampFrame(PassTime) + DataFrame("SYST 1"),
                      {{"SYST 1", PassTime}},
                      1},
        KissLinesCase{"TimestampForTheNextFrameOnly",
                      StampFrame(PassTime) + DataFrame("a") + DataFrame("b"),
                      {{"a", PassTime}, {"b", Arrival}},
                      2},
        KissLinesCase{
            "TimestampAndDataFromAnyPort", StampFrame(PassTime, 3) + DataFrame("a", 5), {{"a", PassTime}}, 1},
        KissLinesCase{"EveryLineOfAStampedFrameHasItsTime",
                      StampFrame(PassTime) + DataFrame("a\rb\nc"),
                      {{"a", PassTime}, {"b", PassTime}, {"c", PassTime}},
                      1},
        KissLinesCase{"LaterTimestampReplacesAnEarlierOne",
                      StampFrame(PassTime - 5) + StampFrame(PassTime) + DataFrame("a"),
                      {{"a", PassTime}},
                      1},
        KissLinesCase{"OtherCommandsAreIgnored",
                      KissFrame(0x01, "\x32") + KissFrame(0x06, "set") + KissFrame(0xFF, "") + DataFrame("a"),
                      {{"a", Arrival}},
                      1},
        KissLinesCase{"AnIgnoredFrameEndsATimestampsHold",
                      StampFrame(PassTime) + KissFrame(0x01, "\x32") + DataFrame("a"),
                      {{"a", Arrival}},
                      1},
        KissLinesCase{"AFrameDroppedAsTooLongEndsATimestampsHold",
                      StampFrame(PassTime) + DataFrame(std::string(MaxFrameBytes, 'x')) + DataFrame("a"),
                      {{"a", Arrival}},
                      1},
        KissLinesCase{"TimestampOfTheWrongLengthIsIgnored",
                      KissFrame(0x09, "1234567") + DataFrame("a"),
                      {{"a", Arrival}},
                      1},
        KissLinesCase{"Ax25UiFrameGivesItsInformation",
                      StampFrame(PassTime) + DataFrame(Ax25Ui("SYST 1\r")),
                      {{"SYST 1", PassTime}},
                      1},
        KissLinesCase{
            "EscapedBytesReachTheLine",
            DataFrame(std::string("A") + static_cast<char>(Fend) + "B" + static_cast<char>(Fesc) + "C"),
            {{std::string("A") + static_cast<char>(Fend) + "B" + static_cast<char>(Fesc) + "C", Arrival}},
            1},
        KissLinesCase{"EmptyLinesBetweenAreKept",
                      DataFrame("a\n\nb\r\n"),
                      {{"a", Arrival}, {"", Arrival}, {"b", Arrival}},
                      1},
        KissLinesCase{"EmptyDataFrameHasNoLine", DataFrame(""), {}, 1},
        KissLinesCase{"NulBytesAreLeftToTheLog",
                      DataFrame(std::string("a\0b", 3)),
                      {{std::string("a\0b", 3), Arrival}},
                      1}),
    [](const auto& row) { return std::string(row.param.Name); });

// The timestamp frame is complete, so Reset has no half frame to drop and returns false. The
// waiting timestamp is still forgotten, and the next data frame takes the Arrival time.
TEST(KissLineDecoder, ForgetsAWaitingTimestampAtAReset) {
  KissLineDecoder decoder;
  LineRecorder recorder;
  decoder.Feed(AsBytes(StampFrame(PassTime)), Arrival, recorder);
  EXPECT_FALSE(decoder.Reset());
  decoder.Feed(AsBytes(DataFrame("a")), Arrival, recorder);
  EXPECT_EQ(recorder.Lines, (std::vector<TimedLine>{{"a", Arrival}}));
}

}  // namespace
}  // namespace teska::receiver
