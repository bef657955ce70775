#include "operations.h"

namespace tolvarix {

// Placeholder until the operation is built.
OperationResult DeleteByKeywordOutput(const FrameInputs&, std::string_view, const ITextSource&, FrameHost&) {
  OperationResult result;
  result.outcome = Outcome::kStopped;
  return result;
}

}  // namespace tolvarix
