#include "core/keyword_scan.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace teska {
namespace {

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

#if defined(__SSE2__)
// Bit j set where text[pos + j] may start a keyword: its first and fourth letters
// match "S..T" or "M..S" in either case. Reads text[pos .. pos + 18].
unsigned CandidateMask(const char* at) {
  const __m128i lower = _mm_set1_epi8(0x20);
  const __m128i first = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), lower);
  const __m128i last = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 3)), lower);
  const __m128i syst =
      _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8('s')), _mm_cmpeq_epi8(last, _mm_set1_epi8('t')));
  const __m128i mems =
      _mm_and_si128(_mm_cmpeq_epi8(first, _mm_set1_epi8('m')), _mm_cmpeq_epi8(last, _mm_set1_epi8('s')));
  return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(syst, mems)));
}
#endif

}  // namespace

// Most of a receiver log is noise, so where the processor allows, 16 positions
// are tested at a time for a keyword's first and fourth letter.
std::size_t FindKeyword(std::string_view text, std::size_t pos) {
#if defined(__SSE2__)
  constexpr std::size_t Chunk = 16;
  for (; pos + Chunk + 3 <= text.size(); pos += Chunk) {
    for (unsigned mask = CandidateMask(text.data() + pos); mask != 0; mask &= mask - 1) {
      const std::size_t at = pos + static_cast<std::size_t>(__builtin_ctz(mask));
      if (IsKeywordAt(text.data() + at)) return at;
    }
  }
#endif
  for (; pos + 4 <= text.size(); ++pos) {
    if (IsKeywordAt(text.data() + pos)) return pos;
  }
  return std::string_view::npos;
}

}  // namespace teska
