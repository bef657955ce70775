#include "operations.h"

namespace tolvarix {

// Placeholder until the operation is built.
OperationResult AppendSuffixOutput(const FrameInputs&, std::string_view, const ITextSource&, FrameHost&) {
  OperationResult result;
  result.outcome = Outcome::kStopped;
  return result;
}

}  // namespace tolvarix
