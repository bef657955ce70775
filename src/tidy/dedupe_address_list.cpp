/*
 * Replaces a list by the order SortedOrder keeps of it, first reporting each dropped entry
 * together with the one kept in its place.
 */
#include "tidy/dedupe_address_list.h"

#include "tidy/parallel_work.h"
#include "tidy/sort_address_list.h"

namespace tolvarix {

void DedupeAddressList(AddressList& list, const SystemLocale& locale, RemovedSink* removed) {
  const size_t n = list.Count();
  WorkerPool pool(WorkerPool::ThreadsFor(n));
  std::vector<std::uint32_t> keptFor;
  std::vector<std::uint32_t> kept = SortedOrder(list.Entries(), KeyPart::kWhole, locale, pool, true,
                                                {}, removed ? &keptFor : nullptr);
  // Must come before ApplyOrder, because keptFor holds positions in the list as it was.
  if (removed) {
    for (size_t i = 0; i < keptFor.size(); ++i) {
      if (keptFor[i] != kNotDropped) removed->Removed(list[i], kRemovedDuplicate, list[keptFor[i]]);
    }
  }
  ApplyOrder(list, kept, pool);
}

}  // namespace tolvarix
