// The eight operation buttons. Each hands the controls' current contents to the same
// core function the command line runs; the frame shows the busy panel and the report.

#include "ToolsUnit/tools_frm.h"
#include "common/memory_budget.h"
#include "tidy/ops/operations.h"

namespace tolvarix {

FrameInputs TToolsFrm::Inputs() const {
  FrameInputs inputs{Context()};
  inputs.sourceText = edtSourceAddr->Text();
  inputs.sourceLines = edtSourceAddr->Lines();
  inputs.outPath = edtOutAddr->Text();
  // The command line's default: a list whose sort would not fit is sorted on disk.
  inputs.memoryBudget = DefaultMemoryBudget();
  return inputs;
}

void TToolsFrm::Button6Click() { GroupByDomain(Inputs(), *Language, host_); }

void TToolsFrm::Button7Click() { ScrambleOutput(Inputs(), *Language, host_); }

void TToolsFrm::Button9Click() { MergeOutput(Inputs(), *Language, host_); }

void TToolsFrm::Button8Click() {
  // Read once: editing the box during the run changes nothing for this run.
  const std::int64_t splitSize = SpinEdit1->Value();
  SplitOutput(Inputs(), splitSize, *Language, host_);
}

void TToolsFrm::Button10Click() { DedupeOutput(Inputs(), *Language, host_); }

void TToolsFrm::Button13Click() {
  ExcludeOutput(Inputs(), edtExceptFile->Text(), *Language, host_);
}

void TToolsFrm::Button15Click() {
  DeleteByKeywordOutput(Inputs(), Edit1->Text(), *Language, host_);
}

void TToolsFrm::Button17Click() { AppendSuffixOutput(Inputs(), Edit2->Text(), *Language, host_); }

}  // namespace tolvarix
