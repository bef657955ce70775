#pragma once
// The mailbox form of an entry: what a mail system delivers to, so that spellings of one
// mailbox compare equal. Lines are never rewritten with it; it is only compared.
//
// - Unicode White_Space and the default-ignorable code points (U+FEFF among them) are
//   trimmed at both ends, never inside;
// - the whole is in NFC;
// - the domain, after the last "@", is mapped by UTS 46 (nontransitional) to its Unicode
//   form, so U-labels, A-labels, fullwidth letters and the ideographic full stops give one
//   domain; a domain UTS 46 refuses (with the STD3 rules for ASCII) stays as written;
// - the local part is left as it is: CompareNoCase is what makes it case-blind.
// An entry with a byte that is not valid in the code page is its own form, and so is one
// whose form the code page cannot spell.

#include <string>
#include <string_view>

#include "common/code_page.h"
#include "common/system_locale.h"
#include "tidy/mail/domain_mapping.h"

namespace tolvarix {

// True when `entry` is its own form without asking the platform: all ASCII, no blank at either end
// and no A-label ("xn--") in the domain.
bool IsOwnMailboxForm(std::string_view entry);

// Computes mailbox forms in one code page. Const and safe to share between threads.
class MailboxForm {
 public:
  explicit MailboxForm(const CodePage& page);
  ~MailboxForm();
  MailboxForm(const MailboxForm&) = delete;
  MailboxForm& operator=(const MailboxForm&) = delete;

  // The form of `entry`: `entry` itself when it is its own form, else a view of `buffer`.
  std::string_view Of(std::string_view entry, std::string& buffer) const;
  std::string Of(std::string_view entry) const;

  const CodePage& Page() const { return page_; }

 private:
  // The steps once, into `form`; false for an entry that is not valid in `page`.
  bool FormOf(std::string_view entry, std::u16string& form) const;
  bool FormOf(std::string_view entry, std::u16string& form, const CodePage& page) const;

  CodePage page_;
  DomainMapping domains_;
};

// True when the two entries are one mailbox: their forms are equal by CompareNoCase.
bool SameMailbox(std::string_view a, std::string_view b, const MailboxForm& form,
                 const SystemLocale& locale);

// True for the code points the form trims at the ends: White_Space and
// Default_Ignorable_Code_Point.
bool IsTrimmedAtEnds(char32_t c);

}  // namespace tolvarix
