#pragma once
// Comparison by mailbox: the entries of a list stand as their mailbox forms while the
// comparing code runs, and as read again before anything is written. Only the entries
// that are not their own form take room; the rest are left as they are.

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tidy/list/address_list.h"
#include "tidy/mail/mailbox_form.h"

namespace tolvarix {

class TaskGroup;

class MailboxFormsInPlace {
 public:
  // Replaces each of `entries` by its form, in blocks on `pool`.
  MailboxFormsInPlace(std::span<AddressList::Entry> entries, const MailboxForm& form,
                      TaskGroup& pool);
  ~MailboxFormsInPlace() { Restore(); }
  MailboxFormsInPlace(const MailboxFormsInPlace&) = delete;
  MailboxFormsInPlace& operator=(const MailboxFormsInPlace&) = delete;

  // Puts the entries as read back; the forms stay readable until destruction.
  void Restore();
  // For entries moved or copied elsewhere while they stood as forms (a sort's output):
  // each of `moved` that is one of the forms becomes the entry it stood for. The list
  // given at construction is then no longer touched, not even on destruction.
  void RestoreMoved(std::span<AddressList::Entry> moved);
  // How many entries stand as another text than the one read.
  size_t Changed() const { return originals_.size(); }

 private:
  std::span<AddressList::Entry> entries_;
  std::vector<std::pair<size_t, AddressList::Entry>> originals_;
  std::vector<const char*> formStarts_;  // beside originals_: where each form begins
  // The entry each form stands for, by the form's first byte; each form is followed by one
  // byte of its own so that no two forms, even empty ones, begin at one address.
  const AddressList::Entry* OriginalOf(const char* form) const;

  std::vector<std::string> arenas_;  // the forms, one buffer per block
  // Per arena, by address: [begin, end) and the first of its forms in originals_.
  struct Arena {
    const char* begin;
    const char* end;
    size_t first;
    size_t count;
  };
  std::vector<Arena> byAddress_;
  bool restored_ = false;
};

}  // namespace tolvarix
