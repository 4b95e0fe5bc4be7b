// SPDX-License-Identifier: GPL-3.0-or-later
// How the bytes of each kind of source become lines: one face for all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/receiver/line_splitter.h"
#include "core/receiver/receiver_address.h"

namespace teska::receiver {

class LineDecoder {
 public:
  virtual ~LineDecoder() = default;

  // Takes what one read gave at time: a piece of a stream cut anywhere, or one whole
  // datagram. Each line it completes goes to sink.
  virtual void Feed(std::string_view bytes, UtcMillis time, LineSink& sink) = 0;

  // The connection ended: a half-received frame or line is dropped, never joined to
  // what the next connection sends. Whether there was one.
  virtual bool Reset() = 0;

  // KISS data frames received (none for a text source).
  virtual std::uint64_t DataFrames() const = 0;
  // Frames or lines dropped for being longer than MaxFrameBytes.
  virtual std::uint64_t TooLong() const = 0;
  // Bytes held for unfinished frames or lines: at most MaxFrameBytes, whatever a peer sends.
  virtual std::size_t Capacity() const = 0;
};

// The decoder for kind: KISS frames for the KISS sources, a stream of lines for
// tcp://, and lines within each datagram for udp://.
std::unique_ptr<LineDecoder> MakeLineDecoder(SourceKind kind);

}  // namespace teska::receiver
