#include "operations.h"
#include "report_forms.h"
#include "sort_address_list.h"

namespace tolvarix {

OperationResult RunSortingOperation(const FrameInputs& inputs, const ITextSource& texts,
                                    FrameHost& host,
                                    const std::function<void(AddressList&)>& transform) {
  OperationFrame frame(inputs, texts, host);
  if (!frame.CheckPaths()) return frame.Result();
  frame.BeginBusy();
  {
    AddressList addresses;
    AddressList scratch;
    const size_t input = frame.Gather(addresses, scratch);
    scratch.Clear();  // only the gathering needs it
    transform(addresses);
    frame.WriteOutput(addresses);
    frame.Result().outputCount = addresses.Count();
    frame.Report(CountsReport(texts, addresses.Count(), input));
  }
  frame.EndBusy();
  return frame.Result();
}

OperationResult ScrambleOutput(const FrameInputs& inputs, const ITextSource& texts,
                               FrameHost& host) {
  return RunSortingOperation(inputs, texts, host, SortAddressList);
}

}  // namespace tolvarix
