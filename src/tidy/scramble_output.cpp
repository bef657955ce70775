#include "tidy/counts_operation.h"
#include "tidy/operations.h"
#include "tidy/sort_address_list.h"

namespace tolvarix {

OperationResult ScrambleOutput(const FrameInputs& inputs, const ITextSource& texts,
                               FrameHost& host) {
  return RunCountsOperation(inputs, texts, host, [](AddressList& addresses, OperationFrame& frame) {
    SortAddressList(addresses, frame.Context().locale);
    frame.WriteOutput(addresses);
  });
}

}  // namespace tolvarix
