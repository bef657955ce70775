#pragma once
// The collator of a locale, on the platform's own text services: ICU where the program
// links it, the national language support of Windows there.
//
// Inputs are UTF-16; lone surrogates (the escapes of undecodable bytes) may occur and
// must not make two different texts collate alike beyond what the caller's tie-break
// decides.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace tolvarix {

class Collation {
 public:
  // The collator of `localeId` ("de_DE", "zh_CN", ...); the root collation for an empty
  // id or one the platform does not know.
  static Collation ForLocale(const std::string& localeId);

  // Negative, zero or positive, like strcmp; zero when the collator finds the texts equal.
  int Compare(std::u16string_view a, std::u16string_view b) const;
  // Appends the collator's sort key of `text`, which ends in a single 0x00 and holds no
  // other: byte order of keys is the collator's order.
  void AppendSortKey(std::u16string_view text, std::string& out) const;
  // True when a text of nothing but characters this is true of is weighed one character
  // at a time: `c` continues no contraction or context, starts with no combining mark
  // (so nothing normalization could reorder), and no numeric order joins digits. Only ICU
  // can say so; elsewhere no character is.
  bool WeighsAlone(char16_t c) const;

  // True when the collator weighs each folded ASCII character on its own (no contraction
  // or expansion of ASCII, nothing ignorable by choice, no numeric order) and its keys
  // lay out as the ASCII tables expect, so that they may stand in for it. Only ICU can say
  // so; elsewhere the tables are not available and every text goes to the collator.
  bool WeighsAsciiOneByOne() const;

 private:
  struct Impl;
  std::shared_ptr<const Impl> impl_;
};

// The library the keys come from and its version, such as "icu-72" or "windows-nls": keys
// of two platforms are not comparable.
std::string CollationPlatform();

// The locale id to collate by when the environment names none: empty (the root collation)
// where the environment is the only source, the user's locale on Windows.
std::string UserCollationLocale();

}  // namespace tolvarix
