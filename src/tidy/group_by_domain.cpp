/*
 * Reorders the gathered list by domain and writes it, as the work hook of RunOperation, which does
 * the gathering and reporting.
 */
#include <utility>

#include "tidy/group_addresses.h"
#include "tidy/operation_runner.h"
#include "tidy/operations.h"

namespace tolvarix {

OperationResult GroupByDomain(const FrameInputs& inputs, const ITextSource& texts,
                              FrameHost& host) {
  auto change = [&](AddressList& addresses, OperationFrame& frame) {
    AddressList output;
    GroupAddresses(addresses, output, frame.Context().locale, host);
    // The runner takes the output count from `addresses` afterwards, so the grouped list must end
    // up there.
    std::swap(addresses, output);
    output.Clear();  // the gathered order is no longer needed
    frame.WriteOutput(addresses);
  };
  return RunOperation(inputs, texts, host, change);
}

}  // namespace tolvarix
