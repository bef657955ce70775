#include "tidy/list/line_cutter.h"

#include <algorithm>
#include <cstring>

#include "common/byte_scan.h"

namespace tolvarix {
namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

// Where the complete lines of `text` end: just after its last CR or LF, or at its start.
size_t AfterLastLineEnd(std::string_view text) {
  size_t tail = text.size();
  while (tail > 0 && text[tail - 1] != '\n' && text[tail - 1] != '\r') --tail;
  return tail;
}

// Calls emit(begin, size) for each line of `lines` (as CutLines takes them); false when
// any line ended otherwise than in CR LF.
template <class Emit>
bool EachLine(std::string_view lines, Emit emit) {
  const char* p = lines.data();
  const char* const end = p + lines.size();
  bool clean = true;
  while (p < end) {
    const char* e = FindLineEnd(p, end);
    emit(p, static_cast<size_t>(e - p));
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
    SkipSignature(chunk);
  } else if (!head_.empty()) {
    head_.clear();  // the entries of the last Feed may have pointed into it
    head_.shrink_to_fit();
  }
  EndAtNul(chunk);
  return true;
}

void LineCutter::SkipSignature(std::string_view& text) const {
  if (skipBom_ && text.substr(0, kBom.size()) == kBom) text.remove_prefix(kBom.size());
}

namespace {

// The position of the first NUL in `text`, or npos; a large text in pieces on `tasks`.
size_t FirstNul(std::string_view text, IndexedTasks* tasks) {
  constexpr size_t kPiece = size_t{8} << 20;
  if (!tasks || text.size() < 2 * kPiece) return text.find('\0');
  const size_t pieces = (text.size() + kPiece - 1) / kPiece;
  std::vector<size_t> found(pieces, std::string_view::npos);
  tasks->ForEach(pieces, [&](size_t k) {
    const size_t at = text.substr(k * kPiece, kPiece).find('\0');
    if (at != std::string_view::npos) found[k] = k * kPiece + at;
  });
  return *std::min_element(found.begin(), found.end());
}

}  // namespace

void LineCutter::EndAtNul(std::string_view& text, IndexedTasks* tasks) {
  const size_t at = FirstNul(text, tasks);
  if (at == std::string_view::npos) return;
  ended_ = true;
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

LineCutter::Whole LineCutter::TakeWhole(std::string_view text, IndexedTasks* tasks) {
  // All of the file is here: it begins with the signature or has none.
  bomPending_ = false;
  SkipSignature(text);
  EndAtNul(text, tasks);
  const size_t lines = AfterLastLineEnd(text);
  return {text.substr(0, lines), text.substr(lines)};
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
  const char* tail = p + AfterLastLineEnd(std::string_view(p, static_cast<size_t>(end - p)));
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
    const std::ptrdiff_t lines = CountCrLfLines(std::string_view(p, static_cast<size_t>(last - p)));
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
  return EachLine(lines, [&](const char* p, size_t size) { out.push_back({p, size}); });
}

size_t CountLines(std::string_view lines) {
  if (lines.empty()) return 0;
  const char last = lines.back();
  return CountLineEnds(lines) + (last == '\n' || last == '\r' ? 0 : 1);
}

size_t CutLinesInto(std::string_view lines, std::span<AddressList::Entry> out) {
  size_t k = 0;
  EachLine(lines, [&](const char* p, size_t size) {
    if (k < out.size()) out[k] = {p, size};
    ++k;
  });
  return k;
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
