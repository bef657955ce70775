#include "tidy/ops/check_output.h"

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

// The details of a part's refused entries, made on the thread that judged them and taken
// in order when they are written; keyed by the first refused entry's bytes.
class RefusedDetails {
 public:
  struct Refused {
    const char* data;
    std::string detail;
  };

  void Keep(std::vector<Refused> part) {
    if (part.empty()) return;
    const std::lock_guard<std::mutex> hold(lock_);
    parts_[part.front().data] = std::move(part);
  }

  // The detail kept for `entry`, or null (a part's entries are asked for in order).
  const std::string* Take(std::string_view entry) {
    if (next_ == current_.size() || current_[next_].data != entry.data()) {
      const std::lock_guard<std::mutex> hold(lock_);
      const auto found = parts_.find(entry.data());
      current_.clear();
      next_ = 0;
      if (found != parts_.end()) {
        current_ = std::move(found->second);
        parts_.erase(found);
      }
    }
    if (next_ < current_.size() && current_[next_].data == entry.data()) {
      return &current_[next_++].detail;
    }
    return nullptr;
  }

  // Forgets the parts of a dropped source, whose bytes are gone.
  void Clear() {
    const std::lock_guard<std::mutex> hold(lock_);
    parts_.clear();
    current_.clear();
    next_ = 0;
  }

 private:
  std::mutex lock_;
  std::unordered_map<const char*, std::vector<Refused>> parts_;
  std::vector<Refused> current_;
  size_t next_ = 0;
};

// Judges a part's entries: the marks are the reasons, the kept entries' verdicts are only
// counted. `details`, when given, keeps what the removed file will say of the refused.
void JudgePart(const AddressCheck& check, std::span<const AddressList::Entry> entries,
               RemovalMark* marked, ReasonTally& tally, RefusedDetails* details) {
  ReasonCounts part{};
  std::vector<RefusedDetails::Refused> refused;
  for (size_t i = 0; i < entries.size(); ++i) {
    AddressVerdict verdict = check.Judge(entries[i].View());
    ++part[static_cast<size_t>(verdict.reason)];
    marked[i] = IsAccepted(verdict.reason) ? 0 : static_cast<RemovalMark>(verdict.reason);
    if (details && marked[i] != 0) refused.push_back({entries[i].data, std::move(verdict.detail)});
  }
  tally.Add(part);
  if (details) details->Keep(std::move(refused));
}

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
    const AddressCheck check(frame.Context().locale.Page());
    RemovedFile invalid(frame);
    RemovedSink* sink = invalid.Sink();
    ReasonTally tally;
    RefusedDetails details;
    RefusedDetails* const kept = sink ? &details : nullptr;
    StreamPlan plan;
    plan.kind = StreamKind::kFilter;
    plan.lineEnd = frame.Inputs().lineEnd;
    plan.mark = [&](std::span<const AddressList::Entry> entries, RemovalMark* marked) {
      JudgePart(check, entries, marked, tally, kept);
    };
    plan.sourceBegins = [&] { tally.SourceBegins(); };
    plan.sourceDropped = [&] {
      tally.SourceDropped();
      details.Clear();
    };
    if (sink) {
      plan.dropped = [&](std::string_view entry, RemovalMark mark) {
        if (const std::string* detail = details.Take(entry)) {
          return sink->Removed(entry, ReasonName(static_cast<CheckReason>(mark)), *detail);
        }
        const AddressVerdict verdict = check.Judge(entry);
        sink->Removed(entry, ReasonName(verdict.reason), verdict.detail);
      };
      plan.removed = &invalid;
    }
    const bool written = StreamToOutput(frame, plan, [&](const StreamCounts& streamed) {
      YieldOverPositions(host, "checking", streamed.input, false);
      invalid.Prepare();
    });
    invalid.Finish(written);
    if (counts) tally.CopyTo(*counts);
  };
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
