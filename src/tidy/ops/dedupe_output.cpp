/*
 * Removes duplicates from the list in memory and writes what is left. SortingOutput gets this path
 * as a callback, which runs on whatever inputs it is passed.
 */
#include "tidy/frame/operation_runner.h"
#include "tidy/frame/removed_file.h"
#include "tidy/ops/operations.h"
#include "tidy/ops/spilled_sort.h"
#include "tidy/sort/dedupe_address_list.h"

namespace tolvarix {

OperationResult DedupeOutput(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host) {
  auto change = [](AddressList& addresses, OperationFrame& frame) {
    RemovedFile removed(frame);
    frame.Host().ShowProgress({"sorting", 0, 0});
    DedupeAddressList(addresses, frame.Context().locale, removed.Sink(),
                      frame.Inputs().matchMailbox);
    // A failed Prepare skips the output write, and Finish is then given false.
    removed.Finish(removed.Prepare() && frame.WriteOutput(addresses));
  };
  return SortingOutput(inputs, texts, host, SpilledOrder::kDedupe, [&](const FrameInputs& read) {
    return RunOperation(read, texts, host, change);
  });
}

}  // namespace tolvarix
