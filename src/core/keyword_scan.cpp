// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/keyword_scan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#define TESKA_SCAN_X86 1
#include <immintrin.h>
#endif

namespace teska {
namespace {

// The scan looks at 64 positions at a time: one bit of a mask per position.
constexpr std::size_t BlockBytes = 64;
// Telling whether a keyword may start at a position reads three bytes beyond it.
constexpr std::size_t Lookahead = 3;
// Masks are made for this many blocks at once (4 KiB, which stays in the first
// level cache while the lines of those blocks are handled).
constexpr std::size_t BatchBlocks = 64;

struct BlockMasks {
  std::uint64_t Candidates = 0;  // a keyword may start here: its first and fourth letter match
  std::uint64_t LineEnds = 0;    // a CR or LF
};

// Fills out[0, blocks) for the blocks starting at text; reads blocks * 64 + 3 bytes.
using MaskFiller = void (*)(const char* text, std::size_t blocks, BlockMasks* out);

std::uint32_t LowerWord(const char* text) {
  std::uint32_t word;
  std::memcpy(&word, text, 4);
  return word | 0x20202020u;  // lower-cases ASCII letters; other bytes never match a keyword
}

bool IsKeywordAt(const char* text) {
  static const std::uint32_t syst = LowerWord("syst");
  static const std::uint32_t mems = LowerWord("mems");
  const std::uint32_t word = LowerWord(text);
  return word == syst || word == mems;
}

void FillPortable(const char* text, std::size_t blocks, BlockMasks* out) {
  for (std::size_t b = 0; b < blocks; ++b, text += BlockBytes) {
    BlockMasks masks;
    for (std::size_t j = 0; j < BlockBytes; ++j) {
      const char first = static_cast<char>(text[j] | 0x20);
      const char fourth = static_cast<char>(text[j + 3] | 0x20);
      const bool candidate = (first == 's' && fourth == 't') || (first == 'm' && fourth == 's');
      const bool lineEnd = text[j] == '\r' || text[j] == '\n';
      masks.Candidates |= static_cast<std::uint64_t>(candidate) << j;
      masks.LineEnds |= static_cast<std::uint64_t>(lineEnd) << j;
    }
    out[b] = masks;
  }
}

#if TESKA_SCAN_X86
// SSE2 is part of every x86-64 processor; on 32-bit x86 it is asked for at run time.
__attribute__((target("sse2"))) BlockMasks Sse2Masks16(const char* at) {
  const __m128i lower = _mm_set1_epi8(0x20);
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i first = _mm_or_si128(bytes, lower);
  const __m128i fourth = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 3)), lower);
  const __m128i syst =
      _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8('s')), _mm_cmpeq_epi8(fourth, _mm_set1_epi8('t')));
  const __m128i mems =
      _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8('m')), _mm_cmpeq_epi8(fourth, _mm_set1_epi8('s')));
  const __m128i ends =
      _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')));
  return {static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_or_si128(syst, mems))),
          static_cast<std::uint16_t>(_mm_movemask_epi8(ends))};
}

__attribute__((target("sse2"))) void FillSse2(const char* text, std::size_t blocks, BlockMasks* out) {
  for (std::size_t b = 0; b < blocks; ++b, text += BlockBytes) {
    BlockMasks masks;
    for (std::size_t part = 0; part < 4; ++part) {
      const BlockMasks quarter = Sse2Masks16(text + 16 * part);
      masks.Candidates |= quarter.Candidates << (16 * part);
      masks.LineEnds |= quarter.LineEnds << (16 * part);
    }
    out[b] = masks;
  }
}

