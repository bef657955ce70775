/*
 * Implements the steps an operation composes, all working on one shared result. A blank path
 * refuses the run, gathering sets the input count, failed writes collect in the failure list, and
 * the final report picks the outcome from that list, so it has to follow the last write.
 */
#include "tidy/operation_frame.h"

#include <utility>

#include "tidy/address_file.h"
#include "tidy/gather_sources.h"
#include "tidy/report_forms.h"

namespace tolvarix {

OperationFrame::~OperationFrame() { EndBusy(); }

bool OperationFrame::CheckPaths() {
  std::string message = CheckPathsMessage(inputs_.sourceText, inputs_.outPath, texts_);
  if (message.empty()) return true;
  host_.ShowFailure(message);
  result_.outcome = Outcome::kRefused;
  return false;
}

void OperationFrame::BeginBusy() {
  // The flag lets repeated calls reach the host once and keeps the destructor from ending a busy
  // state twice.
  if (busy_) return;
  busy_ = true;
  host_.BeginBusy();
}

void OperationFrame::EndBusy() {
  if (!busy_) return;
  busy_ = false;
  host_.EndBusy();
}

size_t OperationFrame::Gather(AddressList& target, AddressList& scratch) {
  GatherSources(inputs_.sourceLines, target, scratch, inputs_.context.locale.Page(), host_);
  result_.inputCount = target.Count();
  return result_.inputCount;
}

// A failure is recorded and returned, not thrown, so a caller can go on to its next output.
bool OperationFrame::WriteTo(const AddressList& list, const std::string& path) {
  std::string error;
  if (WriteAddressFile(list, path, inputs_.context.temporaries, &error)) return true;
  RecordFailure(path, std::move(error));
  return false;
}

void OperationFrame::RecordFailure(std::string path, std::string reason) {
  result_.failures.push_back({std::move(path), std::move(reason)});
}

bool OperationFrame::WriteOutput(const AddressList& list) { return WriteTo(list, inputs_.outPath); }

void OperationFrame::Report(const std::string& report) {
  if (result_.failures.empty()) {
    result_.outcome = Outcome::kDone;
    host_.ShowInfo(report);
    return;
  }
  result_.outcome = Outcome::kWriteFailed;
  host_.ShowFailure(SaveErrorReport(texts_, inputs_.context.locale.Page(), result_.failures,
                                    host_.FailuresListed()));
}

}  // namespace tolvarix
