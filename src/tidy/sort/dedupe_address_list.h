#pragma once
// Deduplication over a list, without the frame, for the operation and its tests.

#include "common/system_locale.h"
#include "tidy/list/address_list.h"
#include "tidy/list/removed_sink.h"

namespace tolvarix {

// Sorts `list` with SortAddressList, then keeps an entry only when it is not equal
// (CompareNoCase) to the last one kept. Each entry dropped goes to `removed` (when given)
// with the entry kept in its place, in the order of the list as it was. With `byMailbox`
// the entries are compared by their mailbox forms (tidy/mailbox_form.h) and kept as read.
void DedupeAddressList(AddressList& list, const SystemLocale& locale,
                       RemovedSink* removed = nullptr, bool byMailbox = false);

}  // namespace tolvarix
