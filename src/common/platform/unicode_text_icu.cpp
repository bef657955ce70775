/*
 * Answers questions about Unicode text by calling ICU: case mapping, NFC, character classes and
 * the UTS 46 processing of domain names. The character functions work on one code point and keep
 * no state. The text functions pass through UTF-16, the form ICU's string calls take, and size
 * their buffers by its overflow status. Uts46 builds one ICU mapping in its constructor, and its
 * three methods share it through Run.
 */
#include "common/platform/unicode_text.h"

#include <stdexcept>

#include <unicode/idna.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/unorm2.h>
#include <unicode/ustring.h>

namespace tolvarix {

// Run copies ICU's error bits into IdnaResult unchanged, so each of these constants must equal its
// ICU counterpart; a mismatch stops the build.
static_assert(kIdnaEmptyLabel == UIDNA_ERROR_EMPTY_LABEL &&
              kIdnaLabelTooLong == UIDNA_ERROR_LABEL_TOO_LONG &&
              kIdnaDomainNameTooLong == UIDNA_ERROR_DOMAIN_NAME_TOO_LONG &&
              kIdnaLeadingHyphen == UIDNA_ERROR_LEADING_HYPHEN &&
              kIdnaTrailingHyphen == UIDNA_ERROR_TRAILING_HYPHEN &&
              kIdnaHyphen34 == UIDNA_ERROR_HYPHEN_3_4 &&
              kIdnaLeadingCombiningMark == UIDNA_ERROR_LEADING_COMBINING_MARK &&
              kIdnaDisallowed == UIDNA_ERROR_DISALLOWED && kIdnaPunycode == UIDNA_ERROR_PUNYCODE &&
              kIdnaLabelHasDot == UIDNA_ERROR_LABEL_HAS_DOT &&
              kIdnaInvalidAceLabel == UIDNA_ERROR_INVALID_ACE_LABEL &&
              kIdnaBidi == UIDNA_ERROR_BIDI && kIdnaContextJ == UIDNA_ERROR_CONTEXTJ &&
              kIdnaContextOPunctuation == UIDNA_ERROR_CONTEXTO_PUNCTUATION &&
              kIdnaContextODigits == UIDNA_ERROR_CONTEXTO_DIGITS);

char32_t FoldCase(char32_t c) {
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

// Simple folding gives one code point for one, so the text keeps its length and can be rewritten
// in place. A `from` at or past the end changes nothing.
void FoldCaseInPlace(std::u32string& text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) text[i] = FoldCase(text[i]);
}

char32_t LowerCase(char32_t c) { return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c))); }

bool LowerCaseUtf8(std::string_view utf8, std::string& out) {
  UErrorCode status = U_ZERO_ERROR;
  int32_t units = 0;
  // With no buffer, ICU only counts the units needed and reports an overflow, which is the
  // expected outcome here. Malformed UTF-8 gives a different failure and ends the call with `out`
  // untouched.
  u_strFromUTF8(nullptr, 0, &units, utf8.data(), static_cast<int32_t>(utf8.size()), &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  std::u16string wide(static_cast<size_t>(units), u'\0');
  // ICU calls return at once when the status already holds a failure, so the overflow must be
  // cleared before the real conversion.
  status = U_ZERO_ERROR;
  u_strFromUTF8(wide.data(), units, nullptr, utf8.data(), static_cast<int32_t>(utf8.size()),
                &status);
  if (U_FAILURE(status)) return false;
  // Lower case may lengthen a text; one try with room to spare, a second with the size asked.
  std::u16string lower(wide.size() + 8, u'\0');
  status = U_ZERO_ERROR;
  // The empty locale name is ICU's root locale; a null one would take the process default, where
  // Turkish rules lower "I" to a dotless i. U+0130 grows from one unit to two, so nine of them
  // need 18 units, overflow the 17 given, and take the second try.
  int32_t length = u_strToLower(lower.data(), static_cast<int32_t>(lower.size()), wide.data(),
                                units, "", &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    lower.assign(static_cast<size_t>(length), u'\0');
    status = U_ZERO_ERROR;
    length = u_strToLower(lower.data(), length, wide.data(), units, "", &status);
  }
  if (U_FAILURE(status)) return false;
  int32_t bytes = 0;
  status = U_ZERO_ERROR;
  u_strToUTF8(nullptr, 0, &bytes, lower.data(), length, &status);
  if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return false;
  out.assign(static_cast<size_t>(bytes), '\0');
  status = U_ZERO_ERROR;
  u_strToUTF8(out.data(), bytes, nullptr, lower.data(), length, &status);
  return U_SUCCESS(status);
}

bool NormalizeNfc(std::u32string_view text, std::u16string& out) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU owns this shared instance; it must not be closed.
  const UNormalizer2* nfc = unorm2_getNFCInstance(&status);
  if (U_FAILURE(status)) return false;
  // One buffer per thread for the UTF-16 of the text; what is no character is U+FFFD.
  thread_local std::u16string source;
  source.clear();
  for (char32_t c : text) {
    if (c >= 0x10000 && c <= 0x10FFFF) {
      // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset in the same addition:
      // U+1F600 gives 0xD7C0 + 0x7D = 0xD83D, then 0xDC00 | 0x200 = 0xDE00.
      source += static_cast<char16_t>(0xD7C0 + (c >> 10));
      source += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
    } else {
      // Replacing lone surrogates also keeps two neighbouring ones from joining into a character
      // the text never held.
      source += (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? u'\uFFFD' : static_cast<char16_t>(c);
    }
  }
  const auto length = static_cast<int32_t>(source.size());
  out.resize(source.size() + 16);
  int32_t made = unorm2_normalize(nfc, source.data(), length, out.data(),
                                  static_cast<int32_t>(out.size()), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(static_cast<size_t>(made));
    status = U_ZERO_ERROR;
    made = unorm2_normalize(nfc, source.data(), length, out.data(), made, &status);
  }
  if (U_FAILURE(status)) return false;
  out.resize(static_cast<size_t>(made));
  return true;
}

bool IsWhiteSpace(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_WHITE_SPACE);
}

