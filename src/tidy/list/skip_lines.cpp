#include "tidy/list/skip_lines.h"

#include "common/byte_scan.h"

namespace tolvarix {
namespace {

// The count is taken a few thousand bytes at a time (sixteen at once where the processor
// allows); only the block that holds the wanted LF is walked byte by byte.
constexpr size_t kBlock = 4096;

size_t LfsBetween(const char* p, const char* end) {
  return CountLfs(std::string_view(p, static_cast<size_t>(end - p)));
}

// Just after the `k`-th LF (from 1) of [p, end), which holds at least k.
const char* AfterNthLf(const char* p, const char* end, size_t k) {
  for (;;) {
    const char* blockEnd = end - p > static_cast<std::ptrdiff_t>(kBlock) ? p + kBlock : end;
    const size_t n = LfsBetween(p, blockEnd);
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
    const size_t n = LfsBetween(blockStart, end);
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
