#include "tidy/line_cutter.h"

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

}  // namespace

LineCutter::Cut LineCutter::Feed(std::string_view chunk, std::vector<AddressList::Entry>& out) {
  if (ended_) return {};
  bool fromHead = false;
  if (bomPending_) {
    if (head_.empty() && chunk.size() >= kBom.size()) {
      bomPending_ = false;
    } else {
      // The first bytes came in pieces: gather three before deciding.
      head_.append(chunk);
      if (head_.size() < kBom.size()) return {};
      bomPending_ = false;
      chunk = head_;
      fromHead = true;
    }
    if (skipBom_ && chunk.substr(0, kBom.size()) == kBom) chunk.remove_prefix(kBom.size());
  } else if (!head_.empty()) {
    head_.clear();  // the entries of the last Feed may have pointed into it
    head_.shrink_to_fit();
  }
  if (const void* nul = std::memchr(chunk.data(), '\0', chunk.size())) {
    ended_ = true;
    chunk = chunk.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - chunk.data()));
  }
  Cut cut = Body(chunk.data(), chunk.data() + chunk.size(), out);
  // `verbatim` must lie in the caller's chunk, which it may hold on to.
  if (fromHead) cut.clean = false;
  return cut;
}

LineCutter::Cut LineCutter::Body(const char* p, const char* end,
                                 std::vector<AddressList::Entry>& out) {
  Cut cut;
  if (pendingCr_ && p < end) {
    pendingCr_ = false;
    if (*p == '\n') ++p;
  }
  // Steps over the line end at e; false when it was a lone CR or LF.
  auto pastEnd = [&](const char* e) {
    if (*e == '\n') {
      p = e + 1;
      return false;
    }
    if (e + 1 == end) {
      pendingCr_ = true;  // the LF that may follow comes with the next chunk
      p = end;
      return false;
    }
    if (e[1] == '\n') {
      p = e + 2;
      return true;
    }
    p = e + 1;
    return false;
  };
  if (!Carry().empty()) {
    const char* e = FindLineEnd(p, end);
    Carry().append(p, static_cast<size_t>(e - p));
    if (e == end) return cut;
    out.push_back({Carry().data(), Carry().size()});
    cut.joined = 1;
    carry_ = 1 - carry_;
    Carry().clear();
    pastEnd(e);
  }
  const char* const verbatim = p;
  bool clean = true;
  for (;;) {
    const char* e = FindLineEnd(p, end);
    if (e == end) break;
    out.push_back({p, static_cast<size_t>(e - p)});
    clean &= pastEnd(e);
  }
  const char* const tail = p;
  if (tail < end) Carry().assign(tail, static_cast<size_t>(end - tail));
  cut.clean = clean;
  cut.verbatim = std::string_view(verbatim, static_cast<size_t>(tail - verbatim));
  return cut;
}

void LineCutter::Finish(std::vector<AddressList::Entry>& out) {
  if (bomPending_) {
    // Fewer than three bytes in all: no signature. The entries point into head_, which
    // stays until the cutter goes.
    bomPending_ = false;
    std::string_view text = head_;
    if (const void* nul = std::memchr(text.data(), '\0', text.size())) {
      text = text.substr(0, static_cast<size_t>(static_cast<const char*>(nul) - text.data()));
    }
    Body(text.data(), text.data() + text.size(), out);
  }
  if (!Carry().empty()) {
    out.push_back({Carry().data(), Carry().size()});
    carry_ = 1 - carry_;
    Carry().clear();
  }
}

}  // namespace tolvarix