bool IsDefaultIgnorable(char32_t c) {
  return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool IsFormatChar(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_FORMAT_CHAR; }

bool IsControlChar(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_CONTROL_CHAR; }

// Tests the general category as a bit mask. All number categories count, so "½" and Roman numeral
// characters pass as well as decimal digits.
bool IsLetterMarkOrDigit(char32_t c) {
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Spacing combining marks are not in the list, so they count as taking a column.
bool TakesNoColumn(char32_t c) {
  const auto type = static_cast<UCharCategory>(u_charType(static_cast<UChar32>(c)));
  return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_FORMAT_CHAR;
}

// Characters of ambiguous East Asian width count as narrow.
bool IsWide(char32_t c) {
  const int ea = u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_EAST_ASIAN_WIDTH);
  return ea == U_EA_WIDE || ea == U_EA_FULLWIDTH;
}

struct Uts46::Impl {
  std::unique_ptr<const icu::IDNA> idna;
};

namespace {

using IdnaCall = icu::UnicodeString& (icu::IDNA::*)(const icu::UnicodeString&, icu::UnicodeString&,
                                                    icu::IDNAInfo&, UErrorCode&) const;

// `failure` means the ICU call itself failed, and `out` is then left alone. `errors` describes the
// name, and `out` is written even when bits are set, so a caller must check both before using the
// text.
IdnaResult Run(const icu::IDNA& idna, IdnaCall call, std::u16string_view in, std::u16string& out) {
  // This constructor aliases the caller's characters without copying; false says they need not end
  // in a NUL.
  const icu::UnicodeString source(false, in.data(), static_cast<int32_t>(in.size()));
  icu::UnicodeString dest;
  icu::IDNAInfo info;
  UErrorCode status = U_ZERO_ERROR;
  (idna.*call)(source, dest, info, status);
  IdnaResult result;
  if (U_FAILURE(status)) {
    result.failure = u_errorName(status);
    return result;
  }
  result.errors = info.getErrors();
  out.assign(dest.getBuffer(), static_cast<size_t>(dest.length()));
  return result;
}

}  // namespace

Uts46::Uts46(bool strict) {
  UErrorCode status = U_ZERO_ERROR;
  // The nontransitional options keep "ß", final sigma and the joiners: "faß.de" becomes
  // "xn--fa-hia.de", not "fass.de".
  std::uint32_t options =
      UIDNA_USE_STD3_RULES | UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE;
  if (strict) options |= UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ;
  auto impl = std::make_unique<Impl>();
  impl->idna.reset(icu::IDNA::createUTS46Instance(options, status));
  if (U_FAILURE(status) || !impl->idna) throw std::runtime_error("ICU has no UTS 46 mapping");
  impl_ = std::move(impl);
}

Uts46::~Uts46() = default;

IdnaResult Uts46::NameToAscii(std::u16string_view name, std::u16string& out) const {
  return Run(*impl_->idna, &icu::IDNA::nameToASCII, name, out);
}

IdnaResult Uts46::NameToUnicode(std::u16string_view name, std::u16string& out) const {
  return Run(*impl_->idna, &icu::IDNA::nameToUnicode, name, out);
}

// Takes a single label, so a dot inside it is reported as kIdnaLabelHasDot instead of splitting
// it.
IdnaResult Uts46::LabelToAscii(std::u16string_view label, std::u16string& out) const {
  return Run(*impl_->idna, &icu::IDNA::labelToASCII, label, out);
}

}  // namespace tolvarix
