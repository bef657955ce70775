#pragma once
// The frame every operation runs through: check the paths, show the busy panel, gather
// the sources, transform, write, report, hide the busy panel. The window and the
// command line both run the operations through these functions.

#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_reading.h"
#include "common/operation_context.h"
#include "common/text_source.h"
#include "tidy/frame/failed_output.h"
#include "tidy/list/address_list.h"
#include "tidy/list/frame_host.h"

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

  // The command line's departures; the window keeps the defaults. What a source or an
  // exclusion file may be (pipes, "-" for standard input):
  ReadRules readRules;
  // An input that cannot be read ends the run before anything is written, instead of
  // being skipped.
  bool stopOnUnreadable = false;
  // The output "-" is standard output.
  bool dashOutputIsStandardOutput = false;
  // True when an output (the run's, the removed file) written to `path` goes to standard
  // output: the one place that decides it.
  bool IsStandardOutput(std::string_view path) const {
    return dashOutputIsStandardOutput && path == "-";
  }
  // Written after every entry of every output: CR LF as the address file's rules have it,
  // or LF for the tools that expect it.
  std::string lineEnd = "\r\n";
  // Dedupe, exclusion, group, scramble and keys compare entries by their mailbox forms
  // (tidy/mailbox_form.h).
  bool matchMailbox = false;
  // The working memory of group, scramble and dedupe; a list whose sort it cannot hold
  // is sorted beyond memory (tidy/ops/spilled_sort.h). 0: every list is sorted in memory.
  size_t memoryBudget = 0;
  // The folder the sort beyond memory writes its runs under; empty for $TMPDIR, else /tmp.
  std::string temporaryDirectory;
};

enum class Outcome {
  kRefused,      // a blank input was reported; nothing was read or written
  kStopped,      // stopped silently (a split size below 1)
  kDone,         // written and reported
  kWriteFailed,  // the output (or a split piece) could not be written; reported as such
  kFailed,       // stopped by a reported failure (memory, an entry too long); nothing written
  kReadFailed,   // an input could not be read under stopOnUnreadable; nothing was written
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

  // Shows CheckPaths' message and returns false when an input is blank (the output path
  // only when `withOutput`).
  bool CheckPaths(bool withOutput = true);
  void BeginBusy();
  void EndBusy();
  // Under stopOnUnreadable, names every source and exclusion file that could not be read
  // and returns false (the outcome kReadFailed) when there is one. Otherwise true.
  // `streamed` sources are never held whole, so none is too large for memory.
  bool ProbeInputs(std::span<const std::string> exclusionFiles, bool streamed = false);
  // GatherSources over the inputs' lines. False when a source could not be read under
  // stopOnUnreadable (the outcome is then kReadFailed).
  bool Gather(AddressList& target, AddressList& scratch);
  // Reads an exclusion file into `list`, naming it to the host when it cannot be read.
  // False when that ends the run (stopOnUnreadable, the outcome kReadFailed).
  bool ReadExclusionFile(const std::string& path, AddressList& list);
  // The output write of `list` to the output path; records a failure.
  bool WriteOutput(const AddressList& list);
  bool WriteTo(const AddressList& list, const std::string& path);
  // For outputs the operation writes itself.
  void RecordFailure(std::string path, std::string reason);
  // Every entry followed by `lineEnd`, to `path` or to standard output; records a failure.
  bool WriteLines(std::span<const AddressList::Entry> entries, std::string_view lineEnd,
                  const std::string& path,
                  const std::function<void(size_t)>& beforeEntry = nullptr);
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
