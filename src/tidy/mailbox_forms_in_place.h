#pragma once
// Comparison by mailbox: the entries of a list stand as their mailbox forms while the
// comparing code runs, and as read again before anything is written. Only the entries
// that are not their own form take room; the rest are left as they are.

#include <cstddef>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "tidy/address_list.h"
#include "tidy/mailbox_form.h"

namespace tolvarix {

class WorkerPool;

class MailboxFormsInPlace {
 public:
  // Replaces each of `entries` by its form, in blocks on `pool`.
  MailboxFormsInPlace(std::span<AddressList::Entry> entries, const MailboxForm& form,
                      WorkerPool& pool);
  ~MailboxFormsInPlace() { Restore(); }
  MailboxFormsInPlace(const MailboxFormsInPlace&) = delete;
  MailboxFormsInPlace& operator=(const MailboxFormsInPlace&) = delete;

  // Puts the entries as read back; the forms stay readable until destruction.
  void Restore();
  // How many entries stand as another text than the one read.
  size_t Changed() const { return originals_.size(); }

 private:
  std::span<AddressList::Entry> entries_;
  std::vector<std::pair<size_t, AddressList::Entry>> originals_;
  std::vector<std::string> arenas_;  // the forms, one buffer per block
  bool restored_ = false;
};

}  // namespace tolvarix
