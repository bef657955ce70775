#include "append_suffix.h"

#include "entry_writer.h"
#include "operations.h"
#include "report_forms.h"

namespace tolvarix {

bool WriteWithSuffix(const AddressList& list, const std::string& path, std::string_view suffix,
                     FrameHost& host, std::string* error) {
  // The suffix is written with each line rather than stored in new entries, so the
  // list is never copied.
  const std::string lineEnd = std::string(suffix) + "\r\n";
  const size_t n = list.Count();
  return WriteEntryLines(
      list.Entries(), path, lineEnd,
      [&](size_t i) {
        host.Yield({"appending", i, n});
      },
      error);
}

OperationResult AppendSuffixOutput(const FrameInputs& inputs, std::string_view suffix,
                                   const ITextSource& texts, FrameHost& host) {
  OperationFrame frame(inputs, texts, host);
  if (!frame.CheckPaths()) return frame.Result();
  frame.BeginBusy();
  {
    AddressList addresses;
    AddressList scratch;
    const size_t input = frame.Gather(addresses, scratch);
    if (!WriteWithSuffix(addresses, inputs.outPath, suffix, host)) {
      frame.Result().failedPaths.push_back(inputs.outPath);
    }
    frame.Result().outputCount = addresses.Count();
    frame.Report(CountsReport(texts, addresses.Count(), input));
  }
  frame.EndBusy();
  return frame.Result();
}

}  // namespace tolvarix
