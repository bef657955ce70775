#include "common/text_helpers.h"
#include "tidy/address_file.h"
#include "tidy/group_by_domain.h"
#include "tidy/operation_runner.h"
#include "tidy/operations.h"
#include "tidy/parallel_work.h"
#include "tidy/remove_marked.h"
#include "tidy/sort_address_list.h"

namespace tolvarix {
namespace {

// Bisection over the sorted exclusion records.
bool Holds(const CollationKeySet& sorted, const CollationKeySet::Probe& probe) {
  const SortRecordArray& records = sorted.Records();
  std::ptrdiff_t low = 0, high = static_cast<std::ptrdiff_t>(records.size()) - 1;
  while (low <= high) {
    const std::ptrdiff_t middle = low + (high - low) / 2;
    const int c = sorted.Compare(probe, records[static_cast<size_t>(middle)]);
    if (c > 0) {
      low = middle + 1;
    } else if (c < 0) {
      high = middle - 1;
    } else {
      return true;
    }
  }
  return false;
}

}  // namespace

void RemoveExcluded(AddressList& addresses, const AddressList& exclusions,
                    const SystemLocale& locale, FrameHost& host) {
  WorkerPool pool(WorkerPool::ThreadsFor(addresses.Count() + exclusions.Count()));
  CollationKeySet sorted(exclusions.Entries(), KeyPart::kWhole, locale, pool);
  SortRecords(sorted, pool);
  auto entries = addresses.Entries();
  RemoveMarked(addresses, "excluding", host, pool,
               [&](size_t begin, size_t end, std::uint8_t* marked) {
                 if (sorted.Records().empty()) return;
                 CollationKeySet::Probe probe;
                 for (size_t i = begin; i < end; ++i) {
                   sorted.FillProbe(entries[i].View(), probe);
                   marked[i] = Holds(sorted, probe);
                 }
               });
}

OperationResult ExcludeOutput(const FrameInputs& inputs, std::string_view exceptFile,
                              const ITextSource& texts, FrameHost& host) {
  OperationHooks hooks;
  hooks.preCheck = [&](OperationFrame& frame) {
    if (!IsBlank(exceptFile)) return true;
    host.ShowFailure(texts.GetText("OtAddrNull"));
    frame.Result().outcome = Outcome::kRefused;
    return false;
  };
  hooks.work = [&](AddressList& addresses, OperationFrame& frame) {
    // An exclusion file that cannot be read excludes nothing, as the report's count of 0
    // then shows.
    AddressList exclusions;
    const ReadStatus status = ReadAddressFile(std::string(exceptFile), exclusions,
                                              frame.Context().locale.Page().IsUtf8());
    if (status != ReadStatus::kOk) host.ExclusionFileUnread(exceptFile, status);
    frame.Result().exclusionCount = exclusions.Count();
    RemoveExcluded(addresses, exclusions, frame.Context().locale, host);
    frame.WriteOutput(addresses);
  };
  hooks.report = ReportForm::kExclusion;
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
