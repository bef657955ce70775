#include "tidy/sort_address_list.h"

#include <algorithm>
#include <cstddef>

#include "common/pub.h"
#include "tidy/parallel_work.h"

namespace tolvarix {
namespace {

// Ranges at least this long are split between threads.
constexpr std::ptrdiff_t kParallelRange = 1 << 14;
constexpr size_t kBlock = 4096;

struct Range {
  std::ptrdiff_t left;
  std::ptrdiff_t right;
};

// One partition step of [l, r]. The pivot is the entry at the middle position, followed
// by position as swaps move it. Returns the two ranges still to sort: [l, j] and [i, r].
inline std::pair<Range, Range> Partition(const CollationKeySet& keys, SortRecord* rec,
                                         std::ptrdiff_t l, std::ptrdiff_t r) {
  std::ptrdiff_t i = l, j = r, p = l + (r - l) / 2;
  do {
    while (keys.Compare(rec[i], rec[p]) < 0) ++i;
    while (keys.Compare(rec[j], rec[p]) > 0) --j;
    if (i <= j) {
      std::swap(rec[i], rec[j]);
      if (p == i) {
        p = j;
      } else if (p == j) {
        p = i;
      }
      ++i;
      --j;
    }
  } while (i <= j);
  return {{l, j}, {i, r}};
}

// Sorts [l, r] on this thread: recursion into the smaller range only, a loop on the
// larger, so the depth stays below log2 of the length.
void SortSequential(const CollationKeySet& keys, SortRecord* rec, std::ptrdiff_t l,
                    std::ptrdiff_t r) {
  while (l < r) {
    auto [low, high] = Partition(keys, rec, l, r);
    if (low.right - low.left < high.right - high.left) {
      if (low.left < low.right) SortSequential(keys, rec, low.left, low.right);
      l = high.left;
    } else {
      if (high.left < high.right) SortSequential(keys, rec, high.left, high.right);
      r = low.right;
    }
  }
}

// Sorts [l, r], handing the smaller range of each large partition to the pool.
void SortParallel(const CollationKeySet& keys, SortRecord* rec, std::ptrdiff_t l, std::ptrdiff_t r,
                  WorkerPool& pool) {
  while (r - l >= kParallelRange) {
    auto [low, high] = Partition(keys, rec, l, r);
    const bool lowSmaller = low.right - low.left < high.right - high.left;
    const Range smaller = lowSmaller ? low : high;
    const Range larger = lowSmaller ? high : low;
    if (smaller.right - smaller.left >= kParallelRange) {
      pool.Submit([&keys, rec, smaller, &pool] {
        SortParallel(keys, rec, smaller.left, smaller.right, pool);
      });
    } else if (smaller.left < smaller.right) {
      SortSequential(keys, rec, smaller.left, smaller.right);
    }
    l = larger.left;
    r = larger.right;
  }
  SortSequential(keys, rec, l, r);
}

}  // namespace

void SortRecords(CollationKeySet& keys, WorkerPool& pool) {
  SortRecordArray& records = keys.Records();
  if (records.size() < 2) return;
  SortRecord* rec = records.data();
  const auto last = static_cast<std::ptrdiff_t>(records.size()) - 1;
  pool.Submit([&keys, rec, last, &pool] { SortParallel(keys, rec, 0, last, pool); });
  pool.Wait();
}

std::vector<std::uint32_t> SortedOrder(std::span<const AddressList::Entry> entries, KeyPart part,
                                       const SystemLocale& locale, WorkerPool& pool,
                                       bool dropRepeats,
                                       const std::function<void(size_t)>& beforeBlock) {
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
  order.erase(std::remove(order.begin(), order.end(), kDropped), order.end());
  return order;
}

void ApplyOrder(AddressList& list, std::span<const std::uint32_t> order, WorkerPool& pool) {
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
  WorkerPool pool(WorkerPool::ThreadsFor(n));
  std::vector<std::uint32_t> order = SortedOrder(list.Entries(), KeyPart::kWhole, locale, pool);
  ApplyOrder(list, order, pool);
}

}  // namespace tolvarix
