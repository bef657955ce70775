#include "operations.h"

namespace tolvarix {

// Placeholder until the operation is built.
OperationResult ScrambleOutput(const FrameInputs&, const ITextSource&, FrameHost&) {
  OperationResult result;
  result.outcome = Outcome::kStopped;
  return result;
}

}  // namespace tolvarix
