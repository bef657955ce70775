#pragma once
// RunOperation: the one frame every operation runs through. CheckPaths, the operation's
// own pre-check, the busy panel, gathering, the work, the report and EndBusy on every
// path, exceptions included. The operations differ only in the hooks below.

#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "common/text_source.h"
#include "tidy/frame/operation_frame.h"
#include "tidy/list/address_list.h"
#include "tidy/list/frame_host.h"

namespace tolvarix {

enum class ReportForm {
  kCounts,     // Fisn1 output Fisn2 input Fisn3
  kExclusion,  // the counts and the number of exclusions
  kPlain,      // Fisn4 alone
  kNone,       // no report line: the operation's result is its report (stats)
};

// Thrown by an operation's work for a fault in its inputs that the user must mend (a CSV
// header without the column asked for): the run ends with the message, nothing written,
// as a refusal.
// The message is the text of `key` in the front end's language (English `text` where the
// table has none), with %1, %2, ... filled in from `args`.
class InputRefused : public std::runtime_error {
 public:
  InputRefused(std::string key, const std::string& text, std::vector<std::string> args)
      : std::runtime_error(text), key_(std::move(key)), args_(std::move(args)) {}
  const std::string& Key() const { return key_; }
  const std::vector<std::string>& Args() const { return args_; }

 private:
  std::string key_;
  std::vector<std::string> args_;
};

struct OperationHooks {
  // Runs once CheckPaths has passed, before the busy panel shows. False stops the
  // operation; the hook has shown its message, if any, and set the outcome.
  std::function<bool(OperationFrame&)> preCheck;
  // Files the work reads besides the sources (the exclusion files), probed with them
  // before anything is read when the inputs say stopOnUnreadable.
  std::span<const std::string> exclusionFiles;
  // Transforms the gathered list and writes the output, or many outputs, through the
  // frame. For the counts forms the output count is what the list holds afterwards;
  // the work sets any other count in frame.Result().
  std::function<void(AddressList& addresses, OperationFrame& frame)> work;
  // In place of gathering and `work`: reads the sources a chunk at a time and writes as
  // it goes, setting every count in frame.Result() itself.
  std::function<void(OperationFrame& frame)> stream;
  ReportForm report = ReportForm::kCounts;
  // False for an operation that writes no output: the output path is not asked for.
  bool writesOutput = true;
  // The report waits until the lists are released and the busy panel is gone.
  bool reportAfterBusy = false;
};

OperationResult RunOperation(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host,
                             const OperationHooks& hooks);
// The common shape: no pre-check, one output, the counts report while busy.
OperationResult RunOperation(
    const FrameInputs& inputs, const ITextSource& texts, FrameHost& host,
    std::function<void(AddressList& addresses, OperationFrame& frame)> work);

}  // namespace tolvarix
