#pragma once
// The partition sort behind SortAddressList, over any records and any three-way
// comparison. Its exact steps fix the order that equal entries end in: the pivot is the
// entry at the middle position, followed by position as swaps move it.
//
// Some ordinary shapes (a sorted list followed by itself reversed, an organ pipe) drive
// such a sort quadratic. A range reached deeper than DepthLimit partition steps is
// therefore finished by a stable merge sort instead, which keeps equal entries in the
// order they have at that moment. Shuffled and sorted lists stay far within the limit
// (a random list needs about 2.6 log2 n steps at its deepest), so their order is the one
// the plain algorithm leaves.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>
#include <vector>

#include "common/task_group.h"

namespace tolvarix {

// Partition steps allowed on the way to a range of a list of n entries.
inline int DepthLimit(size_t n) { return 3 * static_cast<int>(std::bit_width(n)) + 16; }

template <class Record, class Compare>
class PartitionSorter {
 public:
  // Ranges at least this long are split between threads.
  static constexpr std::ptrdiff_t kParallelRange = 1 << 14;

  PartitionSorter(Record* records, size_t n, const Compare& compare, TaskGroup& pool)
      : rec_(records), n_(n), compare_(compare), pool_(pool), limit_(DepthLimit(n)) {}

  void Sort() {
    if (n_ < 2) return;
    const auto last = static_cast<std::ptrdiff_t>(n_) - 1;
    pool_.Submit([this, last] { Parallel(0, last, 0); });
    pool_.Wait();
  }

 private:
  struct Range {
    std::ptrdiff_t left;
    std::ptrdiff_t right;
  };

  // One partition step of [l, r]. Returns the two ranges still to sort: [l, j], [i, r].
  std::pair<Range, Range> Partition(std::ptrdiff_t l, std::ptrdiff_t r) const {
    Record* rec = rec_;
    std::ptrdiff_t i = l, j = r, p = l + (r - l) / 2;
    do {
      while (compare_(rec[i], rec[p]) < 0) ++i;
      while (compare_(rec[j], rec[p]) > 0) --j;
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
  // larger, so the stack stays shallow whatever the depth limit.
  void Sequential(std::ptrdiff_t l, std::ptrdiff_t r, int depth) const {
    while (l < r) {
      if (depth >= limit_) {
        StableFinish(l, r, 0);
        return;
      }
      auto [low, high] = Partition(l, r);
      ++depth;
      if (low.right - low.left < high.right - high.left) {
        if (low.left < low.right) Sequential(low.left, low.right, depth);
        l = high.left;
      } else {
        if (high.left < high.right) Sequential(high.left, high.right, depth);
        r = low.right;
      }
    }
  }

  // Sorts [l, r], handing the smaller range of each large partition to the pool.
  void Parallel(std::ptrdiff_t l, std::ptrdiff_t r, int depth) {
    while (r - l >= kParallelRange) {
      if (depth >= limit_) {
        StableFinish(l, r, pool_.Threads());
        return;
      }
      auto [low, high] = Partition(l, r);
      ++depth;
      const bool lowSmaller = low.right - low.left < high.right - high.left;
      const Range smaller = lowSmaller ? low : high;
      const Range larger = lowSmaller ? high : low;
      if (smaller.right - smaller.left >= kParallelRange) {
        pool_.Submit([this, smaller, depth] { Parallel(smaller.left, smaller.right, depth); });
      } else if (smaller.left < smaller.right) {
        Sequential(smaller.left, smaller.right, depth);
      }
      l = larger.left;
      r = larger.right;
    }
    Sequential(l, r, depth);
  }

  // A stable sort of [l, r]: pieces sorted side by side, then merged pairwise (a merge
  // takes the left piece's entry first among equal ones).
  void StableFinish(std::ptrdiff_t l, std::ptrdiff_t r, unsigned threads) const {
    Record* first = rec_ + l;
    const auto count = static_cast<size_t>(r - l + 1);
    auto less = [this](const Record& a, const Record& b) { return compare_(a, b) < 0; };
    const size_t pieces = std::min<size_t>(threads + 1, count / kParallelRange);
    if (pieces < 2) {
      std::stable_sort(first, first + count, less);
      return;
    }
    // A group of its own: this runs inside one of the sort's tasks.
    TaskGroup group(threads);
    std::vector<size_t> bound(pieces + 1);
    for (size_t k = 0; k <= pieces; ++k) bound[k] = count * k / pieces;
    group.ForEach(
        pieces, [&](size_t k) { std::stable_sort(first + bound[k], first + bound[k + 1], less); });
    std::vector<Record> spare(count);
    Record* from = first;
    Record* to = spare.data();
    for (size_t width = 1; width < pieces; width *= 2) {
      group.ForEach((pieces + 2 * width - 1) / (2 * width), [&](size_t m) {
        const size_t lo = bound[m * 2 * width];
        const size_t mid = bound[std::min(pieces, m * 2 * width + width)];
        const size_t hi = bound[std::min(pieces, m * 2 * width + 2 * width)];
        std::merge(from + lo, from + mid, from + mid, from + hi, to + lo, less);
      });
      std::swap(from, to);
    }
    if (from != first) std::copy(from, from + count, first);
  }

  Record* rec_;
  size_t n_;
  const Compare& compare_;
  TaskGroup& pool_;
  int limit_;
};

// Sorts records[0, n) by `compare` (negative, zero, positive) on `pool`.
template <class Record, class Compare>
void PartitionSort(Record* records, size_t n, const Compare& compare, TaskGroup& pool) {
  PartitionSorter<Record, Compare>(records, n, compare, pool).Sort();
}

}  // namespace tolvarix
