#include "operations.h"

namespace tolvarix {

// Placeholder until the operation is built.
OperationResult SplitOutput(const FrameInputs&, std::int64_t, const ITextSource&, FrameHost&) {
  OperationResult result;
  result.outcome = Outcome::kStopped;
  return result;
}

}  // namespace tolvarix
