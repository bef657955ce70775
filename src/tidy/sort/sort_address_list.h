#pragma once
// SortAddressList: the one sort of every ordering, a partition sort with CompareNoCase
// whose exact steps fix the order that equal entries end in.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "common/huge_pages.h"
#include "tidy/list/address_list.h"
#include "tidy/sort/collation_keys.h"

namespace tolvarix {

class TaskGroup;

// Sorts `list` in place by CompareNoCase in `locale`; tags move with entries.
void SortAddressList(AddressList& list, const SystemLocale& locale);

// The partition sort over key records. Each partition leaves two independent ranges,
// which are sorted on the pool's threads; the result is the one the sequential sort
// leaves.
void SortRecords(CollationKeySet& keys, TaskGroup& pool);

// The order the sort leaves `entries` in, keyed by `part`: position k of the sorted list
// holds entry result[k]. With `dropRepeats` an entry equal to the one before it in that
// order is left out; then `keptFor`, when given, is filled with the entry kept in place of
// each dropped entry i (keptFor[i]), and kNotDropped for the kept ones. `beforeBlock` as
// for CollationKeySet.
inline constexpr std::uint32_t kNotDropped = 0xFFFFFFFF;
// Read in order, so small pages do: a huge page costs more to fault in than it saves here.
// Not zeroed first: every element is filled on the pool's threads.
using EntryOrder = std::vector<std::uint32_t, BigArrayAllocator<std::uint32_t>>;
EntryOrder SortedOrder(std::span<const AddressList::Entry> entries, KeyPart part,
                       const SystemLocale& locale, TaskGroup& pool, bool dropRepeats = false,
                       const std::function<void(size_t)>& beforeBlock = {},
                       std::vector<std::uint32_t>* keptFor = nullptr);

// Rearranges `list` so that position k holds the entry (with its tag) that stood at
// order[k]; entries that `order` does not name are dropped.
void ApplyOrder(AddressList& list, std::span<const std::uint32_t> order, TaskGroup& pool);

}  // namespace tolvarix
