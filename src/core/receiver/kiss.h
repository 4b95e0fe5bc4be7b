// SPDX-License-Identifier: GPL-3.0-or-later
// KISS framing as TNCs and software modems speak it, and the AX.25 UI frames inside.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/receiver/line_splitter.h"

namespace teska::receiver {

inline constexpr std::uint8_t Fend = 0xC0;   // frame end, and start
inline constexpr std::uint8_t Fesc = 0xDB;   // escape
inline constexpr std::uint8_t Tfend = 0xDC;  // escaped FEND
inline constexpr std::uint8_t Tfesc = 0xDD;  // escaped FESC

// The command nibble of a frame's first byte; the high nibble is the TNC port.
inline constexpr std::uint8_t KissData = 0x0;
inline constexpr std::uint8_t KissTimestamp = 0x9;

class KissFrameSink {
 public:
  // frame: unescaped, its command byte first; never empty.
  virtual void TakeFrame(std::span<const std::uint8_t> frame) = 0;

 protected:
  ~KissFrameSink() = default;
};

// Cuts a byte stream that arrives in pieces cut anywhere into KISS frames: the bytes
// between two FENDs, unescaped (FESC TFEND is FEND, FESC TFESC is FESC; FESC before
// any other byte is dropped and the byte kept). Bytes before a stream's first FEND
// are the tail of a frame sent before we listened and are skipped; FENDs in a row
// make no empty frames. A frame longer than MaxFrameBytes is dropped and counted.
class KissDeframer {
 public:
  void Feed(std::span<const std::uint8_t> piece, KissFrameSink& sink);

  // The stream ended: forgets a half-received frame, so that it is never joined to
  // what the next stream sends; that stream's bytes up to its first FEND are skipped.
  // Whether a half-received frame was dropped.
  bool Reset();

  std::uint64_t TooLong() const { return tooLong_; }
  // Bytes the deframer holds room for: at most MaxFrameBytes, whatever it was fed.
  std::size_t Capacity() const { return frame_.capacity(); }

 private:
  void EndFrame(KissFrameSink& sink);
  void Keep(std::uint8_t byte);

  std::vector<std::uint8_t> frame_;
  bool hunting_ = true;      // no FEND seen yet in this stream
  bool escaped_ = false;     // the last byte was FESC
  bool discarding_ = false;  // the frame grew too long and is skipped up to its FEND
  std::uint64_t tooLong_ = 0;
};

// The information field of an AX.25 UI frame: after two to ten address fields of seven
// bytes (the last one's seventh byte has bit 0 set), the control byte 0x03 and the PID
// 0xF0. nullopt for anything else.
std::optional<std::span<const std::uint8_t>> Ax25Information(std::span<const std::uint8_t> data);

// The text a KISS data frame carries: the information field of an AX.25 UI frame, or
// else the whole data.
std::string_view KissPayload(std::span<const std::uint8_t> data);

// The time of a KISS timestamp frame: eight bytes of milliseconds since 1970 UTC,
// big-endian, after the command byte. nullopt for a frame of another length, or a
// time beyond the year 2261, which no reception time downstream can hold.
std::optional<UtcMillis> KissTimestampOf(std::span<const std::uint8_t> frame);

// Every line of the KISS frames of a stream, with its reception time: data frames
// (command 0, any port) give their payload's lines, stamped with the timestamp frame
// (command 9, any port) that came just before them, or else with the time the frame
// arrived. Other frames are ignored, and a timestamp holds only for the frame that
// follows it (which may be one dropped as too long).
class KissLineDecoder : private KissFrameSink {
 public:
  void Feed(std::span<const std::uint8_t> piece, UtcMillis time, LineSink& sink);
  // See KissDeframer::Reset; a timestamp waiting for its frame is forgotten too.
  bool Reset();

  std::uint64_t DataFrames() const { return dataFrames_; }
  std::uint64_t TooLong() const { return deframer_.TooLong(); }
  std::size_t Capacity() const { return deframer_.Capacity(); }

 private:
  void TakeFrame(std::span<const std::uint8_t> frame) override;

  KissDeframer deframer_;
  std::optional<UtcMillis> stamp_;
  std::uint64_t tooLongSeen_ = 0;  // the deframer's count when the last frame came
  std::uint64_t dataFrames_ = 0;
  // Where the frames of the piece being fed go.
  UtcMillis time_ = 0;
  LineSink* sink_ = nullptr;
};

}  // namespace teska::receiver
