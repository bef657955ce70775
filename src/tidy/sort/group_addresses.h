#pragma once
// Grouping by domain over a list, without the frame, for the operation and its tests.

#include "common/system_locale.h"
#include "tidy/list/address_list.h"
#include "tidy/list/frame_host.h"

namespace tolvarix {

// Fills `output` with the entries of `addresses` in the order of their domain keys (the
// text after the first "@", a to z raised) as SortAddressList leaves the keys. Yields
// before positions 0, 2000, 4000 ... of the key loop and of the output loop.
void GroupAddresses(const AddressList& addresses, AddressList& output, const SystemLocale& locale,
                    FrameHost& host);

}  // namespace tolvarix