__attribute__((target("avx2"))) BlockMasks Avx2Masks32(const char* at) {
  const __m256i lower = _mm256_set1_epi8(0x20);
  const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
  const __m256i first = _mm256_or_si256(bytes, lower);
  const __m256i fourth = _mm256_or_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(at + 3)), lower);
  const __m256i syst = _mm256_and_si256(_mm256_cmpeq_epi8(first, _mm256_set1_epi8('s')),
                                        _mm256_cmpeq_epi8(fourth, _mm256_set1_epi8('t')));
  const __m256i mems = _mm256_and_si256(_mm256_cmpeq_epi8(first, _mm256_set1_epi8('m')),
                                        _mm256_cmpeq_epi8(fourth, _mm256_set1_epi8('s')));
  const __m256i ends = _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r')),
                                       _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')));
  return {static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_or_si256(syst, mems))),
          static_cast<std::uint32_t>(_mm256_movemask_epi8(ends))};
}

__attribute__((target("avx2"))) void FillAvx2(const char* text, std::size_t blocks, BlockMasks* out) {
  for (std::size_t b = 0; b < blocks; ++b, text += BlockBytes) {
    const BlockMasks low = Avx2Masks32(text);
    const BlockMasks high = Avx2Masks32(text + 32);
    out[b] = {low.Candidates | high.Candidates << 32, low.LineEnds | high.LineEnds << 32};
  }
}

// 64 positions in one step: the masks come straight out of the comparisons.
__attribute__((target("avx512bw"))) void FillAvx512(const char* text, std::size_t blocks, BlockMasks* out) {
  const __m512i lower = _mm512_set1_epi8(0x20);
  for (std::size_t b = 0; b < blocks; ++b, text += BlockBytes) {
    const __m512i bytes = _mm512_loadu_si512(text);
    const __m512i first = _mm512_or_si512(bytes, lower);
    const __m512i fourth = _mm512_or_si512(_mm512_loadu_si512(text + 3), lower);
    const __mmask64 syst = _mm512_cmpeq_epi8_mask(first, _mm512_set1_epi8('s')) &
                           _mm512_cmpeq_epi8_mask(fourth, _mm512_set1_epi8('t'));
    const __mmask64 mems = _mm512_cmpeq_epi8_mask(first, _mm512_set1_epi8('m')) &
                           _mm512_cmpeq_epi8_mask(fourth, _mm512_set1_epi8('s'));
    const __mmask64 ends = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r')) |
                           _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'));
    out[b] = {syst | mems, ends};
  }
}
#endif

bool Supports(ScanPath path) {
  switch (path) {
    case ScanPath::Portable:
      return true;
#if TESKA_SCAN_X86
    case ScanPath::Sse2:
      return __builtin_cpu_supports("sse2");
    case ScanPath::Avx2:
      return __builtin_cpu_supports("avx2");
    case ScanPath::Avx512:
      return __builtin_cpu_supports("avx512bw");
#endif
    default:
      return false;
  }
}

MaskFiller FillerFor(ScanPath path) {
#if TESKA_SCAN_X86
  if (path == ScanPath::Avx512) return FillAvx512;
  if (path == ScanPath::Avx2) return FillAvx2;
  if (path == ScanPath::Sse2) return FillSse2;
#endif
  (void)path;
  return FillPortable;
}

// Follows the lines through the masks block by block and hands each line that
// holds a keyword to the sink once its end is seen.
class LineFollower {
 public:
  LineFollower(std::string_view text, KeywordLineSink& sink) : text_(text), sink_(sink) {}

  // Works from candidate to candidate: the line ends between two of them are taken
  // all at once, so that the many lines of a log cost a few bit operations each.
  void Take(std::size_t base, const BlockMasks& masks) {
    std::uint64_t ends = masks.LineEnds;
    for (std::uint64_t candidates = masks.Candidates; candidates != 0; candidates &= candidates - 1) {
      const unsigned bit = static_cast<unsigned>(__builtin_ctzll(candidates));
      const std::uint64_t endsBefore = ends & ((std::uint64_t{1} << bit) - 1);
      if (endsBefore != 0) {
        CloseLines(base, endsBefore);
        ends &= ~endsBefore;
      }
      if (IsKeywordAt(text_.data() + base + bit)) {
        ((text_[base + bit] | 0x20) == 's' ? line_.HasSyst : line_.HasMems) = true;
      }
    }
    if (ends != 0) CloseLines(base, ends);
  }

