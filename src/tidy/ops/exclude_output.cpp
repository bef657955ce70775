/*
 * Copies the sources to the output while dropping each entry that an exclusion list holds. The two
 * shorter overloads wrap their file names in ExclusionRules and call the last one, which either
 * hands the run to ExcludeBeyondMemory or streams through an ExclusionIndex held whole. In the
 * second case the index is read, then built, then asked through ExcludeRule, whose marks it later
 * turns back into reasons for the removed file.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "common/text_helpers.h"
#include "tidy/frame/operation_runner.h"
#include "tidy/frame/removed_file.h"
#include "tidy/ops/exclusion_index.h"
#include "tidy/ops/exclusion_rules.h"
#include "tidy/ops/operations.h"
#include "tidy/ops/spilled_exclude.h"
#include "tidy/stream/stream_output.h"

namespace tolvarix {

namespace {

// An entry any exclusion list holds is dropped; the index keys each chunk first.
class ExcludeRule final : public StreamRule {
 public:
  ExcludeRule(ExclusionIndex& index, FrameHost& host, RemovedFile& removed)
      : index_(index), host_(host), removed_(removed) {}

  bool Prepares() const override { return true; }
  void Prepare(std::span<const SourcePart> parts) override { index_.Prepare(parts); }
  void Mark(std::span<const AddressList::Entry> entries, RemovalMark* marked) override {
    index_.Mark(entries, marked);
  }
  void Dropped(std::span<const AddressList::Entry> entries, const RemovalMark* marks) override {
    ForEachDropped(entries, marks, [&](std::string_view entry, RemovalMark mark) {
      const auto [reason, detail] = index_.Why(mark);
      removed_.Removed(entry, reason, detail);
    });
  }
  void AfterReading(const StreamCounts& counts) override {
    YieldOverPositions(host_, "excluding", counts.input, false);
    removed_.Prepare();
  }

 private:
  ExclusionIndex& index_;
  FrameHost& host_;
  RemovedFile& removed_;
};

}  // namespace

OperationResult ExcludeOutput(const FrameInputs& inputs, std::string_view exceptFile,
                              const ITextSource& texts, FrameHost& host) {
  // The span passed on owns nothing, so this string has to live until the call below returns.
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
  // The names of all three kinds, addresses first, then hashed, then domains. The list serves both
  // the check for blank names and the frame's own list of exclusion files.
  std::vector<std::string> allFiles = rules.addressFiles;
  allFiles.insert(allFiles.end(), rules.hashedFiles.begin(), rules.hashedFiles.end());
  allFiles.insert(allFiles.end(), rules.domainFiles.begin(), rules.domainFiles.end());
  OperationHooks hooks;
  hooks.preCheck = [&](OperationFrame& frame) {
    // One blank name refuses the whole run, even beside good ones, and so does having no file of
    // any kind.
    const bool blank = allFiles.empty() || std::any_of(allFiles.begin(), allFiles.end(),
                                                       [](const auto& f) { return IsBlank(f); });
    if (!blank) return true;
    host.ShowFailure(texts.GetText("OtAddrNull"));
    frame.Result().outcome = Outcome::kRefused;
    return false;
  };
  hooks.exclusionFiles = allFiles;
  // Both ways use the same preCheck and exclusionFiles, so those are set before this choice. The
  // hooks capture locals by reference, which works because RunOperation is called before this
  // function returns.
  if (ExclusionSpills(inputs, rules)) {
    hooks.stream = [&](OperationFrame& frame) { ExcludeBeyondMemory(frame, rules); };
    hooks.report = ReportForm::kExclusion;
    return RunOperation(inputs, texts, host, hooks);
  }
  hooks.stream = [&](OperationFrame& frame) {
    // Only the exclusion lists are held whole; they are read first, as the sources
    // stream through them. An exclusion file that cannot be read excludes nothing, as the
    // report's count of 0 then shows; or it ends the run before anything is written.
    ExclusionIndex index(frame);
    // A false return leaves the outcome already set in the frame, and no stream has been started.
    if (!index.Read(frame, rules)) return;
    frame.Result().exclusionCount = index.Count();
    RemovedFile removed(frame);
    // Which file holds an entry is kept only when there is a removed file to name it in. Build has
    // to come before index.Empty() below, which looks into the set that Build creates.
    index.Build(removed.Sink() != nullptr);
    ExcludeRule rule(index, host, removed);
    StreamPlan plan;
    // With every list empty nothing is dropped: a plain copy.
    plan.kind = index.Empty() ? StreamKind::kCopy : StreamKind::kFilter;
    plan.lineEnd = frame.Inputs().lineEnd;
    plan.rule = &rule;
    if (removed.Sink()) plan.removed = &removed;
    removed.Finish(StreamToOutput(frame, plan));
  };
  hooks.report = ReportForm::kExclusion;
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
