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
  std::vector<std::uint32_t> order =
      SortedOrder(addresses.Entries(), KeyPart::kDomain, locale, pool, false, [&](size_t i) {
        host.Yield({"grouping", i, n});
      });
  output.Clear();
  output.AppendFrom(addresses, 0, n);
  output.TagStorage().clear();  // output entries carry no tags
  auto target = output.Entries();
  auto source = addresses.Entries();
  ForEachBlock(
      pool, n, kYieldInterval, false,
      [&](size_t k) {
        host.Yield({"ordering", k, n});
      },
      [&](size_t begin, size_t end) {
        for (size_t k = begin; k < end; ++k) target[k] = source[order[k]];
      });
}

}  // namespace tolvarix
