// SPDX-License-Identifier: GPL-3.0-or-later
// Arbitrary bytes fed to the chunk decoder in pieces of arbitrary lengths, as a
// growing log arrives: it must decode exactly what plain line-by-line reading of
// the whole text decodes. The first byte chooses the piece lengths.
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "core/ingest.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint32_t seed = data[0];
  std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string_view whole = text;
  teska::LoadState state;
  teska::LogDecoder decoder(state);
  while (!text.empty()) {
    seed = seed * 1103515245u + 12345u;  // a fixed sequence per seed, so a failure replays
    const std::uint32_t longest = (seed & 0x100u) != 0 ? 4096 : 17;  // mostly tiny pieces, some large
    const std::size_t piece = std::min<std::size_t>(text.size(), 1 + (seed >> 16) % longest);
    decoder.Feed(text.substr(0, piece));
    text.remove_prefix(piece);
  }
  decoder.Finish(teska::LineEnding::Missing);
  teska::fuzz::CheckSameAsLineByLine(state, whole, teska::LineEnding::Missing);
  return 0;
}
