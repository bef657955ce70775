#include "common/compare_no_case.h"

#include <algorithm>

#include "common/platform/unicode_text.h"
#include "common/text_helpers.h"

namespace tolvarix {
namespace {

bool IsSoftPunctuation(char32_t c) { return c == U'-' || c == U'\''; }

}  // namespace

void AppendFoldedCodePoints(std::string_view entry, const CodePage& page, std::u32string& out) {
  if (IsAscii(entry)) {
    // Decoding and folding ASCII need no converter and no ICU call.
    for (char c : entry) out += static_cast<char32_t>(LowerByte(c));
    return;
  }
  const size_t start = out.size();
  page.Decode(entry, out);
  // Escaped bytes are lone surrogates, which folding leaves alone.
  FoldCaseInPlace(out, start);
}

std::u32string FoldedCodePoints(std::string_view entry, const CodePage& page) {
  std::u32string cps;
  cps.reserve(entry.size());
  AppendFoldedCodePoints(entry, page, cps);
  return cps;
}

int CompareFoldedCodePoints(std::string_view a, std::string_view b, const CodePage& page) {
  if (!page.IsUtf8()) {
    thread_local std::u32string fa, fb;
    fa.clear();
    fb.clear();
    AppendFoldedCodePoints(a, page, fa);
    AppendFoldedCodePoints(b, page, fb);
    const int c = fa.compare(fb);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
  }
  // Each text decodes on its own from its start, so the two are walked side by side; the
  // same character folds the same, and only characters that differ are folded.
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const char32_t x = NextUtf8(a, i), y = NextUtf8(b, j);
    if (x == y) continue;
    const char32_t fx = x < 0x80 ? LowerByte(static_cast<char>(x)) : FoldCase(x);
    const char32_t fy = y < 0x80 ? LowerByte(static_cast<char>(y)) : FoldCase(y);
    if (fx != fy) return fx < fy ? -1 : 1;
  }
  return i < a.size() ? 1 : (j < b.size() ? -1 : 0);
}

bool AppendFoldedUnits(std::string_view text, const CodePage& page, std::u16string& out) {
  if (!page.IsUtf8() && !IsAscii(text)) {
    thread_local std::u32string folded;
    folded.clear();
    AppendFoldedCodePoints(text, page, folded);
    const size_t start = out.size();
    for (char32_t c : folded) AppendUtf16(c, out);
    return std::any_of(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(),
                       [](char16_t u) { return IsSoftPunctuation(u); });
  }
  // UTF-8 (ASCII alike in every page) gives at most one unit a byte, so the room is made
  // once; ASCII bytes are whole characters there, lowered without the decoder.
  const size_t start = out.size();
  out.resize(start + text.size());
  char16_t* to = out.data() + start;
  bool soft = false;
  for (size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    char32_t c;
    if (byte < 0x80) {
      c = static_cast<unsigned char>(LowerByte(text[i++]));
    } else {
      c = FoldCase(NextUtf8(text, i));
    }
    soft = soft || IsSoftPunctuation(c);
    if (c < 0x10000) {
      *to++ = static_cast<char16_t>(c);
    } else {
      *to++ = static_cast<char16_t>(0xD7C0 + (c >> 10));
      *to++ = static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    }
  }
  out.resize(static_cast<size_t>(to - out.data()));
  return soft;
}

void CollatorInputs(std::u32string_view folded, std::u16string& withoutSoft, std::u16string& full) {
  for (char32_t c : folded) {
    AppendUtf16(c, full);
    if (!IsSoftPunctuation(c)) AppendUtf16(c, withoutSoft);
  }
}

bool SurelyTooLongToCollate(std::string_view text) {
  return text.size() / 4 > kMaxCollatorUnits || (text.size() > kMaxCollatorUnits && IsAscii(text));
}

EntryTooLong::EntryTooLong(size_t bytes)
    : std::length_error("an entry of " + std::to_string(bytes) +
                        " bytes is too long to be compared (the limit is " +
                        std::to_string(kMaxCollatorUnits) + " characters)"),
      bytes_(bytes) {}

int CompareNoCase(std::string_view a, std::string_view b, const SystemLocale& locale) {
  if (a == b) return 0;
  const std::u32string fa = FoldedCodePoints(a, locale.Page());
  const std::u32string fb = FoldedCodePoints(b, locale.Page());
  if (fa == fb) return 0;
  std::u16string softA, fullA, softB, fullB;
  CollatorInputs(fa, softA, fullA);
  CollatorInputs(fb, softB, fullB);
  const bool longA = fullA.size() > kMaxCollatorUnits, longB = fullB.size() > kMaxCollatorUnits;
  if (longA != longB) return longA ? 1 : -1;
  if (longA) return fa < fb ? -1 : 1;
  const Collation& coll = locale.Collator();
  if (int r = coll.Compare(softA, softB)) return r;
  if (int r = coll.Compare(fullA, fullB)) return r;
  return fa < fb ? -1 : 1;
}

}  // namespace tolvarix
