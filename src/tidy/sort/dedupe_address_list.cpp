/*
 * Works out the sorted order without repeats as positions, reports the dropped entries, and only
 * then rearranges the list itself.
 */
#include "tidy/sort/dedupe_address_list.h"

#include <optional>

#include "common/task_group.h"
#include "tidy/mail/mailbox_forms_in_place.h"
#include "tidy/sort/sort_address_list.h"

namespace tolvarix {

void DedupeAddressList(AddressList& list, const SystemLocale& locale, RemovedSink* removed,
                       bool byMailbox) {
  const size_t n = list.Count();
  TaskGroup pool(TaskGroup::ThreadsFor(n));
  std::vector<std::uint32_t> keptFor;
  std::optional<MailboxForm> form;
  std::optional<MailboxFormsInPlace> forms;
  if (byMailbox) {
    form.emplace(locale.Page());
    forms.emplace(list.Entries(), *form, pool);
  }
  const EntryOrder kept = SortedOrder(list.Entries(), KeyPart::kWhole, locale, pool, true, {},
                                      removed ? &keptFor : nullptr);
  // The sort needed the mailbox forms; reporting and reordering need the entries as read.
  if (forms) forms->Restore();
  if (removed) {
    // Both indexes are positions in the unsorted list, so this must precede ApplyOrder: keptFor[5]
    // == 2 reports entry 5 as a duplicate of entry 2.
    for (size_t i = 0; i < keptFor.size(); ++i) {
      if (keptFor[i] != kNotDropped) removed->Removed(list[i], kRemovedDuplicate, list[keptFor[i]]);
    }
  }
  ApplyOrder(list, kept, pool);
}

}  // namespace tolvarix
