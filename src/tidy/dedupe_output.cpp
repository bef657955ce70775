#include "group_by_domain.h"
#include "operations.h"
#include "parallel_work.h"
#include "sort_address_list.h"

namespace tolvarix {

void DedupeAddressList(AddressList& list) {
  const size_t n = list.Count();
  WorkerPool pool(WorkerPool::ThreadsFor(n));
  std::vector<std::uint32_t> kept = SortedOrder(list.Entries(), KeyPart::kWhole, pool, true);
  ApplyOrder(list, kept, pool);
}

OperationResult DedupeOutput(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host) {
  return RunSortingOperation(inputs, texts, host, DedupeAddressList);
}

}  // namespace tolvarix
