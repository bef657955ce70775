#include "tidy/sort/sort_address_list.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "common/pub.h"
#include "common/task_group.h"
#include "tidy/sort/partition_sort.h"

namespace tolvarix {
namespace {

// Threads that fill fresh memory side by side fault its pages in, and the pages of one
// page table (2 MiB) share a lock: blocks this long keep the threads mostly apart.
constexpr size_t kBlock = size_t{1} << 16;

// The entries of sorted `keys` that differ from the one before them (sorted, equal entries
// stand together, so "equal to the last kept" is "equal to the one before"), in order.
// `keptFor` as for SortedOrder. The blocks are judged side by side, then each copies its
// kept entries to where the counts of the blocks before it put them.
EntryOrder FirstOfEach(const CollationKeySet& keys, TaskGroup& pool,
                       std::vector<std::uint32_t>* keptFor) {
  const SortRecordArray& records = keys.Records();
  const size_t n = records.size();
  const size_t blocks = (n + kBlock - 1) / kBlock;
  std::vector<std::uint8_t, BigArrayAllocator<std::uint8_t>> repeat(n);
  std::vector<size_t> keptBefore(blocks + 1, 0);
  ForEachBlock(pool, n, kBlock, false, nullptr, [&](size_t b, size_t e) {
    size_t kept = 0;
    for (size_t k = b; k < e; ++k) {
      const bool same = k > 0 && keys.Compare(records[k - 1], records[k]) == 0;
      repeat[k] = static_cast<std::uint8_t>(same);
      kept += !same;
    }
    keptBefore[b / kBlock + 1] = kept;
  });
  for (size_t b = 0; b < blocks; ++b) keptBefore[b + 1] += keptBefore[b];
  EntryOrder order(keptBefore[blocks]);
  ForEachBlock(pool, n, kBlock, false, nullptr, [&](size_t b, size_t e) {
    size_t out = keptBefore[b / kBlock];
    for (size_t k = b; k < e; ++k) {
      if (!repeat[k]) order[out++] = records[k].index;
    }
  });
  if (keptFor) {
    // A run of equal entries is kept by its first.
    keptFor->assign(n, kNotDropped);
    std::uint32_t kept = 0;
    for (size_t k = 0; k < n; ++k) {
      if (repeat[k]) {
        (*keptFor)[records[k].index] = kept;
      } else {
        kept = records[k].index;
      }
    }
  }
  return order;
}

}  // namespace

void SortRecords(CollationKeySet& keys, TaskGroup& pool) {
  SortRecordArray& records = keys.Records();
  const CollationKeySet& constKeys = keys;
  PartitionSort(
      records.data(), records.size(),
      [&constKeys](const SortRecord& a, const SortRecord& b) { return constKeys.Compare(a, b); },
      pool);
}

EntryOrder SortedOrder(std::span<const AddressList::Entry> entries, KeyPart part,
                       const SystemLocale& locale, TaskGroup& pool, bool dropRepeats,
                       const std::function<void(size_t)>& beforeBlock,
                       std::vector<std::uint32_t>* keptFor) {
  CollationKeySet keys(entries, part, locale, pool, beforeBlock);
  SortRecords(keys, pool);
  if (dropRepeats) return FirstOfEach(keys, pool, keptFor);
  const SortRecordArray& records = keys.Records();
  EntryOrder order(records.size());
  ForEachBlock(pool, records.size(), kBlock, false, nullptr, [&](size_t b, size_t e) {
    for (size_t k = b; k < e; ++k) order[k] = records[k].index;
  });
  return order;
}

void ApplyOrder(AddressList& list, std::span<const std::uint32_t> order, TaskGroup& pool) {
  const size_t m = order.size();
  {
    // Built beside the list and put in its place: the entries stay where they are until
    // then, so no copy of the list is made first.
    const std::span<const AddressList::Entry> entries = list.Entries();
    AddressList::EntryArray next(m);
    ForEachBlock(pool, m, kBlock, false, nullptr, [&](size_t b, size_t e) {
      for (size_t k = b; k < e; ++k) next[k] = entries[order[k]];
    });
    list.ReplaceEntries(std::move(next));
  }
  if (list.HasTags()) {
    std::vector<std::int64_t>& tags = list.TagStorage();
    std::vector<std::int64_t> next(m);
    ForEachBlock(pool, m, kBlock, false, nullptr, [&](size_t b, size_t e) {
      for (size_t k = b; k < e; ++k) next[k] = tags[order[k]];
    });
    tags.swap(next);
  }
}

void SortAddressList(AddressList& list, const SystemLocale& locale) {
  const size_t n = list.Count();
  if (n < 2) return;
  TaskGroup pool(TaskGroup::ThreadsFor(n));
  const EntryOrder order = SortedOrder(list.Entries(), KeyPart::kWhole, locale, pool);
  ApplyOrder(list, order, pool);
}

}  // namespace tolvarix
