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
    std::array<std::atomic<size_t>, kCheckReasons> tally{};
    // The details of a part's refused entries, made on the thread that judged them and
    // taken in order when they are written; keyed by the first refused entry's bytes.
    struct Refused {
      const char* data;
      std::string detail;
    };
    std::mutex detailsLock;
    std::unordered_map<const char*, std::vector<Refused>> details;
    std::vector<Refused> current;
    size_t next = 0;
    StreamPlan plan;
    plan.kind = StreamKind::kFilter;
    plan.lineEnd = frame.Inputs().lineEnd;
    // The marks are the reasons; the kept entries' verdicts are only counted.
    plan.mark = [&](std::span<const AddressList::Entry> entries, RemovalMark* marked) {
      std::array<size_t, kCheckReasons> part{};
      std::vector<Refused> refused;
      for (size_t i = 0; i < entries.size(); ++i) {
        AddressVerdict verdict = check.Judge(entries[i].View());
        ++part[static_cast<size_t>(verdict.reason)];
        marked[i] = IsAccepted(verdict.reason) ? 0 : static_cast<RemovalMark>(verdict.reason);
        if (sink && marked[i] != 0) refused.push_back({entries[i].data, std::move(verdict.detail)});
      }
      for (size_t r = 0; r < kCheckReasons; ++r) {
        if (part[r] != 0) tally[r].fetch_add(part[r], std::memory_order_relaxed);
      }
      if (!refused.empty()) {
        const std::lock_guard<std::mutex> hold(detailsLock);
        details[refused.front().data] = std::move(refused);
      }
    };
    if (sink) {
      plan.dropped = [&](std::string_view entry, RemovalMark mark) {
        if (next == current.size() || current[next].data != entry.data()) {
          const std::lock_guard<std::mutex> hold(detailsLock);
          const auto found = details.find(entry.data());
          current.clear();
          next = 0;
          if (found != details.end()) {
            current = std::move(found->second);
            details.erase(found);
          }
        }
        if (next < current.size() && current[next].data == entry.data()) {
          sink->Removed(entry, ReasonName(static_cast<CheckReason>(mark)), current[next++].detail);
          return;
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
    if (counts) {
      for (size_t r = 0; r < kCheckReasons; ++r) counts->byReason[r] = tally[r].load();
    }
  };
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
