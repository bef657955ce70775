/*
 * Sorts the address list by the frame's locale and writes it as the output. The work is a callback
 * handed to RunOperation, and progress is announced before sorting begins.
 */
#include "tidy/operation_runner.h"
#include "tidy/operations.h"
#include "tidy/sort_address_list.h"

namespace tolvarix {

OperationResult ScrambleOutput(const FrameInputs& inputs, const ITextSource& texts,
                               FrameHost& host) {
  auto change = [](AddressList& addresses, OperationFrame& frame) {
    frame.Host().ShowProgress({"sorting", 0, 0});
    SortAddressList(addresses, frame.Context().locale);
    frame.WriteOutput(addresses);
  };
  return RunOperation(inputs, texts, host, change);
}

}  // namespace tolvarix
