#include "tidy/ops/delete_by_keyword.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "common/text_helpers.h"
#include "tidy/frame/operation_runner.h"
#include "tidy/frame/removed_file.h"
#include "tidy/ops/operations.h"
#include "tidy/sort/remove_marked.h"
#include "tidy/stream/stream_output.h"

namespace tolvarix {

std::string NormaliseKeywords(std::string_view text) { return Fold(Trim(text)); }

std::vector<std::string> SplitKeywords(std::string_view normalised) {
  std::vector<std::string> keywords;
  size_t start = 0;
  while (start <= normalised.size()) {
    size_t end = normalised.find_first_of(",\r\n", start);
    if (end == std::string_view::npos) end = normalised.size();
    std::string_view piece = Trim(normalised.substr(start, end - start));
    if (!piece.empty()) keywords.emplace_back(piece);
    start = end + 1;
  }
  return keywords;
}

namespace {

// Bytes readable past a folded text's end, so that the search may load sixteen at a time.
constexpr size_t kFoldPad = 16;

// Writes the fold of `text` to `out`, sixteen bytes at a time where the processor allows,
// and zeroes kFoldPad bytes after it.
void FoldInto(std::string_view text, char* out) {
  const char* src = text.data();
  const size_t n = text.size();
  size_t i = 0;
#if defined(__SSE2__)
  // Signed comparisons: bytes from 0x80 up are below 'a' and are left alone.
  const __m128i beforeA = _mm_set1_epi8('a' - 1);
  const __m128i afterZ = _mm_set1_epi8('z' + 1);
  const __m128i caseBit = _mm_set1_epi8(0x20);
  for (; i + 16 <= n; i += 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
    const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, beforeA), _mm_cmplt_epi8(v, afterZ));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i),
                     _mm_sub_epi8(v, _mm_and_si128(lower, caseBit)));
  }
#endif
  for (; i < n; ++i) out[i] = FoldByte(src[i]);
  std::memset(out + n, 0, kFoldPad);
}

// Whether text[0, n), readable to n + kFoldPad, holds `keyword`. Addresses are short, so
// the candidates are found sixteen places at a time by the keyword's first two bytes
// where the processor allows, not by a library search per keyword.
bool Holds(const char* text, size_t n, std::string_view keyword) {
  const size_t m = keyword.size();
  if (m > n) return false;
  if (m == 0) return true;
#if defined(__SSE2__)
  const size_t last = n - m;  // the last place a match may begin
  const __m128i first = _mm_set1_epi8(keyword[0]);
  const __m128i second = _mm_set1_epi8(keyword[m > 1 ? 1 : 0]);
  for (size_t i = 0; i <= last; i += 16) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, first)));
    if (m > 1) {
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 1));
      mask &= static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(next, second)));
    }
    for (; mask != 0; mask &= mask - 1) {
      const size_t at = i + static_cast<size_t>(__builtin_ctz(mask));
      if (at > last) break;
      if (std::memcmp(text + at, keyword.data(), m) == 0) return true;
    }
  }
  return false;
#else
  return std::string_view(text, n).find(keyword) != std::string_view::npos;
#endif
}

}  // namespace

size_t FirstKeyword(std::string_view entry, std::span<const std::string> keywords) {
  const std::string_view trimmed = Trim(entry);
  if (trimmed.empty() || keywords.empty()) return std::string_view::npos;
  // Addresses are short: fold into a stack buffer, the rare long entry into a string.
  char small[256 + kFoldPad];
  std::string large;
  char* folded = small;
  if (trimmed.size() > 256) {
    large.resize(trimmed.size() + kFoldPad);
    folded = large.data();
  }
  FoldInto(trimmed, folded);
  for (size_t k = 0; k < keywords.size(); ++k) {
    if (Holds(folded, trimmed.size(), keywords[k])) return k;
  }
  return std::string_view::npos;
}

size_t RemoveByKeywords(AddressList& list, std::span<const std::string> keywords, FrameHost& host,
                        RemovedSink* removed) {
  const size_t n = list.Count();
  auto entries = list.Entries();
  TaskGroup pool(TaskGroup::ThreadsFor(n));
  RemoveMarked(
      list, "deleting", host, pool,
      [&](size_t begin, size_t end, RemovalMark* marked) {
        for (size_t i = begin; i < end; ++i) {
          const size_t k = FirstKeyword(entries[i].View(), keywords);
          marked[i] = k == std::string_view::npos ? 0 : static_cast<RemovalMark>(k + 1);
        }
      },
      [&](std::string_view entry, RemovalMark mark) {
        if (removed) removed->Removed(entry, kRemovedKeyword, keywords[mark - 1]);
      });
  return n - list.Count();
}

OperationResult DeleteByKeywordOutput(const FrameInputs& inputs, std::string_view keywordText,
                                      const ITextSource& texts, FrameHost& host) {
  OperationHooks hooks;
  hooks.stream = [&](OperationFrame& frame) {
    const std::string normalised = NormaliseKeywords(keywordText);
    const std::vector<std::string> keywords = SplitKeywords(normalised);
    RemovedFile removed(frame);
    RemovedSink* sink = removed.Sink();
    StreamPlan plan;
    plan.lineEnd = frame.Inputs().lineEnd;
    if (!keywords.empty()) {
      plan.kind = StreamKind::kFilter;
      plan.mark = [&](std::span<const AddressList::Entry> entries, RemovalMark* marked) {
        for (size_t i = 0; i < entries.size(); ++i) {
          const size_t k = FirstKeyword(entries[i].View(), keywords);
          marked[i] = k == std::string_view::npos ? 0 : static_cast<RemovalMark>(k + 1);
        }
      };
    }
    if (sink) {
      plan.dropped = [&](std::string_view entry, RemovalMark mark) {
        sink->Removed(entry, kRemovedKeyword, keywords[mark - 1]);
      };
      plan.removed = &removed;
    }
    // Written even when nothing is left, so no older file stays behind under a report
    // that says 0 entries came out.
    const bool written = StreamToOutput(frame, plan, [&](const StreamCounts& counts) {
      host.KeywordsNormalised(normalised);
      YieldOverPositions(host, "deleting", counts.input, false);
      removed.Prepare();
    });
    removed.Finish(written);
  };
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
