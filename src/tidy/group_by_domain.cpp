#include "operations.h"

namespace tolvarix {

// Placeholder until the operation is built.
OperationResult GroupByDomain(const FrameInputs&, const ITextSource&, FrameHost&) {
  OperationResult result;
  result.outcome = Outcome::kStopped;
  return result;
}

}  // namespace tolvarix
