#pragma once
// The frame of the operations that gather, change the list, write it and report the
// counts: check the paths, show the busy panel, gather, `change`, report, hide the panel.

#include <cstddef>

#include "tidy/operation_frame.h"
#include "tidy/report_forms.h"

namespace tolvarix {

// `change(addresses, frame)` transforms the gathered list and writes the output through
// the frame (frame.WriteOutput, or its own write with the failure recorded). The
// output count is the number of entries left in the list.
template <class Change>
OperationResult RunCountsOperation(const FrameInputs& inputs, const ITextSource& texts,
                                   FrameHost& host, Change change) {
  OperationFrame frame(inputs, texts, host);
  if (!frame.CheckPaths()) return frame.Result();
  frame.BeginBusy();
  {
    AddressList addresses;
    AddressList scratch;
    const size_t input = frame.Gather(addresses, scratch);
    scratch.Clear();
    change(addresses, frame);
    frame.Result().outputCount = addresses.Count();
    frame.Report(CountsReport(texts, addresses.Count(), input));
  }
  frame.EndBusy();
  return frame.Result();
}

}  // namespace tolvarix
