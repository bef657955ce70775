#include "tidy/list/skip_lines.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvarix {
namespace {

// Sixteen bytes at a time are summed first, a few thousand bytes between each look;
// only the block that holds the wanted LF is walked byte by byte.
constexpr size_t kBlock = 4096;

size_t CountLfs(const char* p, const char* end) {
  size_t n = 0;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    // At most 255 rounds per byte counter before they are added up.
    __m128i counts = _mm_setzero_si128();
    for (int round = 0; round < 255 && end - p >= 16; ++round, p += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      counts = _mm_sub_epi8(counts, _mm_cmpeq_epi8(block, lf));
    }
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    n += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
         static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; p < end; ++p) n += *p == '\n' ? 1 : 0;
  return n;
}

// Just after the `k`-th LF (from 1) of [p, end), which holds at least k.
const char* AfterNthLf(const char* p, const char* end, size_t k) {
  for (;;) {
    const char* blockEnd = end - p > static_cast<std::ptrdiff_t>(kBlock) ? p + kBlock : end;
    const size_t n = CountLfs(p, blockEnd);
    if (n >= k) break;
    k -= n;
    p = blockEnd;
  }
  for (;; ++p) {
    if (*p == '\n' && --k == 0) return p + 1;
  }
}

// The `k`-th LF (from 1) of [begin, end) counted back from its end, which holds at
// least k.
const char* NthLfFromEnd(const char* begin, const char* end, size_t k) {
  for (;;) {
    const char* blockStart =
        end - begin > static_cast<std::ptrdiff_t>(kBlock) ? end - kBlock : begin;
    const size_t n = CountLfs(blockStart, end);
    if (n >= k) break;
    k -= n;
    end = blockStart;
  }
  for (;;) {
    --end;
    if (*end == '\n' && --k == 0) return end;
  }
}

}  // namespace

size_t SkipLines(std::string_view text, size_t lines, size_t total) {
  if (lines >= total) return text.size();
  if (lines == 0) return 0;
  const char* begin = text.data();
  const char* end = begin + text.size();
  if (lines <= total / 2) return static_cast<size_t>(AfterNthLf(begin, end, lines) - begin);
  // The wanted LF is the (total - lines + 1)-th from the end.
  return static_cast<size_t>(NthLfFromEnd(begin, end, total - lines + 1) - begin) + 1;
}

}  // namespace tolvarix
