#pragma once
// The frame every operation runs through: check the paths, show the busy panel, gather
// the sources, transform, write, report, hide the busy panel. The window and the
// command line both run the operations through these functions.

#include <cstddef>
#include <string>
#include <vector>

#include "common/operation_context.h"
#include "common/text_source.h"
#include "tidy/address_list.h"
#include "tidy/frame_host.h"

namespace tolvarix {

// What the window's controls (or the command line's arguments) hold when an
// operation starts.
struct FrameInputs {
  explicit FrameInputs(const OperationContext& runIn) : context(runIn) {}

  const OperationContext& context;       // the front end's, built once at its start
  std::string sourceText;                // the whole source list, for the blank test
  std::vector<std::string> sourceLines;  // its lines, used exactly as typed
  std::string outPath;                   // the output path exactly as typed
  std::string removedPath;               // where dropped entries are listed; empty for none
};

enum class Outcome {
  kRefused,      // a blank input was reported; nothing was read or written
  kStopped,      // stopped silently (a split size below 1)
  kDone,         // written and reported
  kWriteFailed,  // the output (or a split piece) could not be written; reported as such
  kFailed,       // stopped by a reported failure (memory, an entry too long); nothing written
};

// An output that could not be written, and why, in the words of the safe write.
struct FailedOutput {
  std::string path;
  std::string reason;

  bool operator==(const FailedOutput&) const = default;
};

struct OperationResult {
  Outcome outcome = Outcome::kRefused;
  size_t inputCount = 0;
  size_t outputCount = 0;
  size_t exclusionCount = 0;
  std::vector<FailedOutput> failures;  // outputs that could not be written, in order
};

// The steps of the frame, for the operations to compose. Destroying a begun frame runs
// EndBusy, so the busy panel goes away on every path, exceptions included; declare the
// working lists after the frame so they are released before it.
class OperationFrame {
 public:
  OperationFrame(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host)
      : inputs_(inputs), texts_(texts), host_(host) {}
  ~OperationFrame();
  OperationFrame(const OperationFrame&) = delete;
  OperationFrame& operator=(const OperationFrame&) = delete;

  // Shows CheckPaths' message and returns false when an input is blank.
  bool CheckPaths();
  void BeginBusy();
  void EndBusy();
  // GatherSources over the inputs' lines; returns the input count.
  size_t Gather(AddressList& target, AddressList& scratch);
  // The output write of `list` to the output path; records a failure.
  bool WriteOutput(const AddressList& list);
  bool WriteTo(const AddressList& list, const std::string& path);
  // For outputs the operation writes itself.
  void RecordFailure(std::string path, std::string reason);
  // Shows `report`, or the SaveErr message when a write failed, and fills the outcome.
  void Report(const std::string& report);

  FrameHost& Host() { return host_; }
  const ITextSource& Texts() const { return texts_; }
  const FrameInputs& Inputs() const { return inputs_; }
  const OperationContext& Context() const { return inputs_.context; }
  OperationResult& Result() { return result_; }
  const OperationResult& Result() const { return result_; }

 private:
  const FrameInputs& inputs_;
  const ITextSource& texts_;
  FrameHost& host_;
  bool busy_ = false;
  OperationResult result_;
};

}  // namespace tolvarix
