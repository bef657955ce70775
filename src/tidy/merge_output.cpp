/*
 * Hands RunOperation a change step that alters nothing: the list it receives goes straight to the
 * output path.
 */
#include "tidy/operation_runner.h"
#include "tidy/operations.h"

namespace tolvarix {

OperationResult MergeOutput(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host) {
  auto change = [](AddressList& addresses, OperationFrame& frame) { frame.WriteOutput(addresses); };
  return RunOperation(inputs, texts, host, change);
}

}  // namespace tolvarix
