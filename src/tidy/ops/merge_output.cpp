/*
 * Runs through the operation frame with only the stream hook set; its plan copies entries, ending
 * lines as the frame's inputs say.
 */
#include "tidy/frame/operation_runner.h"
#include "tidy/ops/operations.h"
#include "tidy/stream/stream_output.h"

namespace tolvarix {

OperationResult MergeOutput(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host) {
  OperationHooks hooks;
  hooks.stream = [](OperationFrame& frame) {
    StreamPlan plan;
    plan.kind = StreamKind::kCopy;
    plan.lineEnd = frame.Inputs().lineEnd;
    StreamToOutput(frame, plan);
  };
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
