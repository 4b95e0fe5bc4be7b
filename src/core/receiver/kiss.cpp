// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/receiver/kiss.h"

#include <chrono>
#include <utility>

namespace teska::receiver {
namespace {

constexpr std::size_t AddressBytes = 7;
constexpr std::size_t MinAddresses = 2;   // destination and source
constexpr std::size_t MaxAddresses = 10;  // and up to eight digipeaters
constexpr std::uint8_t UiControl = 0x03;
constexpr std::uint8_t NoLayer3 = 0xF0;

// Milliseconds from the epoch to the start of year 2262. KissTimestampOf rejects any stamp at or
// after it.
constexpr UtcMillis LatestStamp =
    std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::sys_days{std::chrono::year{2262} / 1 / 1}.time_since_epoch())
        .count();

}  // namespace

// A Fend always ends the frame, even while hunting or discarding. Until then, every other byte is
// dropped. An escaped byte other than Tfend or Tfesc is kept as it is.
void KissDeframer::Feed(std::span<const std::uint8_t> piece, KissFrameSink& sink) {
  for (std::uint8_t byte : piece) {
    if (byte == Fend) {
      EndFrame(sink);
      continue;
    }
    if (hunting_ || discarding_) continue;
    if (escaped_) {
      escaped_ = false;
      if (byte == Tfend) byte = Fend;
      if (byte == Tfesc) byte = Fesc;
    } else if (byte == Fesc) {
      escaped_ = true;
      continue;
    }
    Keep(byte);
  }
}

void KissDeframer::EndFrame(KissFrameSink& sink) {
  // Empty frames, such as two Fends in a row, are not passed on. Neither is a frame whose start
  // was missed after Reset, or one that grew too long.
  if (!hunting_ && !discarding_ && !frame_.empty()) sink.TakeFrame(frame_);
  frame_.clear();
  hunting_ = false;
  escaped_ = false;
  discarding_ = false;
}

void KissDeframer::Keep(std::uint8_t byte) {
  // The byte after MaxFrameBytes drops the whole frame and every byte up to the next Fend.
  if (frame_.size() == MaxFrameBytes) {
    discarding_ = true;
    ++tooLong_;
    frame_.clear();
    return;
  }
  // Room for the longest frame at once: the buffer never grows beyond it by doubling.
  if (frame_.capacity() < MaxFrameBytes) frame_.reserve(MaxFrameBytes);
  frame_.push_back(byte);
}

bool KissDeframer::Reset() {
  // Reports a frame cut off mid-way: bytes kept or an escape pending, unless that frame was
  // already being skipped.
  const bool cut = !hunting_ && !discarding_ && (!frame_.empty() || escaped_);
  frame_.clear();
  hunting_ = true;
  escaped_ = false;
  discarding_ = false;
  return cut;
}

std::optional<std::span<const std::uint8_t>> Ax25Information(std::span<const std::uint8_t> data) {
  // Each address is 7 bytes, and the first whose last byte has its low bit set ends the list. For
  // two addresses, that gives end 14: byte 14 must be 0x03, byte 15 0xF0, and the information
  // starts at 16.
  for (std::size_t count = 1; count <= MaxAddresses && count * AddressBytes <= data.size(); ++count) {
    const std::size_t end = count * AddressBytes;
    if ((data[end - 1] & 0x01) == 0) continue;
    if (count < MinAddresses || end + 2 > data.size()) return std::nullopt;
    if (data[end] != UiControl || data[end + 1] != NoLayer3) return std::nullopt;
    return data.subspan(end + 2);
  }
  return std::nullopt;
}

std::string_view KissPayload(std::span<const std::uint8_t> data) {
  // A frame that is not such a UI frame is taken whole as text.
  const std::span<const std::uint8_t> payload = Ax25Information(data).value_or(data);
  return {reinterpret_cast<const char*>(payload.data()), payload.size()};
}

std::optional<UtcMillis> KissTimestampOf(std::span<const std::uint8_t> frame) {
  // A command byte followed by 8 bytes, read big-endian as milliseconds.
  if (frame.size() != 9) return std::nullopt;
  std::uint64_t millis = 0;
  for (std::size_t i = 1; i < frame.size(); ++i) millis = millis << 8 | frame[i];
  if (millis >= static_cast<std::uint64_t>(LatestStamp)) return std::nullopt;
  return static_cast<UtcMillis>(millis);
}

void KissLineDecoder::Feed(std::span<const std::uint8_t> piece, UtcMillis time, LineSink& sink) {
  time_ = time;
  sink_ = &sink;
  deframer_.Feed(piece, *this);
  sink_ = nullptr;
}

bool KissLineDecoder::Reset() {
  stamp_.reset();
  return deframer_.Reset();
}

void KissLineDecoder::TakeFrame(std::span<const std::uint8_t> frame) {
  // EndFrame never passes an empty frame, so frame[0] exists. Only the low nibble is the command.
  const std::uint8_t command = frame[0] & 0x0F;
  // A timestamp applies only to the frame right after it, whatever that frame is.
  std::optional<UtcMillis> stamp = std::exchange(stamp_, std::nullopt);
  // A frame dropped as too long came between: the timestamp was for that one.
  if (deframer_.TooLong() != tooLongSeen_) stamp.reset();
  tooLongSeen_ = deframer_.TooLong();
  if (command == KissTimestamp) {
    stamp_ = KissTimestampOf(frame);
    return;
  }
  if (command != KissData) return;
  ++dataFrames_;
  // Without a valid stamp just before this frame, the time given to Feed is used.
  const UtcMillis time = stamp.value_or(time_);
  SplitText(KissPayload(frame.subspan(1)), [&](std::string_view line) { sink_->TakeLine(line, time); });
}

}  // namespace teska::receiver
