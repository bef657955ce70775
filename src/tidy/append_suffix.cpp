#include "tidy/operation_runner.h"
#include "tidy/operations.h"

namespace tolvarix {

OperationResult AppendSuffixOutput(const FrameInputs& inputs, std::string_view suffix,
                                   const ITextSource& texts, FrameHost& host) {
  // The suffix is written with each line rather than stored in new entries, so the list
  // is never copied.
  auto change = [&](AddressList& addresses, OperationFrame& frame) {
    const size_t n = addresses.Count();
    frame.WriteLines(addresses.Entries(), std::string(suffix) + "\r\n", inputs.outPath,
                     [&](size_t i) {
                       host.Yield({"appending", i, n});
                     });
  };
  return RunOperation(inputs, texts, host, change);
}

}  // namespace tolvarix
