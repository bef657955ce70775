#include "tidy/ops/remove_excluded.h"

#include <algorithm>
#include <vector>

#include "common/task_group.h"
#include "tidy/frame/removed_file.h"
#include "tidy/sort/collation_keys.h"
#include "tidy/sort/remove_marked.h"
#include "tidy/sort/sort_address_list.h"

namespace tolvarix {
namespace {

// The position of a sorted exclusion record equal to `probe`, or -1.
std::ptrdiff_t FindEqualRecord(const CollationKeySet& sorted, const CollationKeySet::Probe& probe) {
  const SortRecordArray& records = sorted.Records();
  auto at = std::lower_bound(records.begin(), records.end(), probe,
                             [&](const SortRecord& r, const CollationKeySet::Probe& p) {
                               return sorted.Compare(p, r) > 0;
                             });
  if (at == records.end() || sorted.Compare(probe, *at) != 0) return -1;
  return at - records.begin();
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

AddressList Joined(std::span<const ExclusionFile> files, std::vector<size_t>& starts) {
  AddressList all;
  for (const ExclusionFile& file : files) {
    starts.push_back(all.Count());
    all.AppendFrom(file.entries, 0, file.entries.Count());
  }
  return all;
}

}  // namespace

// One sorted set over every file; the files' starts tell which file an entry came from.
ExclusionMatch::ExclusionMatch(std::span<const ExclusionFile> files, const SystemLocale& locale,
                               TaskGroup& pool, bool withFiles, const KeyOptions& options)
    : all_(Joined(files, fileStarts_)),
      sorted_(all_.Entries(), KeyPart::kWhole, locale, pool, {}, options) {
  SortRecords(sorted_, pool);
  if (withFiles) firstFile_ = FirstFileOfRecords(sorted_, fileStarts_);
}

RemovalMark ExclusionMatch::MarkOf(std::string_view entry, CollationKeySet::Probe& probe) const {
  if (Empty()) return 0;
  sorted_.FillProbe(entry, probe);
  const std::ptrdiff_t at = FindEqualRecord(sorted_, probe);
  if (at < 0) return 0;
  return firstFile_.empty() ? 1 : firstFile_[static_cast<size_t>(at)] + 1;
}

void RemoveExcluded(AddressList& addresses, std::span<const ExclusionFile> files,
                    const SystemLocale& locale, FrameHost& host, RemovedSink* removed) {
  size_t exclusions = 0;
  for (const ExclusionFile& file : files) exclusions += file.entries.Count();
  TaskGroup pool(TaskGroup::ThreadsFor(addresses.Count() + exclusions));
  // The addresses are the probes: their kind decides the keys as much as the set's own.
  KeyOptions options;
  options.otherProbes = !AllAsciiEntries(addresses.Entries(), pool);
  if (addresses.Count() + exclusions >= options.asciiTablesFrom) options.asciiTablesFrom = 0;
  const ExclusionMatch match(files, locale, pool, removed != nullptr, options);
  auto entries = addresses.Entries();
  RemoveMarked(
      addresses, "excluding", host, pool,
      [&](size_t begin, size_t end, RemovalMark* marked) {
        if (match.Empty()) return;
        CollationKeySet::Probe probe;
        for (size_t i = begin; i < end; ++i) marked[i] = match.MarkOf(entries[i].View(), probe);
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

}  // namespace tolvarix
