#include "tidy/list/line_cutter.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tolvarix {
namespace {

// The first CR or LF in [p, end), or end. Addresses are short, so this runs once or twice
// per line: sixteen bytes at a time where the processor allows.
inline const char* FindLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const int mask =
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)));
    if (mask != 0) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#endif
  while (p < end && *p != '\r' && *p != '\n') ++p;
  return p;
}

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// The number of lines in [p, end) when every CR there is followed by an LF and every LF
// follows a CR, and the text ends in an LF; otherwise -1. That is: a byte is an LF exactly
// when the byte before it is a CR, which sixteen bytes at a time is one comparison of the
// block with itself moved on by one. Merge runs this over every byte it copies.
std::ptrdiff_t CountCrLfLines(const char* p, const char* end) {
  if (p == end || end[-1] != '\n' || *p == '\n') return -1;
  size_t lines = 0;
  const char* q = p + 1;  // q[i] is an LF exactly when q[i - 1] is a CR
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  __m128i bad = zero;
  while (end - q >= 64) {
    // A round of 64 bytes adds up to four to a byte lane (one per block of 16): at most 63
    // rounds before the counts are summed, or a lane of 255 overflows.
    const size_t rounds = std::min<size_t>(63, static_cast<size_t>(end - q) / 64);
    __m128i counts = zero;
    for (size_t r = 0; r < rounds; ++r, q += 64) {
      for (int k = 0; k < 64; k += 16) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + k));
        const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + k - 1));
        const __m128i lfs = _mm_cmpeq_epi8(here, lf);
        bad = _mm_or_si128(bad, _mm_xor_si128(lfs, _mm_cmpeq_epi8(before, cr)));
        counts = _mm_sub_epi8(counts, lfs);
      }
    }
    if (_mm_movemask_epi8(bad) != 0) return -1;
    const __m128i sums = _mm_sad_epu8(counts, zero);
    lines += static_cast<size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
  }
#endif
  for (; q < end; ++q) {
    const bool isLf = *q == '\n';
    if (isLf != (q[-1] == '\r')) return -1;
    lines += isLf ? 1 : 0;
  }
  return static_cast<std::ptrdiff_t>(lines);
}

}  // namespace

bool LineCutter::Open(std::string_view& chunk, bool& fromHead) {
  if (ended_) return false;
  fromHead = false;
  if (bomPending_) {
    if (head_.empty() && chunk.size() >= kBom.size()) {
      bomPending_ = false;
    } else {
      // The first bytes came in pieces: gather three before deciding.
      head_.append(chunk);
      if (head_.size() < kBom.size()) return false;
      bomPending_ = false;
      chunk = head_;
      fromHead = true;
    }
    if (skipBom_ && chunk.substr(0, kBom.size()) == kBom) chunk.remove_prefix(kBom.size());
  } else if (!head_.empty()) {
    head_.clear();  // the entries of the last Feed may have pointed into it
    head_.shrink_to_fit();
  }
  EndAtNul(chunk);
  return true;
}

void LineCutter::EndAtNul(std::string_view& text) {
  const void* nul = std::memchr(text.data(), '\0', text.size());
  if (!nul) return;
  ended_ = true;
  const size_t at = static_cast<size_t>(static_cast<const char*>(nul) - text.data());
  // At the start of the text, a line begun earlier is held whole in the carry.
  nulStartsLine_ = at == 0 ? Carry().empty() : (text[at - 1] == '\n' || text[at - 1] == '\r');
  text = text.substr(0, at);
}

LineCutter::Cut LineCutter::Feed(std::string_view chunk, std::vector<AddressList::Entry>& out,
                                 bool countVerbatim) {
  bool fromHead = false;
  if (!Open(chunk, fromHead)) return {};
  Cut cut = Body(chunk.data(), chunk.data() + chunk.size(), out, countVerbatim && !fromHead);
  // `verbatim` must lie in the caller's chunk, which it may hold on to.
  if (fromHead) cut.clean = false;
  return cut;
}

