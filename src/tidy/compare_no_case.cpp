/*
 * Compares two entries without regard to case, in steps that each run only if the one before left
 * a tie. Both texts are folded to code points and, if still different, compared by the collator
 * without hyphens and apostrophes, then by the collator in full, and finally by code point. Only
 * texts that are equal once folded compare as 0.
 */
#include "compare_no_case.h"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "pub.h"

namespace tolvarix {
namespace {

bool IsSoftPunctuation(char32_t c) { return c == U'-' || c == U'\''; }

void AppendUtf16(icu::UnicodeString& s, char32_t c) {
  // Escaped bytes are lone surrogates; append them as single units so they stay distinct.
  if (c >= 0xD800 && c <= 0xDFFF) {
    s.append(static_cast<char16_t>(c));
  } else {
    s.append(static_cast<UChar32>(c));
  }
}

bool AllAscii(std::string_view s) {
  for (char c : s) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

}  // namespace

void AppendFoldedCodePoints(std::string_view entry, const CodePage& page, std::u32string& out) {
  const size_t start = out.size();
  page.Decode(entry, out);
  // Starts at the old end, so code points already in `out` are not folded. Each one is replaced in
  // place by a single code point, and escaped bytes are left alone.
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

int CompareNoCase(std::string_view a, std::string_view b, const SystemLocale& locale) {
  if (a == b) return 0;
  const CodePage& page = locale.Page();
  std::u32string fa, fb;
  if (AllAscii(a) && AllAscii(b)) {
    // ASCII decodes to itself in every supported page; fold without ICU.
    fa.reserve(a.size());
    fb.reserve(b.size());
    for (char c : a) fa += static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
    for (char c : b) fb += static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c + 0x20 : c);
  } else {
    fa = FoldedCodePoints(a, page);
    fb = FoldedCodePoints(b, page);
  }
  // "Bob" and "bob" end here as equal, without a call to the collator.
  if (fa == fb) return 0;
  icu::UnicodeString sa, sb, fullA, fullB;
  for (char32_t c : fa) {
    AppendUtf16(fullA, c);
    if (!IsSoftPunctuation(c)) AppendUtf16(sa, c);
  }
  for (char32_t c : fb) {
    AppendUtf16(fullB, c);
    if (!IsSoftPunctuation(c)) AppendUtf16(sb, c);
  }
  const icu::Collator& coll = locale.Collator();
  UErrorCode status = U_ZERO_ERROR;
  UCollationResult r = coll.compare(sa, sb, status);
  // "co-op" and "coop" tie here and go on to the full texts. A collator error is treated like a
  // tie.
  if (U_SUCCESS(status) && r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
  status = U_ZERO_ERROR;
  r = coll.compare(fullA, fullB, status);
  if (U_SUCCESS(status) && r != UCOL_EQUAL) return r == UCOL_LESS ? -1 : 1;
  // Equal texts have already returned, so this can't hide a tie.
  return fa < fb ? -1 : 1;
}

// Uses the locale held by the global Pub, so that must be ready before the call.
int CompareNoCase(std::string_view a, std::string_view b) {
  return CompareNoCase(a, b, Pub.Locale());
}

}  // namespace tolvarix
