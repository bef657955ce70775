#include "common/compare_no_case.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "common/text_helpers.h"

namespace tolvarix {
namespace {

bool IsSoftPunctuation(char32_t c) { return c == U'-' || c == U'\''; }

void AppendUtf16(char32_t c, std::u16string& out) {
  if (c > 0x10FFFF) return;  // no character; decoding never gives one
  char16_t units[U16_MAX_LENGTH];
  size_t n = 0;
  U16_APPEND_UNSAFE(units, n, c);
  out.append(units, n);
}

int Order(UCollationResult r) { return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0); }

}  // namespace

void AppendFoldedCodePoints(std::string_view entry, const CodePage& page, std::u32string& out) {
  if (IsAscii(entry)) {
    // Decoding and folding ASCII need no converter and no ICU call.
    for (char c : entry) out += static_cast<char32_t>(LowerByte(c));
    return;
  }
  const size_t start = out.size();
  page.Decode(entry, out);
  for (size_t i = start; i < out.size(); ++i) {
    char32_t& c = out[i];
    if (!CodePage::IsEscape(c))
      c = static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
  }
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
  const icu::Collator& coll = locale.Collator();
  auto compare = [&coll](const std::u16string& x, const std::u16string& y) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult r = coll.compare(x.data(), static_cast<int32_t>(x.size()), y.data(),
                                      static_cast<int32_t>(y.size()), status);
    return U_SUCCESS(status) ? Order(r) : 0;
  };
  if (int r = compare(softA, softB)) return r;
  if (int r = compare(fullA, fullB)) return r;
  return fa < fb ? -1 : 1;
}

}  // namespace tolvarix
