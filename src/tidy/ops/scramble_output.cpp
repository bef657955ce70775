/*
 * Writes the entries sorted: SortingOutput either sorts through spill files, when the sources are
 * too large for a nonzero memory budget, or has RunOperation apply `change` to the list in memory.
 */
#include "common/task_group.h"
#include "tidy/frame/operation_runner.h"
#include "tidy/mail/mailbox_forms_in_place.h"
#include "tidy/ops/operations.h"
#include "tidy/ops/spilled_sort.h"
#include "tidy/sort/sort_address_list.h"

namespace tolvarix {

OperationResult ScrambleOutput(const FrameInputs& inputs, const ITextSource& texts,
                               FrameHost& host) {
  auto change = [](AddressList& addresses, OperationFrame& frame) {
    frame.Host().ShowProgress({"sorting", 0, 0});
    if (frame.Inputs().matchMailbox) {
      // Sorted by the mailbox forms, written as read.
      const MailboxForm form(frame.Context().locale.Page());
      TaskGroup pool(TaskGroup::ThreadsFor(addresses.Count()));
      MailboxFormsInPlace forms(addresses.Entries(), form, pool);
      SortAddressList(addresses, frame.Context().locale);
      // Must come before WriteOutput, or the forms would be written instead of the entries.
      forms.RestoreMoved(addresses.Entries());
    } else {
      SortAddressList(addresses, frame.Context().locale);
    }
    frame.WriteOutput(addresses);
  };
  return SortingOutput(inputs, texts, host, SpilledOrder::kScramble, [&](const FrameInputs& read) {
    // Takes `read`, not `inputs`: with a budget set, pipes are already drained into copies that
    // only `read` names.
    return RunOperation(read, texts, host, change);
  });
}

}  // namespace tolvarix
