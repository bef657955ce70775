#include "tidy/frame/operation_runner.h"

#include <new>
#include <string>
#include <utility>

#include "common/compare_no_case.h"
#include "tidy/frame/report_forms.h"

namespace tolvarix {
namespace {

std::string ReportOf(ReportForm form, const OperationFrame& frame) {
  const OperationResult& r = frame.Result();
  switch (form) {
    case ReportForm::kCounts:
      return CountsReport(frame.Texts(), r.outputCount, r.inputCount);
    case ReportForm::kExclusion:
      return ExclusionReport(frame.Texts(), frame.Context().locale.Page(), r.outputCount,
                             r.inputCount, r.exclusionCount);
    case ReportForm::kPlain:
    case ReportForm::kNone:
      break;
  }
  return PlainReport(frame.Texts());
}

}  // namespace

OperationResult RunOperation(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host,
                             const OperationHooks& hooks) {
  OperationFrame frame(inputs, texts, host);
  if (!frame.CheckPaths(hooks.writesOutput)) return frame.Result();
  if (hooks.preCheck && !hooks.preCheck(frame)) return frame.Result();
  if (!frame.ProbeInputs(hooks.exclusionFiles, hooks.stream != nullptr)) return frame.Result();
  frame.BeginBusy();
  // What the operation could not do for want of memory, or an entry it cannot compare,
  // ends it with a message; the lists are released first, and a write under way has
  // removed its temporary file, so nothing is replaced and nothing is left. An input that
  // could not be read may end it too, before anything is written; the host has named it,
  // and there is no report.
  std::string failure;
  // The step that ran out of memory, as a key of the command line's texts and in English.
  const char* stageKey = "NoMemRead";
  bool refused = false;
  const char* stage = "read the sources";
  bool read = true;
  try {
    if (hooks.stream) {
      stageKey = "NoMemStream";
      stage = "read, tidy and write the list";
      hooks.stream(frame);
      // A stream that failed has shown why; there is no report.
      read = frame.Result().outcome != Outcome::kReadFailed &&
             frame.Result().outcome != Outcome::kFailed;
    } else {
      AddressList addresses;
      AddressList scratch;
      read = frame.Gather(addresses, scratch);
      scratch.Clear();
      stageKey = "NoMemWork";
      stage = "tidy and write the list";
      if (read) {
        hooks.work(addresses, frame);
        read = frame.Result().outcome != Outcome::kReadFailed;
      }
      if (read && hooks.report != ReportForm::kPlain) {
        frame.Result().outputCount = addresses.Count();
      }
    }
    if (read && hooks.report == ReportForm::kNone) {
      frame.Result().outcome = Outcome::kDone;
    } else if (read && !hooks.reportAfterBusy) {
      frame.Report(ReportOf(hooks.report, frame));
    }
  } catch (const std::bad_alloc&) {
    failure = TextOr(frame.Texts(), stageKey, std::string("not enough memory to ") + stage);
  } catch (const EntryTooLong& e) {
    failure = FillIn(TextOr(frame.Texts(), "TooLong", e.what()),
                     {std::to_string(e.Bytes()), std::to_string(kMaxCollatorUnits)});
  } catch (const InputRefused& e) {
    failure = FillIn(TextOr(frame.Texts(), e.Key(), e.what()), e.Args());
    refused = true;
  }
  if (!failure.empty()) {
    frame.Result().outcome = refused ? Outcome::kRefused : Outcome::kFailed;
    frame.Host().ShowFailure(failure);
    frame.EndBusy();
    return frame.Result();
  }
  frame.EndBusy();
  if (read && hooks.reportAfterBusy && hooks.report != ReportForm::kNone)
    frame.Report(ReportOf(hooks.report, frame));
  return frame.Result();
}

OperationResult RunOperation(
    const FrameInputs& inputs, const ITextSource& texts, FrameHost& host,
    std::function<void(AddressList& addresses, OperationFrame& frame)> work) {
  OperationHooks hooks;
  hooks.work = std::move(work);
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
