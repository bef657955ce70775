#include "tidy/list/code_page_scan.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <string>

#include "common/task_group.h"

namespace tolvarix {
namespace {

// How a UTF-8 sequence that starts with `lead` goes on: how many bytes follow it (0 for a
// byte that starts none) and the range of the first of them, which rules out overlong
// forms, surrogates and what lies above U+10FFFF.
struct Utf8Lead {
  size_t follow = 0;
  unsigned char low = 0x80, high = 0xBF;
};

Utf8Lead LeadOf(unsigned char b) {
  if (b >= 0xC2 && b <= 0xDF) return {1};
  if (b >= 0xE0 && b <= 0xEF) {
    return {2, static_cast<unsigned char>(b == 0xE0 ? 0xA0 : 0x80),
            static_cast<unsigned char>(b == 0xED ? 0x9F : 0xBF)};
  }
  if (b >= 0xF0 && b <= 0xF4) {
    return {3, static_cast<unsigned char>(b == 0xF0 ? 0x90 : 0x80),
            static_cast<unsigned char>(b == 0xF4 ? 0x8F : 0xBF)};
  }
  return {};
}

// Strict UTF-8, as the code page decodes it.
bool IsUtf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    if (*p < 0x80) {
      // ASCII runs a word at a time.
      std::uint64_t word;
      while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ull) == 0)) {
        p += 8;
      }
      if (p < end && *p < 0x80) ++p;
      continue;
    }
    const Utf8Lead lead = LeadOf(*p);
    const size_t n = lead.follow;
    if (n == 0 || static_cast<size_t>(end - p) <= n || p[1] < lead.low || p[1] > lead.high) {
      return false;
    }
    for (size_t k = 2; k <= n; ++k) {
      if ((p[k] & 0xC0) != 0x80) return false;
    }
    p += n + 1;
  }
  return true;
}

}  // namespace

bool AllAsciiBytes(std::string_view bytes) {
  std::uint64_t any = 0;
  size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    any |= word;
  }
  for (; i < bytes.size(); ++i) any |= static_cast<unsigned char>(bytes[i]);
  return (any & 0x8080808080808080ull) == 0;
}

bool IsTextOfPage(std::string_view text, const CodePage& page) {
  if (AllAsciiBytes(text)) return true;
  if (page.IsUtf8()) return IsUtf8(text);
  thread_local std::u32string points;
  points.clear();
  page.Decode(text, points);
  for (const char32_t c : points) {
    if (CodePage::IsEscape(c)) return false;
  }
  return true;
}

size_t FirstEntryNotOfPage(std::span<const AddressList::Entry> entries, const CodePage& page) {
  const size_t n = entries.size();
  // The first bad entry in [begin, end), or n.
  auto firstIn = [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      if (!IsTextOfPage(entries[i].View(), page)) return i;
    }
    return n;
  };
  auto named = [n](size_t first) { return first == n ? 0 : first + 1; };
  const unsigned threads = TaskGroup::ThreadsFor(n);
  if (threads == 0) return named(firstIn(0, n));
  // A whole list read at once is looked at in pieces side by side; the first bad entry
  // is the least any piece finds, and pieces after one found need not look.
  constexpr size_t kPiece = 1 << 16;
  std::atomic<size_t> least{n};
  TaskGroup pool(threads);
  pool.ForEach((n + kPiece - 1) / kPiece, [&](size_t p) {
    const size_t begin = p * kPiece;
    if (begin >= least.load(std::memory_order_relaxed)) return;
    const size_t bad = firstIn(begin, std::min(n, begin + kPiece));
    size_t seen = least.load(std::memory_order_relaxed);
    while (bad < seen && !least.compare_exchange_weak(seen, bad)) {
    }
  });
  return named(least.load());
}

void SourceTextScan::Chunk(std::string_view bytes) {
  if (bytes.empty()) {
    plainChunk_ = false;
    return;
  }
  if (AllAsciiBytes(bytes)) {
    plainChunk_ = true;
    return;
  }
  // Its complete lines, those before its last LF, valid as one text: in UTF-8 a line end
  // is never part of a character. A chunk that begins inside a character its line began
  // in the chunk before is looked at line by line.
  const size_t lastEnd = bytes.rfind('\n');
  plainChunk_ =
      page_.IsUtf8() && lastEnd != std::string_view::npos && IsUtf8(bytes.substr(0, lastEnd + 1));
}

bool SourceTextScan::Lines(size_t firstLine, std::span<const AddressList::Entry> entries,
                           bool inChunk) {
  if (badLine_ != 0 || (inChunk && plainChunk_)) return false;
  const size_t bad = FirstEntryNotOfPage(entries, page_);
  if (bad == 0) return false;
  badLine_ = firstLine + bad - 1;
  return true;
}

bool SourceTextScan::Lines(size_t firstLine, std::string_view text) {
  if (badLine_ != 0 || plainChunk_) return false;
  for (size_t line = firstLine; !text.empty(); ++line) {
    const size_t end = text.find('\n');
    if (!IsTextOfPage(text.substr(0, end), page_)) {
      badLine_ = line;
      return true;
    }
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
  }
  return false;
}

}  // namespace tolvarix
