// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/receiver/line_decoder.h"

#include <span>

#include "core/receiver/kiss.h"

namespace teska::receiver {
namespace {

// Adapts the KISS decoder, which works on unsigned bytes, to the text-based LineDecoder interface.
// All KISS state (the half-received frame and a waiting timestamp) lives in decoder_.
class KissDecoder final : public LineDecoder {
 public:
  void Feed(std::string_view bytes, UtcMillis time, LineSink& sink) override {
    // Views the same bytes as uint8_t without copying, so bytes such as FEND (0xC0) compare as
    // unsigned values.
    decoder_.Feed({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()}, time, sink);
  }
  bool Reset() override { return decoder_.Reset(); }
  std::uint64_t DataFrames() const override { return decoder_.DataFrames(); }
  std::uint64_t TooLong() const override { return decoder_.TooLong(); }
  std::size_t Capacity() const override { return decoder_.Capacity(); }

 private:
  KissLineDecoder decoder_;
};

class StreamDecoder final : public LineDecoder {
 public:
  void Feed(std::string_view bytes, UtcMillis time, LineSink& sink) override {
    splitter_.Feed(bytes, time, sink);
  }
  bool Reset() override { return splitter_.Reset(); }
  std::uint64_t DataFrames() const override { return 0; }
  std::uint64_t TooLong() const override { return splitter_.TooLong(); }
  std::size_t Capacity() const override { return splitter_.Capacity(); }

 private:
  StreamLineSplitter splitter_;
};

// A datagram is whole: nothing is carried from one to the next.
class DatagramDecoder final : public LineDecoder {
 public:
  void Feed(std::string_view bytes, UtcMillis time, LineSink& sink) override {
    SplitText(bytes, [&](std::string_view line) {
      // An overlong line is counted and skipped whole, never cut. The lines after it in the same
      // datagram are still handed on.
      if (line.size() > MaxFrameBytes) {
        ++tooLong_;
        return;
      }
      sink.TakeLine(line, time);
    });
  }
  // Nothing is ever held between datagrams, so a disconnect cuts nothing and Capacity is 0.
  bool Reset() override { return false; }
  std::uint64_t DataFrames() const override { return 0; }
  std::uint64_t TooLong() const override { return tooLong_; }
  std::size_t Capacity() const override { return 0; }

 private:
  std::uint64_t tooLong_ = 0;
};

}  // namespace

// Each call gives a fresh decoder with its own state. Both KISS kinds share one decoder type,
// since only the transport differs. nullptr is reached only for a value outside the enum.
std::unique_ptr<LineDecoder> MakeLineDecoder(SourceKind kind) {
  switch (kind) {
    case SourceKind::KissTcp:
    case SourceKind::KissSerial:
      return std::make_unique<KissDecoder>();
    case SourceKind::TextTcp:
      return std::make_unique<StreamDecoder>();
    case SourceKind::TextUdp:
      return std::make_unique<DatagramDecoder>();
  }
  return nullptr;
}

}  // namespace teska::receiver
