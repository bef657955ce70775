#pragma once
// The user's locale as this port sees it: its code page and the collator that orders
// texts for it.

#include <memory>
#include <string>
#include <string_view>

#include "common/code_page.h"
#include "common/platform/collation.h"

namespace tolvarix {

class AsciiCollation;
class AsciiSortKeys;
class TextSortKeys;

class SystemLocale {
 public:
  // From LC_ALL, else LC_COLLATE (collation) and LC_CTYPE (code page), else LANG.
  static SystemLocale FromEnvironment();
  // From a POSIX locale name such as "zh_CN.GBK", "en_US.UTF-8", "C" or "".
  static SystemLocale FromName(std::string_view posixName);
  // Separate names for collation and character set, as the environment may give them.
  static SystemLocale FromNames(std::string_view collateName, std::string_view ctypeName);

  const CodePage& Page() const { return codePage_; }
  // The collator of the locale; the root collation for C and POSIX.
  const Collation& Collator() const { return collator_; }
  // The locale id the collator was made for; empty for the root collation.
  const std::string& CollationLocale() const { return collationLocale_; }
  // The collator's ASCII weights, derived on first use; copies of the locale share them.
  const AsciiCollation& AsciiWeights() const;
  // The tables that make the first bytes of an ASCII text's key, derived on first use and
  // shared like the weights.
  const AsciiSortKeys& AsciiKeys() const;
  // The tables that make the first bytes of a UTF-8 text's key, derived on first use and
  // shared like the weights.
  const TextSortKeys& TextKeys() const;
  // Appends the collator's sort key of `text`, its terminator 0x00 included.
  void AppendSortKey(std::u16string_view text, std::string& out) const {
    collator_.AppendSortKey(text, out);
  }

 private:
  CodePage codePage_;
  std::string collationLocale_;
  Collation collator_;
  struct Derived;
  std::shared_ptr<Derived> derived_;
};

}  // namespace tolvarix
