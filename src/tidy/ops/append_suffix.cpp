#include "tidy/frame/operation_runner.h"
#include "tidy/ops/operations.h"
#include "tidy/stream/stream_output.h"

namespace tolvarix {

OperationResult AppendSuffixOutput(const FrameInputs& inputs, std::string_view suffix,
                                   const ITextSource& texts, FrameHost& host) {
  OperationHooks hooks;
  hooks.stream = [&](OperationFrame& frame) {
    // The suffix is written with each line, before its line end, so no entry is copied.
    const std::string lineEnd = std::string(suffix) + frame.Inputs().lineEnd;
    StreamPlan plan;
    plan.kind = StreamKind::kCopy;
    plan.lineEnd = lineEnd;
    StreamToOutput(frame, plan, [&](const StreamCounts& counts) {
      YieldOverPositions(host, "appending", counts.input, true);
    });
  };
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
