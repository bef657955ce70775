#include <algorithm>

#include "common/text_helpers.h"
#include "tidy/address_file.h"
#include "tidy/group_by_domain.h"
#include "tidy/operation_runner.h"
#include "tidy/operations.h"
#include "tidy/parallel_work.h"
#include "tidy/remove_marked.h"
#include "tidy/removed_file.h"
#include "tidy/sort_address_list.h"

namespace tolvarix {
namespace {

// Bisection over the sorted exclusion records: the position of an equal one, or -1.
std::ptrdiff_t Find(const CollationKeySet& sorted, const CollationKeySet::Probe& probe) {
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
      return middle;
    }
  }
  return -1;
}

// For each sorted record, the first file (by number) that holds an entry equal to it.
std::vector<std::uint32_t> FirstFileOfRecords(const CollationKeySet& sorted,
                                              std::span<const size_t> fileStarts) {
  const SortRecordArray& records = sorted.Records();
  std::vector<std::uint32_t> first(records.size());
  auto fileOf = [&](std::uint32_t index) {
    return static_cast<std::uint32_t>(
        std::upper_bound(fileStarts.begin(), fileStarts.end(), index) - fileStarts.begin() - 1);
  };
  for (size_t run = 0; run < records.size();) {
    size_t end = run + 1;
    std::uint32_t lowest = fileOf(records[run].index);
    while (end < records.size() && sorted.Compare(records[run], records[end]) == 0) {
      lowest = std::min(lowest, fileOf(records[end].index));
      ++end;
    }
    std::fill(first.begin() + static_cast<std::ptrdiff_t>(run),
              first.begin() + static_cast<std::ptrdiff_t>(end), lowest);
    run = end;
  }
  return first;
}

}  // namespace

void RemoveExcluded(AddressList& addresses, std::span<const ExclusionFile> files,
                    const SystemLocale& locale, FrameHost& host, RemovedSink* removed) {
  // One sorted set over every file; the files' starts tell which file an entry came from.
  AddressList all;
  std::vector<size_t> fileStarts;
  for (const ExclusionFile& file : files) {
    fileStarts.push_back(all.Count());
    all.AppendFrom(file.entries, 0, file.entries.Count());
  }
  WorkerPool pool(WorkerPool::ThreadsFor(addresses.Count() + all.Count()));
  CollationKeySet sorted(all.Entries(), KeyPart::kWhole, locale, pool);
  SortRecords(sorted, pool);
  const std::vector<std::uint32_t> firstFile =
      removed ? FirstFileOfRecords(sorted, fileStarts) : std::vector<std::uint32_t>();
  auto entries = addresses.Entries();
  RemoveMarked(
      addresses, "excluding", host, pool,
      [&](size_t begin, size_t end, RemovalMark* marked) {
        if (sorted.Records().empty()) return;
        CollationKeySet::Probe probe;
        for (size_t i = begin; i < end; ++i) {
          sorted.FillProbe(entries[i].View(), probe);
          const std::ptrdiff_t at = Find(sorted, probe);
          if (at < 0) continue;
          marked[i] = removed ? firstFile[static_cast<size_t>(at)] + 1 : 1;
        }
      },
      [&](std::string_view entry, RemovalMark mark) {
        if (removed) removed->Removed(entry, kRemovedExcluded, files[mark - 1].path);
      });
}

void RemoveExcluded(AddressList& addresses, const AddressList& exclusions,
                    const SystemLocale& locale, FrameHost& host) {
  ExclusionFile file;
  file.entries.AppendFrom(exclusions, 0, exclusions.Count());
  RemoveExcluded(addresses, std::span<const ExclusionFile>(&file, 1), locale, host);
}

OperationResult ExcludeOutput(const FrameInputs& inputs, std::string_view exceptFile,
                              const ITextSource& texts, FrameHost& host) {
  const std::string file(exceptFile);
  return ExcludeOutput(inputs, std::span<const std::string>(&file, 1), texts, host);
}

OperationResult ExcludeOutput(const FrameInputs& inputs, std::span<const std::string> exceptFiles,
                              const ITextSource& texts, FrameHost& host) {
  OperationHooks hooks;
  hooks.preCheck = [&](OperationFrame& frame) {
    const bool blank = exceptFiles.empty() || std::any_of(exceptFiles.begin(), exceptFiles.end(),
                                                          [](const auto& f) { return IsBlank(f); });
    if (!blank) return true;
    host.ShowFailure(texts.GetText("OtAddrNull"));
    frame.Result().outcome = Outcome::kRefused;
    return false;
  };
  hooks.work = [&](AddressList& addresses, OperationFrame& frame) {
    // An exclusion file that cannot be read excludes nothing, as the report's count of 0
    // then shows.
    std::vector<ExclusionFile> files(exceptFiles.size());
    for (size_t f = 0; f < files.size(); ++f) {
      files[f].path = exceptFiles[f];
      const ReadStatus status =
          ReadAddressFile(files[f].path, files[f].entries, frame.Context().locale.Page().IsUtf8());
      if (status != ReadStatus::kOk) host.ExclusionFileUnread(files[f].path, status);
      frame.Result().exclusionCount += files[f].entries.Count();
    }
    RemovedFile removed(frame);
    RemoveExcluded(addresses, files, frame.Context().locale, host, removed.Sink());
    removed.Finish(frame.WriteOutput(addresses));
  };
  hooks.report = ReportForm::kExclusion;
  return RunOperation(inputs, texts, host, hooks);
}

}  // namespace tolvarix
