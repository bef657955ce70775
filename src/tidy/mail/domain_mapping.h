#pragma once
// The one spelling of a domain that domain rules and the mailbox form compare: UTS 46
// (nontransitional, with the STD3 rules) to its Unicode form, which also lower-cases it,
// so U-labels, A-labels, fullwidth letters and the ideographic full stops give one domain.

#include <memory>
#include <string>
#include <string_view>

#include "common/platform/unicode_text.h"

namespace tolvarix {

// Whether an ASCII domain holds a label that starts with "xn--", in any case: without one,
// UTS 46 maps it to itself lowered, or refuses it.
bool HoldsALabel(std::string_view domain);

// Const and safe to share between threads.
class DomainMapping {
 public:
  DomainMapping();
  ~DomainMapping();
  DomainMapping(const DomainMapping&) = delete;
  DomainMapping& operator=(const DomainMapping&) = delete;

  // The mapped form of the UTF-8 `domain` into `out`; false (and `out` the domain with
  // a-z lowered) when UTS 46 refuses it. An ASCII domain without A-labels is only lowered.
  bool Map(std::string_view domain, std::string& out) const;
  // The same for a domain already in UTF-16; false (and `out` unspecified) when refused.
  bool Map(std::u16string_view domain, std::u16string& out) const;

 private:
  Uts46 idna_;
};

}  // namespace tolvarix
