#include "tidy/sort/group_addresses.h"

#include "common/task_group.h"
#include "tidy/sort/sort_address_list.h"

namespace tolvarix {

void GroupAddresses(const AddressList& addresses, AddressList& output, const SystemLocale& locale,
                    FrameHost& host) {
  const size_t n = addresses.Count();
  TaskGroup pool(TaskGroup::ThreadsFor(n));
  // The keys are held as sort records rather than as a list of key texts: the order is
  // the one the sorted key list gives, at a fraction of the memory.
  const EntryOrder order =
      SortedOrder(addresses.Entries(), KeyPart::kDomain, locale, pool, false, [&](size_t i) {
        host.Yield({"grouping", i, n});
      });
  // The output shares the entries' text and is built beside the list, not copied first;
  // its entries carry no tags.
  output.Clear();
  output.ShareBlocksOf(addresses);
  const auto source = addresses.Entries();
  AddressList::EntryArray target(n);
  ForEachBlock(
      pool, n, kYieldInterval, false,
      [&](size_t k) {
        host.Yield({"ordering", k, n});
      },
      [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) target[k] = source[order[k]];
      });
  output.ReplaceEntries(std::move(target));
}

}  // namespace tolvarix
