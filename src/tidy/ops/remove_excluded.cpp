/*
 * Builds one match over all the exclusion files, then marks the addresses against it range by
 * range through the task pool, and the marked entries are removed. The overload for a plain list
 * wraps it as a single file and takes the same path.
 */
#include "tidy/ops/remove_excluded.h"

#include <algorithm>
#include <vector>

#include "common/task_group.h"
#include "tidy/frame/removed_file.h"
#include "tidy/sort/collation_keys.h"
#include "tidy/sort/remove_marked.h"

namespace tolvarix {
void RemoveExcluded(AddressList& addresses, std::span<const ExclusionFile> files,
                    const SystemLocale& locale, FrameHost& host, RemovedSink* removed) {
  size_t exclusions = 0;
  for (const ExclusionFile& file : files) exclusions += file.entries.Count();
  TaskGroup pool(TaskGroup::ThreadsFor(addresses.Count() + exclusions));
  // The addresses are the probes: their kind decides the keys as much as the set's own.
  KeyOptions options;
  options.otherProbes = !AllAsciiEntries(addresses.Entries(), pool);
  // The match is given only the files, so the addresses' share of the threshold is counted here.
  if (addresses.Count() + exclusions >= options.asciiTablesFrom) options.asciiTablesFrom = 0;
  const ExclusionMatch match(files, locale, pool, removed != nullptr, options);
  auto entries = addresses.Entries();
  RemoveMarked(
      addresses, "excluding", host, pool,
      [&](size_t begin, size_t end, RemovalMark* marked) {
        if (match.Empty()) return;
        // One probe per range, so concurrent ranges share none.
        CollationKeySet::Probe probe;
        for (size_t i = begin; i < end; ++i) marked[i] = match.MarkOf(entries[i].View(), probe);
      },
      [&](std::string_view entry, RemovalMark mark) {
        // Marks are one-based: mark 1 names files[0].
        if (removed) removed->Removed(entry, kRemovedExcluded, files[mark - 1].path);
      });
}

void RemoveExcluded(AddressList& addresses, const AddressList& exclusions,
                    const SystemLocale& locale, FrameHost& host) {
  ExclusionFile file;
  // The path stays unset; without a sink the callback never reads it.
  file.entries.AppendFrom(exclusions, 0, exclusions.Count());
  RemoveExcluded(addresses, std::span<const ExclusionFile>(&file, 1), locale, host);
}

}  // namespace tolvarix
