// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes from a receiver's peer, cut into random pieces: the KISS decoder and
// the line splitter must give exactly the lines (and times, and counts) that a plain
// reading of the whole stream gives, hold no more than their bound, and never hand on
// a line with a line end in it. The first byte seeds the cuts; with its three high bits set
// the rest is repeated past the bound, so that frames and lines too long are reached.
// The reception time written before each line must read back as the same time.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive/reception_time.h"
#include "core/receiver/kiss.h"
#include "core/receiver/line_splitter.h"
#include "core/receiver/station_log.h"

namespace {

using teska::receiver::MaxFrameBytes;
using teska::receiver::UtcMillis;

constexpr UtcMillis Arrival = 1'797'154'866'118;

struct TimedLine {
  std::string Text;
  UtcMillis Time = 0;
  bool operator==(const TimedLine&) const = default;
};

class Recorder : public teska::receiver::LineSink {
 public:
  void TakeLine(std::string_view line, UtcMillis time) override {
    if (line.find_first_of("\r\n") != std::string_view::npos || line.size() > MaxFrameBytes) std::abort();
    Lines.push_back({std::string(line), time});
  }
  std::vector<TimedLine> Lines;
};

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The stream in random pieces of 1 to 300 bytes.
template <typename Feed>
void FeedInPieces(std::string_view stream, std::minstd_rand& random, Feed&& feed) {
  for (std::size_t at = 0; at < stream.size();) {
    const std::size_t piece = std::min<std::size_t>(stream.size() - at, 1 + random() % 300);
    feed(stream.substr(at, piece));
    at += piece;
  }
}

// What a stream holds, read whole: the lines and the count of what was too long.
struct PlainReading {
  std::vector<TimedLine> Lines;
  std::uint64_t TooLong = 0;
  std::uint64_t DataFrames = 0;
};

// A frame's bytes between two FENDs, unescaped; a FESC that ends them is dropped.
std::string Unescaped(std::string_view escaped) {
  std::string frame;
  for (std::size_t i = 0; i < escaped.size(); ++i) {
    auto byte = static_cast<std::uint8_t>(escaped[i]);
    if (byte == teska::receiver::Fesc) {
      if (++i == escaped.size()) break;
      byte = static_cast<std::uint8_t>(escaped[i]);
      if (byte == teska::receiver::Tfend) byte = teska::receiver::Fend;
      if (byte == teska::receiver::Tfesc) byte = teska::receiver::Fesc;
    }
    frame += static_cast<char>(byte);
  }
  return frame;
}

PlainReading ReadKissWhole(std::string_view stream) {
  PlainReading reading;
  std::optional<UtcMillis> stamp;
  const char fend = static_cast<char>(teska::receiver::Fend);
  std::size_t start = stream.find(fend);
  while (start != std::string_view::npos) {
    const std::size_t end = stream.find(fend, start + 1);
    const std::string frame = Unescaped(
        stream.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1));
    start = end;
    if (frame.size() > MaxFrameBytes) {
      ++reading.TooLong;
      stamp.reset();
      continue;
    }
    if (end == std::string_view::npos || frame.empty()) continue;
    const auto command = static_cast<std::uint8_t>(frame[0]) & 0x0F;
    const std::optional<UtcMillis> held = std::exchange(stamp, std::nullopt);
    if (command == teska::receiver::KissTimestamp) stamp = teska::receiver::KissTimestampOf(Bytes(frame));
    if (command != teska::receiver::KissData) continue;
    ++reading.DataFrames;
    teska::receiver::SplitText(teska::receiver::KissPayload(Bytes(frame).subspan(1)),
                               [&](std::string_view line) {
                                 reading.Lines.push_back({std::string(line), held.value_or(Arrival)});
                               });
  }
  return reading;
}

PlainReading ReadLinesWhole(std::string_view stream) {
  PlainReading reading;
  const std::size_t lastEnd = stream.find_last_of("\r\n");
  const std::string_view ended =
      lastEnd == std::string_view::npos ? std::string_view() : stream.substr(0, lastEnd + 1);
  const std::string_view tail = stream.substr(ended.size());
  teska::receiver::SplitText(ended, [&](std::string_view line) {
    if (line.size() > MaxFrameBytes) {
      ++reading.TooLong;
    } else {
      reading.Lines.push_back({std::string(line), Arrival});
    }
  });
  if (tail.size() > MaxFrameBytes) ++reading.TooLong;
  return reading;
}

void CheckKiss(std::string_view stream, std::minstd_rand& random) {
  teska::receiver::KissLineDecoder decoder;
  Recorder recorder;
  FeedInPieces(stream, random, [&](std::string_view piece) {
    decoder.Feed(Bytes(piece), Arrival, recorder);
    if (decoder.Capacity() > MaxFrameBytes) std::abort();
  });
  const PlainReading expected = ReadKissWhole(stream);
  if (recorder.Lines != expected.Lines || decoder.TooLong() != expected.TooLong ||
      decoder.DataFrames() != expected.DataFrames) {
    std::abort();
  }
}

void CheckLines(std::string_view stream, std::minstd_rand& random) {
  teska::receiver::StreamLineSplitter splitter;
  Recorder recorder;
  FeedInPieces(stream, random, [&](std::string_view piece) {
    splitter.Feed(piece, Arrival, recorder);
    if (splitter.Capacity() > MaxFrameBytes) std::abort();
  });
  const PlainReading expected = ReadLinesWhole(stream);
  if (recorder.Lines != expected.Lines || splitter.TooLong() != expected.TooLong) std::abort();
}

void CheckReceptionTime(std::string_view bytes) {
  std::uint64_t millis = 0;
  for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 8); ++i) {
    millis = millis << 8 | static_cast<std::uint8_t>(bytes[i]);
  }
  // Any time from 1970 to the last the reader holds.
  const auto time = static_cast<UtcMillis>(millis % 9'214'646'400'000);
  const std::string line = teska::receiver::FormatReceptionTime(time) + " DATA SYST 1";
  if (teska::archive::ReadReceptionTime(line, 600) != time * 1'000'000) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::minstd_rand random(data[0] & 0x1F);
  std::string stream(reinterpret_cast<const char*>(data) + 1, size - 1);
  if ((data[0] & 0xE0) == 0xE0 && !stream.empty()) {
    const std::string once = stream;
    while (stream.size() <= MaxFrameBytes + 1) stream += once;
  }
  CheckKiss(stream, random);
  CheckLines(stream, random);
  CheckReceptionTime(stream);
  return 0;
}
