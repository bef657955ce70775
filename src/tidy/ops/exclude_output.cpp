#include <algorithm>
#include <string>
#include <vector>

#include "common/text_helpers.h"
#include "tidy/frame/operation_runner.h"
#include "tidy/frame/removed_file.h"
#include "tidy/ops/exclusion_index.h"
#include "tidy/ops/exclusion_rules.h"
#include "tidy/ops/operations.h"
#include "tidy/stream/stream_output.h"

namespace tolvarix {

OperationResult ExcludeOutput(const FrameInputs& inputs, std::string_view exceptFile,
                              const ITextSource& texts, FrameHost& host) {
  const std::string file(exceptFile);
  return ExcludeOutput(inputs, std::span<const std::string>(&file, 1), texts, host);
}

OperationResult ExcludeOutput(const FrameInputs& inputs, std::span<const std::string> exceptFiles,
                              const ITextSource& texts, FrameHost& host) {
  ExclusionRules rules;
  rules.addressFiles.assign(exceptFiles.begin(), exceptFiles.end());
  return ExcludeOutput(inputs, rules, texts, host);
}

OperationResult ExcludeOutput(const FrameInputs& inputs, const ExclusionRules& rules,
                              const ITextSource& texts, FrameHost& host) {
  std::vector<std::string> allFiles = rules.addressFiles;
  allFiles.insert(allFiles.end(), rules.hashedFiles.begin(), rules.hashedFiles.end());
  allFiles.insert(allFiles.end(), rules.domainFiles.begin(), rules.domainFiles.end());
  OperationHooks hooks;
  hooks.preCheck = [&](OperationFrame& frame) {
    const bool blank = allFiles.empty() || std::any_of(allFiles.begin(), allFiles.end(),
                                                       [](const auto& f) { return IsBlank(f); });
    if (!blank) return true;
    host.ShowFailure(texts.GetText("OtAddrNull"));
    frame.Result().outcome = Outcome::kRefused;
    return false;
  };
  hooks.exclusionFiles = allFiles;
  hooks.stream = [&](OperationFrame& frame) {
    // Only the exclusion lists are held whole; they are read first, as the sources
    // stream through them. An exclusion file that cannot be read excludes nothing, as the
    // report's count of 0 then shows; or it ends the run before anything is written.
    ExclusionIndex index(frame);
    if (!index.Read(frame, rules)) return;
    frame.Result().exclusionCount = index.Count();
    RemovedFile removed(frame);
    RemovedSink* sink = removed.Sink();
    index.Build(sink != nullptr);
    // An entry any list holds is dropped.
    StreamPlan plan;
    plan.lineEnd = frame.Inputs().lineEnd;
    if (!index.Empty()) {
      plan.kind = StreamKind::kFilter;
      plan.prepare = [&](std::span<const SourcePart> parts) { index.Prepare(parts); };
      plan.mark = [&](std::span<const AddressList::Entry> entries, RemovalMark* marked) {
        index.Mark(entries, marked);
      };
    }
    if (sink) {
      plan.dropped = [&](std::string_view entry, RemovalMark mark) {
        const auto [reason, detail] = index.Why(mark);
        sink->Removed(entry, reason, detail);
      };
      plan.removed = &removed;
    }
    const bool written = StreamToOutput(frame, plan, [&](const StreamCounts& counts) {
      YieldOverPositions(host, "excluding", counts.input, false);
      removed.Prepare();
    });
    removed.Finish(written);
  };
  hooks.report = ReportForm::kExclusion;
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
