#include "tidy/ops/check_output.h"

#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "tidy/frame/operation_runner.h"
#include "tidy/frame/removed_file.h"
#include "tidy/stream/stream_output.h"

namespace tolvarix {
namespace {

using ReasonCounts = std::array<size_t, kCheckReasons>;

// The verdicts by reason, added to by the workers; what a source that is dropped part way
// added is taken back. The sources begin and drop on the calling thread, between parts.
class ReasonTally {
 public:
  void Add(const ReasonCounts& part) {
    for (size_t r = 0; r < kCheckReasons; ++r) {
      if (part[r] != 0) counts_[r].fetch_add(part[r], std::memory_order_relaxed);
    }
  }
  void SourceBegins() {
    for (size_t r = 0; r < kCheckReasons; ++r) atStart_[r] = counts_[r].load();
  }
  void SourceDropped() {
    for (size_t r = 0; r < kCheckReasons; ++r) counts_[r].store(atStart_[r]);
  }
  void CopyTo(CheckCounts& counts) const {
    for (size_t r = 0; r < kCheckReasons; ++r) counts.byReason[r] = counts_[r].load();
  }

 private:
  std::array<std::atomic<size_t>, kCheckReasons> counts_{};
  ReasonCounts atStart_{};
};

// The lines of the invalid file, made on the thread that judged a part and written in
// order on the calling thread: the part's whole text when its first refused entry comes.
class RefusedLines {
 public:
  explicit RefusedLines(const CodePage& page, std::string_view lineEnd)
      : page_(page), lineEnd_(lineEnd) {}

  // On a worker: the line of one refused entry of the part being judged.
  void Add(std::string& text, std::string_view entry, CheckReason reason,
           std::string_view detail) const {
    AppendRemovedLine(text, entry, ReasonName(reason), detail, page_);
    text += lineEnd_;
  }
  // On a worker: the part's lines, `count` of them, the first for the entry at `first`.
  void Keep(const char* first, size_t count, std::string text) {
    if (count == 0) return;
    const std::lock_guard<std::mutex> hold(lock_);
    parts_[first] = {count, std::move(text)};
  }

  // On the calling thread, for every refused entry in order: the lines of the part that
  // `entry` begins, or empty for a later entry of a part; null for an entry of no kept
  // part.
  const std::string* Take(std::string_view entry) {
    if (left_ > 0) {
      --left_;
      return &none_;
    }
    const std::lock_guard<std::mutex> hold(lock_);
    const auto found = parts_.find(entry.data());
    if (found == parts_.end()) return nullptr;
    left_ = found->second.count - 1;
    current_ = std::move(found->second.text);
    parts_.erase(found);
    return &current_;
  }

  // Forgets the parts of a dropped source, whose bytes are gone.
  void Clear() {
    const std::lock_guard<std::mutex> hold(lock_);
    parts_.clear();
    left_ = 0;
  }

 private:
  struct Part {
    size_t count;
    std::string text;
  };
  const CodePage& page_;
  std::string_view lineEnd_;
  std::mutex lock_;
  std::unordered_map<const char*, Part> parts_;
  std::string current_;
  const std::string none_;
  size_t left_ = 0;  // entries of the current part still to come
};

// Judges a part's entries: the marks are the reasons, the kept entries' verdicts are only
// counted. `lines`, when given, gets the invalid file's lines of the refused.
void JudgePart(const AddressCheck& check, std::span<const AddressList::Entry> entries,
               RemovalMark* marked, ReasonTally& tally, RefusedLines* lines) {
  ReasonCounts part{};
  std::string text;
  const char* first = nullptr;
  size_t refused = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    const AddressVerdict verdict = check.Judge(entries[i].View());
    ++part[static_cast<size_t>(verdict.reason)];
    marked[i] = IsAccepted(verdict.reason) ? 0 : static_cast<RemovalMark>(verdict.reason);
    if (!lines || marked[i] == 0) continue;
    if (refused++ == 0) first = entries[i].data;
    lines->Add(text, entries[i].View(), verdict.reason, verdict.detail);
  }
  tally.Add(part);
  if (lines) lines->Keep(first, refused, std::move(text));
}

// An entry the checker refuses is dropped, its mark the reason; every verdict is counted,
// and the invalid file's lines are made on the worker that judged the part.
class CheckRule final : public StreamRule {
 public:
  CheckRule(const CodePage& page, std::string_view lineEnd, FrameHost& host, RemovedFile& invalid)
      : check_(page),
        lines_(page, lineEnd),
        kept_(invalid.Sink() ? &lines_ : nullptr),
        host_(host),
        invalid_(invalid) {}

  void Mark(std::span<const AddressList::Entry> entries, RemovalMark* marked) override {
    JudgePart(check_, entries, marked, tally_, kept_);
  }
  void Dropped(std::span<const AddressList::Entry> entries, const RemovalMark* marks) override {
    ForEachDropped(entries, marks, [&](std::string_view entry, RemovalMark /*mark*/) {
      if (const std::string* made = lines_.Take(entry)) return invalid_.RemovedLines(*made);
      const AddressVerdict verdict = check_.Judge(entry);
      invalid_.Removed(entry, ReasonName(verdict.reason), verdict.detail);
    });
  }
  void SourceBegins() override { tally_.SourceBegins(); }
  void SourceDropped() override {
    tally_.SourceDropped();
    lines_.Clear();
  }
  void AfterReading(const StreamCounts& counts) override {
    YieldOverPositions(host_, "checking", counts.input, false);
    invalid_.Prepare();
  }

  void CopyCounts(CheckCounts& counts) const { tally_.CopyTo(counts); }

 private:
  const AddressCheck check_;
  ReasonTally tally_;
  RefusedLines lines_;
  RefusedLines* const kept_;  // null when no invalid file is written
  FrameHost& host_;
  RemovedFile& invalid_;
};

}  // namespace

size_t CheckCounts::Refused() const {
  size_t n = 0;
  for (size_t r = 0; r < kCheckReasons; ++r) {
    if (!IsAccepted(static_cast<CheckReason>(r))) n += byReason[r];
  }
  return n;
}

std::string RefusedByReason(const CheckCounts& counts) {
  std::string text;
  for (size_t r = 0; r < kCheckReasons; ++r) {
    const auto reason = static_cast<CheckReason>(r);
    if (IsAccepted(reason) || counts.byReason[r] == 0) continue;
    text += (text.empty() ? "" : ", ") + std::string(ReasonName(reason)) + " " +
            std::to_string(counts.byReason[r]);
  }
  return text;
}

OperationResult CheckOutput(const FrameInputs& inputs, const ITextSource& texts, FrameHost& host,
                            CheckCounts* counts) {
  OperationHooks hooks;
  hooks.stream = [&](OperationFrame& frame) {
    RemovedFile invalid(frame);
    CheckRule rule(frame.Context().locale.Page(), frame.Inputs().lineEnd, host, invalid);
    StreamPlan plan;
    plan.kind = StreamKind::kFilter;
    plan.lineEnd = frame.Inputs().lineEnd;
    plan.rule = &rule;
    if (invalid.Sink()) plan.removed = &invalid;
    invalid.Finish(StreamToOutput(frame, plan));
    if (counts) rule.CopyCounts(*counts);
  };
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
