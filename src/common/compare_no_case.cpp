#include "common/compare_no_case.h"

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
