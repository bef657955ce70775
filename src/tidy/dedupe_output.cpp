/*
 * Runs the dedupe operation: the runner hands the list to `change`, which dedupes it, writes it
 * and then closes the account of dropped entries.
 */
#include "tidy/group_by_domain.h"
#include "tidy/operation_runner.h"
#include "tidy/operations.h"
#include "tidy/parallel_work.h"
#include "tidy/removed_file.h"
#include "tidy/sort_address_list.h"

namespace tolvarix {

void DedupeAddressList(AddressList& list, const SystemLocale& locale, RemovedSink* removed) {
  const size_t n = list.Count();
  WorkerPool pool(WorkerPool::ThreadsFor(n));
  std::vector<std::uint32_t> keptFor;
  std::vector<std::uint32_t> kept = SortedOrder(list.Entries(), KeyPart::kWhole, locale, pool, true,
                                                {}, removed ? &keptFor : nullptr);
  // Both indexes refer to the unsorted list, so the report has to precede ApplyOrder. Without a
  // sink, keptFor is not requested.
  if (removed) {
    for (size_t i = 0; i < keptFor.size(); ++i) {
      if (keptFor[i] != kNotDropped) removed->Removed(list[i], kRemovedDuplicate, list[keptFor[i]]);
    }
  }
  ApplyOrder(list, kept, pool);
}

OperationResult DedupeOutput(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host) {
  auto change = [](AddressList& addresses, OperationFrame& frame) {
    RemovedFile removed(frame);
    DedupeAddressList(addresses, frame.Context().locale, removed.Sink());
    // The write runs first, as its success or failure is what Finish is told.
    removed.Finish(frame.WriteOutput(addresses));
  };
  return RunOperation(inputs, texts, host, change);
}

}  // namespace tolvarix
