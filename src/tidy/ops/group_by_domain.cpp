/*
 * Gathers the addresses of each domain together and writes the list in that order. The work on a
 * list in memory is the `change` step, which SortingOutput receives wrapped in a call to
 * RunOperation, along with the group order.
 */
#include <utility>

#include "common/task_group.h"
#include "tidy/frame/operation_runner.h"
#include "tidy/mail/mailbox_forms_in_place.h"
#include "tidy/ops/operations.h"
#include "tidy/ops/spilled_sort.h"
#include "tidy/sort/group_addresses.h"

namespace tolvarix {

OperationResult GroupByDomain(const FrameInputs& inputs, const ITextSource& texts,
                              FrameHost& host) {
  auto change = [&](AddressList& addresses, OperationFrame& frame) {
    AddressList output;
    if (frame.Inputs().matchMailbox) {
      // Grouped by the domains of the mailbox forms, written as read.
      const MailboxForm form(frame.Context().locale.Page());
      TaskGroup pool(TaskGroup::ThreadsFor(addresses.Count()));
      MailboxFormsInPlace forms(addresses.Entries(), form, pool);
      GroupAddresses(addresses, output, frame.Context().locale, host);
      // The grouping ran on the forms, so both lists hold them now. The original texts must be
      // back in the grouped list before WriteOutput sees it.
      forms.Restore();
      forms.RestoreMoved(output.Entries());
    } else {
      GroupAddresses(addresses, output, frame.Context().locale, host);
    }
    std::swap(addresses, output);
    output.Clear();  // the gathered order is no longer needed
    frame.WriteOutput(addresses);
  };
  return SortingOutput(inputs, texts, host, SpilledOrder::kGroup, [&](const FrameInputs& read) {
    return RunOperation(read, texts, host, change);
  });
}

}  // namespace tolvarix
