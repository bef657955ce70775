#include "tidy/frame/operation_runner.h"
#include "tidy/ops/operations.h"
#include "tidy/stream/stream_output.h"

namespace tolvarix {

namespace {

// Every entry is kept as it is: the rule only yields over the lines once they are read.
class AppendRule final : public StreamRule {
 public:
  explicit AppendRule(FrameHost& host) : host_(host) {}
  void AfterReading(const StreamCounts& counts) override {
    YieldOverPositions(host_, "appending", counts.input, true);
  }

 private:
  FrameHost& host_;
};

}  // namespace

OperationResult AppendSuffixOutput(const FrameInputs& inputs, std::string_view suffix,
                                   const ITextSource& texts, FrameHost& host) {
  OperationHooks hooks;
  hooks.stream = [&](OperationFrame& frame) {
    // The suffix is written with each line, before its line end, so no entry is copied.
    const std::string lineEnd = std::string(suffix) + frame.Inputs().lineEnd;
    AppendRule rule(host);
    StreamPlan plan;
    plan.kind = StreamKind::kCopy;
    plan.lineEnd = lineEnd;
    plan.rule = &rule;
    StreamToOutput(frame, plan);
  };
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
