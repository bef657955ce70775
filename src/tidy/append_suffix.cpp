#include "tidy/append_suffix.h"

#include "tidy/entry_writer.h"
#include "tidy/operation_runner.h"
#include "tidy/operations.h"

namespace tolvarix {

bool WriteWithSuffix(const AddressList& list, const std::string& path, std::string_view suffix,
                     TemporaryFiles* temporaries, FrameHost& host, std::string* error) {
  // The suffix is written with each line rather than stored in new entries, so the
  // list is never copied.
  const std::string lineEnd = std::string(suffix) + "\r\n";
  const size_t n = list.Count();
  return WriteEntryLines(
      list.Entries(), path, lineEnd, temporaries,
      [&](size_t i) {
        host.Yield({"appending", i, n});
      },
      error);
}

OperationResult AppendSuffixOutput(const FrameInputs& inputs, std::string_view suffix,
                                   const ITextSource& texts, FrameHost& host) {
  auto change = [&](AddressList& addresses, OperationFrame& frame) {
    std::string error;
    if (!WriteWithSuffix(addresses, inputs.outPath, suffix, frame.Context().temporaries, host,
                         &error)) {
      frame.RecordFailure(inputs.outPath, std::move(error));
    }
  };
  return RunOperation(inputs, texts, host, change);
}

}  // namespace tolvarix
