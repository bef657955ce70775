#pragma once
// The Unicode services of the platform that the comparison, the mailbox form, the checker,
// the digests and the statistics use: case, normalization, UTS 46 and the properties of
// characters. ICU where the program links it; Windows' own services there, with the rules
// written beside each function where Windows has no service of its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tolvarix {

// Simple case folding, code point by code point, of text[from, end); lone surrogates stay.
void FoldCaseInPlace(std::u32string& text, size_t from);
// The simple case folding of one code point; a lone surrogate stays.
char32_t FoldCase(char32_t c);
// The simple lower case of one character.
char32_t LowerCase(char32_t c);
// The full lower case of UTF-8 text, by the root rules; false for text that is not UTF-8.
bool LowerCaseUtf8(std::string_view utf8, std::string& out);
// Unicode Normalization Form C of `text`; false when the service fails.
bool NormalizeNfc(std::u32string_view text, std::u16string& out);

// White_Space.
bool IsWhiteSpace(char32_t c);
// Default_Ignorable_Code_Point.
bool IsDefaultIgnorable(char32_t c);
// General category Cf.
bool IsFormatChar(char32_t c);
// General category Cc.
bool IsControlChar(char32_t c);
// General category L, M or N.
bool IsLetterMarkOrDigit(char32_t c);
// Nonspacing or enclosing mark, or Cf: no column of its own on a terminal.
bool TakesNoColumn(char32_t c);
// East Asian Width Wide or Fullwidth: two columns on a terminal.
bool IsWide(char32_t c);

// The UTS 46 errors, one bit each, in the order of their names below.
inline constexpr std::uint32_t kIdnaEmptyLabel = 1u << 0;
inline constexpr std::uint32_t kIdnaLabelTooLong = 1u << 1;
inline constexpr std::uint32_t kIdnaDomainNameTooLong = 1u << 2;
inline constexpr std::uint32_t kIdnaLeadingHyphen = 1u << 3;
inline constexpr std::uint32_t kIdnaTrailingHyphen = 1u << 4;
inline constexpr std::uint32_t kIdnaHyphen34 = 1u << 5;
inline constexpr std::uint32_t kIdnaLeadingCombiningMark = 1u << 6;
inline constexpr std::uint32_t kIdnaDisallowed = 1u << 7;
inline constexpr std::uint32_t kIdnaPunycode = 1u << 8;
inline constexpr std::uint32_t kIdnaLabelHasDot = 1u << 9;
inline constexpr std::uint32_t kIdnaInvalidAceLabel = 1u << 10;
inline constexpr std::uint32_t kIdnaBidi = 1u << 11;
inline constexpr std::uint32_t kIdnaContextJ = 1u << 12;
inline constexpr std::uint32_t kIdnaContextOPunctuation = 1u << 13;
inline constexpr std::uint32_t kIdnaContextODigits = 1u << 14;
// The names of the bits, lowest first, as ICU spells them.
inline constexpr std::string_view kIdnaErrorNames[] = {
    "UIDNA_ERROR_EMPTY_LABEL",
    "UIDNA_ERROR_LABEL_TOO_LONG",
    "UIDNA_ERROR_DOMAIN_NAME_TOO_LONG",
    "UIDNA_ERROR_LEADING_HYPHEN",
    "UIDNA_ERROR_TRAILING_HYPHEN",
    "UIDNA_ERROR_HYPHEN_3_4",
    "UIDNA_ERROR_LEADING_COMBINING_MARK",
    "UIDNA_ERROR_DISALLOWED",
    "UIDNA_ERROR_PUNYCODE",
    "UIDNA_ERROR_LABEL_HAS_DOT",
    "UIDNA_ERROR_INVALID_ACE_LABEL",
    "UIDNA_ERROR_BIDI",
    "UIDNA_ERROR_CONTEXTJ",
    "UIDNA_ERROR_CONTEXTO_PUNCTUATION",
    "UIDNA_ERROR_CONTEXTO_DIGITS",
};

struct IdnaResult {
  std::uint32_t errors = 0;  // kIdna... bits
  std::string failure;       // the service's own reason when it failed outright
  bool Ok() const { return errors == 0 && failure.empty(); }
};

// UTS 46, nontransitional, with the STD3 rules for ASCII. Const and safe to share between
// threads.
class Uts46 {
 public:
  // `strict` adds the bidi and CONTEXTJ rules, as the checker asks. Throws
  // std::runtime_error when the platform has no UTS 46 mapping.
  explicit Uts46(bool strict);
  ~Uts46();
  Uts46(const Uts46&) = delete;
  Uts46& operator=(const Uts46&) = delete;

  IdnaResult NameToAscii(std::u16string_view name, std::u16string& out) const;
  IdnaResult NameToUnicode(std::u16string_view name, std::u16string& out) const;
  IdnaResult LabelToAscii(std::u16string_view label, std::u16string& out) const;

 private:
  struct Impl;
  std::unique_ptr<const Impl> impl_;
};

}  // namespace tolvarix
