#include "tidy/sort/sort_address_list.h"

#include <algorithm>
#include <cstddef>

#include "common/pub.h"
#include "common/task_group.h"
#include "tidy/sort/partition_sort.h"

namespace tolvarix {
namespace {

constexpr size_t kBlock = 4096;

}  // namespace

void SortRecords(CollationKeySet& keys, TaskGroup& pool) {
  SortRecordArray& records = keys.Records();
  const CollationKeySet& constKeys = keys;
  PartitionSort(
      records.data(), records.size(),
      [&constKeys](const SortRecord& a, const SortRecord& b) { return constKeys.Compare(a, b); },
      pool);
}

std::vector<std::uint32_t> SortedOrder(std::span<const AddressList::Entry> entries, KeyPart part,
                                       const SystemLocale& locale, TaskGroup& pool,
                                       bool dropRepeats,
                                       const std::function<void(size_t)>& beforeBlock,
                                       std::vector<std::uint32_t>* keptFor) {
  CollationKeySet keys(entries, part, locale, pool, beforeBlock);
  SortRecords(keys, pool);
  const SortRecordArray& records = keys.Records();
  const size_t n = records.size();
  std::vector<std::uint32_t> order(n);
  if (!dropRepeats) {
    ForEachBlock(pool, n, kBlock, false, nullptr, [&](size_t b, size_t e) {
      for (size_t k = b; k < e; ++k) order[k] = records[k].index;
    });
    return order;
  }
  // Sorted, equal entries stand together, so "equal to the last kept" is "equal to the
  // one before".
  constexpr std::uint32_t kDropped = 0xFFFFFFFF;
  ForEachBlock(pool, n, kBlock, false, nullptr, [&](size_t b, size_t e) {
    for (size_t k = b; k < e; ++k) {
      const bool repeat = k > 0 && keys.Compare(records[k - 1], records[k]) == 0;
      order[k] = repeat ? kDropped : records[k].index;
    }
  });
  if (keptFor) {
    // A run of equal entries is kept by its first.
    keptFor->assign(n, kNotDropped);
    std::uint32_t kept = 0;
    for (size_t k = 0; k < n; ++k) {
      if (order[k] == kDropped) {
        (*keptFor)[records[k].index] = kept;
      } else {
        kept = order[k];
      }
    }
  }
  order.erase(std::remove(order.begin(), order.end(), kDropped), order.end());
  return order;
}

void ApplyOrder(AddressList& list, std::span<const std::uint32_t> order, TaskGroup& pool) {
  auto entries = list.Entries();
  const size_t m = order.size();
  {
    std::vector<AddressList::Entry, HugePageAllocator<AddressList::Entry>> old(entries.begin(),
                                                                               entries.end());
    ForEachBlock(pool, m, kBlock, false, nullptr, [&](size_t b, size_t e) {
      for (size_t k = b; k < e; ++k) entries[k] = old[order[k]];
    });
  }
  if (list.HasTags()) {
    std::vector<std::int64_t>& tags = list.TagStorage();
    std::vector<std::int64_t, HugePageAllocator<std::int64_t>> old(tags.begin(), tags.end());
    ForEachBlock(pool, m, kBlock, false, nullptr, [&](size_t b, size_t e) {
      for (size_t k = b; k < e; ++k) tags[k] = old[order[k]];
    });
  }
  if (m < entries.size()) list.Filter([m](std::string_view, size_t i) { return i < m; });
}

void SortAddressList(AddressList& list, const SystemLocale& locale) {
  const size_t n = list.Count();
  if (n < 2) return;
  TaskGroup pool(TaskGroup::ThreadsFor(n));
  std::vector<std::uint32_t> order = SortedOrder(list.Entries(), KeyPart::kWhole, locale, pool);
  ApplyOrder(list, order, pool);
}

}  // namespace tolvarix