  // The text ends: its last line ends with it.
  void Finish() {
    if (line_.HasSyst || line_.HasMems) {
      line_.End = text_.size();
      sink_.Take(line_);
    }
  }

 private:
  // ends: the line ends of the block at base up to the next candidate. The first ends
  // the current line; the next line starts after the last.
  void CloseLines(std::size_t base, std::uint64_t ends) {
    if (line_.HasSyst || line_.HasMems) {
      line_.End = base + static_cast<std::size_t>(__builtin_ctzll(ends));
      sink_.Take(line_);
    }
    line_ = KeywordLine{base + BlockBytes - static_cast<std::size_t>(__builtin_clzll(ends))};
  }

  std::string_view text_;
  KeywordLineSink& sink_;
  KeywordLine line_;
};

// The last bytes, too few for a whole block and its lookahead, are scanned from a
// zero-padded copy: a zero is neither a letter nor a line end, so it adds nothing.
void ScanTail(std::string_view text, std::size_t base, LineFollower& follower) {
  for (; base < text.size(); base += BlockBytes) {
    std::array<char, BlockBytes + Lookahead> padded{};
    const std::size_t count = std::min(padded.size(), text.size() - base);
    std::memcpy(padded.data(), text.data() + base, count);
    BlockMasks masks;
    FillPortable(padded.data(), 1, &masks);
    follower.Take(base, masks);
  }
}

}  // namespace

std::string_view ScanPathName(ScanPath path) {
  switch (path) {
    case ScanPath::Portable:
      return "Portable";
    case ScanPath::Sse2:
      return "Sse2";
    case ScanPath::Avx2:
      return "Avx2";
    case ScanPath::Avx512:
      return "Avx512";
  }
  return "Unknown";
}

std::vector<ScanPath> SupportedScanPaths() {
  std::vector<ScanPath> paths;
  for (const ScanPath path : {ScanPath::Portable, ScanPath::Sse2, ScanPath::Avx2, ScanPath::Avx512}) {
    if (Supports(path)) paths.push_back(path);
  }
  return paths;
}

void ScanKeywordLines(std::string_view text, KeywordLineSink& sink) {
#if TESKA_SCAN_X86
  const ScanPath fastest = __builtin_cpu_supports("avx512bw") ? ScanPath::Avx512
                           : __builtin_cpu_supports("avx2")   ? ScanPath::Avx2
                           : __builtin_cpu_supports("sse2")   ? ScanPath::Sse2
                                                              : ScanPath::Portable;
#else
  const ScanPath fastest = ScanPath::Portable;
#endif
  ScanKeywordLines(text, sink, fastest);
}

// Most of a receiver log is noise: where the processor allows, 16, 32 or 64 positions
// are tested at a time for a keyword's first and fourth letter and for a line end,
// and only the rare candidates are looked at one by one.
void ScanKeywordLines(std::string_view text, KeywordLineSink& sink, ScanPath path) {
  const MaskFiller fill = FillerFor(path);
  LineFollower follower(text, sink);
  std::array<BlockMasks, BatchBlocks> masks;
  std::size_t base = 0;
  while (base + BlockBytes + Lookahead <= text.size()) {
    const std::size_t blocks = std::min(BatchBlocks, (text.size() - Lookahead - base) / BlockBytes);
    fill(text.data() + base, blocks, masks.data());
    for (std::size_t b = 0; b < blocks; ++b) follower.Take(base + b * BlockBytes, masks[b]);
    base += blocks * BlockBytes;
  }
  ScanTail(text, base, follower);
  follower.Finish();
}

}  // namespace teska
