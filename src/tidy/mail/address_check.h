#pragma once
// The address checker of `check`: whether an entry, exactly as written, is an address a
// mail system delivers to, and if not, why.
//
// An address is an RFC 5321 mailbox with the UTF-8 of RFC 6531: a local part that is a
// dot-atom or a quoted string, at most 64 octets, whose characters outside quotes are
// ASCII atext or Unicode letters, marks and digits; "@"; a domain that UTS 46 (IDNA 2008
// rules: hyphens, bidi, joiners, STD3 ASCII) finds valid, of at least two labels, none
// empty, each at most 63 octets and the whole at most 253 as A-labels, whose last label is
// not all digits; or an address literal. The whole is at most 254 octets. Comments,
// folding blanks, obsolete forms, control and format characters are refused.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/code_page.h"
#include "common/platform/unicode_text.h"

namespace tolvarix {

// The verdicts, in the order they are tested. The names are what a script counts.
enum class CheckReason : std::uint8_t {
  kValid,
  kAddressLiteral,  // valid: a domain literal, counted apart
  kEmpty,
  kBadEncoding,
  kBlankAround,
  kControlChar,
  kInvisibleChar,
  kTooLong,
  kNoAt,
  kEmptyLocal,
  kLocalTooLong,
  kUnclosedQuote,
  kDotMisplaced,
  kBadLocalChar,
  kEmptyDomain,
  kBadLiteral,
  kEmptyLabel,
  kLabelTooLong,
  kDomainTooLong,
  kDomainIdna,
  kOneLabel,
  kNumericTld,
};
inline constexpr size_t kCheckReasons = static_cast<size_t>(CheckReason::kNumericTld) + 1;

// "valid", "address-literal", "blank-around", "no-at", ...
std::string_view ReasonName(CheckReason reason);
constexpr bool IsAccepted(CheckReason reason) {
  return reason == CheckReason::kValid || reason == CheckReason::kAddressLiteral;
}

struct AddressVerdict {
  CheckReason reason = CheckReason::kValid;
  // What decided it: the character and its place ("U+00A0 at 18"), the lengths, or the
  // names of the UTS 46 errors. Empty for a valid address.
  std::string detail;
};

// Judges entries of one code page. Const and safe to share between threads.
class AddressCheck {
 public:
  explicit AddressCheck(const CodePage& page);
  ~AddressCheck();
  AddressCheck(const AddressCheck&) = delete;
  AddressCheck& operator=(const AddressCheck&) = delete;

  AddressVerdict Judge(std::string_view entry) const;
  // The same without the shortcut for plain ASCII addresses, for tests that hold the two
  // to one answer.
  AddressVerdict JudgeFully(std::string_view entry) const;

 private:
  // The address's parts, once every character has passed.
  AddressVerdict JudgeParts(std::u32string_view whole) const;
  AddressVerdict JudgeDomain(std::u32string_view domain, size_t offset) const;
  // " U+XXXX at N" for the first character of `domain` that UTS 46 refuses alone.
  std::string FirstDisallowed(std::u32string_view domain, size_t offset) const;

  CodePage page_;
  Uts46 idna_;
};

// True when an ASCII entry is an address by the rules above without asking UTS 46; false
// says nothing.
bool IsPlainValidAddress(std::string_view entry);

}  // namespace tolvarix
