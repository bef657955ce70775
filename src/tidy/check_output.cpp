/*
 * Judges the entries of an address list, leaves the refused ones out of the output and counts the
 * verdicts by reason. CheckOutput gives RunOperation a stream hook, which fills a StreamPlan and
 * passes it to StreamToOutput: plan.mark judges entries in blocks, and plan.dropped, set only when
 * there is a sink, records refused ones with their details. The tally is read once streaming has
 * returned, and CheckSummary turns such counts into one line of text.
 */
#include "tidy/check_output.h"

#include <atomic>
#include <string>

#include "tidy/operation_runner.h"
#include "tidy/removed_file.h"
#include "tidy/stream_output.h"

namespace tolvarix {

size_t CheckCounts::Refused() const {
  size_t n = 0;
  for (size_t r = 0; r < kCheckReasons; ++r) {
    if (!IsAccepted(static_cast<CheckReason>(r))) n += byReason[r];
  }
  return n;
}

std::string CheckSummary(const CheckCounts& counts) {
  const size_t refused = counts.Refused();
  std::string text = refused == 0 ? "none refused" : std::to_string(refused) + " refused:";
  // Counts of 2 and 1 for refused reasons named x and y give "3 refused: x 2, y 1": a space before
  // the first, a comma before the others.
  bool first = true;
  for (size_t r = 0; r < kCheckReasons; ++r) {
    const auto reason = static_cast<CheckReason>(r);
    if (IsAccepted(reason) || counts.byReason[r] == 0) continue;
    text += (first ? " " : ", ") + std::string(ReasonName(reason)) + " " +
            std::to_string(counts.byReason[r]);
    first = false;
  }
  if (const size_t literals = counts.Of(CheckReason::kAddressLiteral); literals != 0) {
    text += "; " + std::to_string(literals) +
            (literals == 1 ? " address literal kept" : " address literals kept");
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
    StreamPlan plan;
    // The marks are the reasons; the kept entries' verdicts are only counted.
    plan.mark = [&](std::span<const AddressList::Entry> entries, RemovalMark* marked) {
      // Counted locally first, so the shared atomics are touched at most once per reason and
      // block, not once per entry.
      std::array<size_t, kCheckReasons> part{};
      for (size_t i = 0; i < entries.size(); ++i) {
        const CheckReason reason = check.Judge(entries[i].View()).reason;
        ++part[static_cast<size_t>(reason)];
        // A mark of 0 keeps the entry, so the reason whose value is 0 must be an accepted one.
        marked[i] = IsAccepted(reason) ? 0 : static_cast<RemovalMark>(reason);
      }
      for (size_t r = 0; r < kCheckReasons; ++r) {
        if (part[r] != 0) tally[r].fetch_add(part[r], std::memory_order_relaxed);
      }
    };
    if (sink) {
      // Refused entries are few: their details are made again here, in order.
      plan.dropped = [&](std::string_view entry, RemovalMark) {
        const AddressVerdict verdict = check.Judge(entry);
        sink->Removed(entry, ReasonName(verdict.reason), verdict.detail);
      };
    }
    const bool written = StreamToOutput(frame, plan, [&](const StreamCounts& streamed) {
      YieldOverPositions(host, "checking", streamed.input, false);
    });
    invalid.Finish(written);
    if (counts) {
      for (size_t r = 0; r < kCheckReasons; ++r) counts->byReason[r] = tally[r].load();
    }
  };
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