std::string_view LineCutter::Take(std::string_view chunk, std::vector<AddressList::Entry>& out) {
  bool fromHead = false;
  if (!Open(chunk, fromHead)) return {};
  const char* const end = chunk.data() + chunk.size();
  Cut cut;
  const char* p = Join(chunk.data(), end, out, cut);
  if (!p) return {};
  return std::string_view(p, static_cast<size_t>(Hold(p, end) - p));
}

const char* LineCutter::Join(const char* p, const char* end, std::vector<AddressList::Entry>& out,
                             Cut& cut) {
  if (pendingCr_ && p < end) {
    pendingCr_ = false;
    if (*p == '\n') ++p;
  }
  if (Carry().empty()) return p;
  const char* e = FindLineEnd(p, end);
  Carry().append(p, static_cast<size_t>(e - p));
  if (e == end) return nullptr;
  out.push_back({Carry().data(), Carry().size()});
  cut.joined = 1;
  carry_ = 1 - carry_;
  Carry().clear();
  if (*e == '\n') return e + 1;
  if (e + 1 == end) {
    pendingCr_ = true;  // the LF that may follow comes with the next chunk
    return end;
  }
  return e[1] == '\n' ? e + 2 : e + 1;
}

const char* LineCutter::Hold(const char* p, const char* end) {
  const char* tail = end;
  while (tail > p && tail[-1] != '\n' && tail[-1] != '\r') --tail;
  if (tail < end) Carry().assign(tail, static_cast<size_t>(end - tail));
  // A CR that ends the chunk: the LF that may follow comes with the next one.
  if (tail == end && tail > p && tail[-1] == '\r') pendingCr_ = true;
  return tail;
}

LineCutter::Cut LineCutter::Body(const char* p, const char* end,
                                 std::vector<AddressList::Entry>& out, bool countVerbatim) {
  Cut cut;
  p = Join(p, end, out, cut);
  if (!p) return cut;
  if (countVerbatim && p < end) {
    // Up to the last LF; what follows it starts the next line, unless it holds a CR.
    const char* last = end;
    while (last > p && last[-1] != '\n') --last;
    const std::ptrdiff_t lines = CountCrLfLines(p, last);
    if (lines >= 0 && std::memchr(last, '\r', static_cast<size_t>(end - last)) == nullptr) {
      if (last < end) Carry().assign(last, static_cast<size_t>(end - last));
      cut.clean = true;
      cut.verbatim = std::string_view(p, static_cast<size_t>(last - p));
      cut.counted = static_cast<size_t>(lines);
      return cut;
    }
  }
  const std::string_view lines(p, static_cast<size_t>(Hold(p, end) - p));
  cut.clean = CutLines(lines, out);
  cut.verbatim = lines;
  return cut;
}

void LineCutter::Finish(std::vector<AddressList::Entry>& out) {
  if (bomPending_) {
    // Fewer than three bytes in all: no signature. The entries point into head_, which
    // stays until the cutter goes.
    bomPending_ = false;
    std::string_view text = head_;
    EndAtNul(text);
    Body(text.data(), text.data() + text.size(), out, false);
  }
  if (!Carry().empty()) {
    out.push_back({Carry().data(), Carry().size()});
    carry_ = 1 - carry_;
    Carry().clear();
  }
}

bool CutLines(std::string_view lines, std::vector<AddressList::Entry>& out) {
  const char* p = lines.data();
  const char* const end = p + lines.size();
  bool clean = true;
  while (p < end) {
    const char* e = FindLineEnd(p, end);
    out.push_back({p, static_cast<size_t>(e - p)});
    if (e == end) return false;  // lines that were not as promised: the rest is one
    if (e + 1 < end && e[0] == '\r' && e[1] == '\n') {
      p = e + 2;
      continue;
    }
    clean = false;  // an LF or a lone CR
    p = e + 1;
  }
  return clean;
}

size_t NextLineBorder(std::string_view lines, size_t at) {
  if (at == 0 || at >= lines.size()) return std::min(at, lines.size());
  const char* const begin = lines.data();
  const char* const end = begin + lines.size();
  const char* e = FindLineEnd(begin + at, end);
  if (e == end) return lines.size();
  if (e + 1 < end && e[0] == '\r' && e[1] == '\n') ++e;
  return static_cast<size_t>(e + 1 - begin);
}

}  // namespace tolvarix
