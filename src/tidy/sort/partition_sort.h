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
//
// The first steps over a large list would leave all but one core idle, so a large range
// is partitioned by several threads: each entry's side of the pivot is found in parallel,
// and from those the very swaps the one-thread step makes, which touch disjoint pairs,
// are made in parallel too. The result is the one-thread step's, entry for entry.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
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
  // Ranges at least this long are partitioned by several threads, as many as their share
  // of the list is of the pool.
  static constexpr std::ptrdiff_t kParallelPartition = 1 << 15;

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

  // Partition(l, r) on as many threads as the range's share of the list earns.
  std::pair<Range, Range> PartitionShared(std::ptrdiff_t l, std::ptrdiff_t r) const {
    const auto count = static_cast<size_t>(r - l + 1);
    const auto threads = static_cast<unsigned>(pool_.Threads() * count / n_);
    if (threads == 0 || r - l + 1 < kParallelPartition) return Partition(l, r);
    TaskGroup group(threads);
    return SplitPartition(l, r, group);
  }

  // Which side of the pivot each entry of a range is on, by pieces of the range.
  struct Sides {
    std::vector<std::int8_t> sign;   // the comparison with the pivot, by offset in the range
    std::vector<size_t> leftBefore;  // by piece: entries before it that stop the left scan
    std::vector<size_t> rightFrom;   // by piece: entries in it and after that stop the right
    size_t piece = 0;
    size_t pieces = 0;
  };

  // The one-thread step, Partition(l, r), done by `group`. The left scan stops at the
  // entries that do not compare below the pivot (its value never changes, only its place),
  // the right scan at those that do not compare above it: the k-th swap exchanges the k-th
  // left stop with the k-th right stop from the end, for as long as the first comes before
  // the second. Those swaps touch disjoint pairs; what is left is one last step in the
  // middle, which the signs alone decide.
  std::pair<Range, Range> SplitPartition(std::ptrdiff_t l, std::ptrdiff_t r,
                                         TaskGroup& group) const {
    const Record pivot = rec_[l + (r - l) / 2];
    const Sides sides = FindSides(l, r, pivot, group);
    const size_t swaps = CountSwaps(sides);
    const size_t batches = sides.pieces;
    group.ForEach(batches, [&](size_t b) {
      const size_t first = swaps * b / batches, last = swaps * (b + 1) / batches;
      if (first == last) return;
      size_t left = LeftStop(sides, first + 1), right = RightStop(sides, first + 1);
      for (size_t k = first;;) {
        std::swap(rec_[l + static_cast<std::ptrdiff_t>(left)],
                  rec_[l + static_cast<std::ptrdiff_t>(right)]);
        if (++k == last) break;
        do ++left;
        while (sides.sign[left] < 0);
        do --right;
        while (sides.sign[right] > 0);
      }
    });
    return FinishSplit(l, r, sides, swaps);
  }

  Sides FindSides(std::ptrdiff_t l, std::ptrdiff_t r, const Record& pivot, TaskGroup& group) const {
    Sides sides;
    const auto count = static_cast<size_t>(r - l + 1);
    sides.sign.resize(count);
    sides.pieces = (group.Threads() + 1) * 4;
    sides.piece = (count + sides.pieces - 1) / sides.pieces;
    sides.pieces = (count + sides.piece - 1) / sides.piece;
    std::vector<size_t> lefts(sides.pieces), rights(sides.pieces);
    group.ForEach(sides.pieces, [&](size_t p) {
      const size_t begin = p * sides.piece, end = std::min(count, begin + sides.piece);
      size_t stopsLeft = 0, stopsRight = 0;
      for (size_t x = begin; x < end; ++x) {
        const int c = compare_(rec_[l + static_cast<std::ptrdiff_t>(x)], pivot);
        sides.sign[x] = static_cast<std::int8_t>((c > 0) - (c < 0));
        stopsLeft += c >= 0;
        stopsRight += c <= 0;
      }
      lefts[p] = stopsLeft;
      rights[p] = stopsRight;
    });
    sides.leftBefore.assign(sides.pieces + 1, 0);
    sides.rightFrom.assign(sides.pieces + 1, 0);
    for (size_t p = 0; p < sides.pieces; ++p)
      sides.leftBefore[p + 1] = sides.leftBefore[p] + lefts[p];
    for (size_t p = sides.pieces; p-- > 0;) sides.rightFrom[p] = sides.rightFrom[p + 1] + rights[p];
    return sides;
  }

  // The number of swaps: the largest k whose k-th left stop comes before the k-th right
  // stop, which is the largest min(left stops up to x, right stops after x) over x.
  static size_t CountSwaps(const Sides& sides) {
    // The first piece at whose end the left stops so far reach the right stops after it.
    size_t p = 0;
    while (sides.leftBefore[p + 1] < sides.rightFrom[p + 1]) ++p;
    size_t left = sides.leftBefore[p], right = sides.rightFrom[p];
    size_t best = std::min(left, right);
    const size_t end = std::min(sides.sign.size(), (p + 1) * sides.piece);
    for (size_t x = p * sides.piece; x < end; ++x) {
      left += sides.sign[x] >= 0;
      right -= sides.sign[x] <= 0;
      best = std::max(best, std::min(left, right));
    }
    return best;
  }

  // The offset of the k-th (from 1) entry that stops the left scan.
  static size_t LeftStop(const Sides& sides, size_t k) {
    const size_t p = static_cast<size_t>(
        std::upper_bound(sides.leftBefore.begin(), sides.leftBefore.end(), k - 1) -
        sides.leftBefore.begin() - 1);
    size_t seen = sides.leftBefore[p];
    for (size_t x = p * sides.piece;; ++x) {
      if (sides.sign[x] >= 0 && ++seen == k) return x;
    }
  }

  // The offset of the k-th (from 1) entry from the end that stops the right scan.
  static size_t RightStop(const Sides& sides, size_t k) {
    // rightFrom falls; the piece is the last whose count from it on reaches k.
    size_t lo = 0, hi = sides.pieces;  // rightFrom[lo] >= k > rightFrom[hi]
    while (hi - lo > 1) {
      const size_t mid = (lo + hi) / 2;
      (sides.rightFrom[mid] >= k ? lo : hi) = mid;
    }
    size_t seen = sides.rightFrom[lo + 1];
    for (size_t x = std::min(sides.sign.size(), (lo + 1) * sides.piece); x-- > 0;) {
      if (sides.sign[x] <= 0 && ++seen == k) return x;
    }
    return 0;
  }

  // After `swaps` swaps: the plain loop's last step, between the last pair swapped, where
  // every entry is still in its place. Both scans stop at the pair at the latest, whose
  // entries have changed sides of the scan.
  std::pair<Range, Range> FinishSplit(std::ptrdiff_t l, std::ptrdiff_t r, const Sides& sides,
                                      size_t swaps) const {
    const std::ptrdiff_t lastLeft =
        swaps ? static_cast<std::ptrdiff_t>(LeftStop(sides, swaps)) : -1;
    const std::ptrdiff_t lastRight =
        swaps ? static_cast<std::ptrdiff_t>(RightStop(sides, swaps)) : r - l + 1;
    auto signAt = [&](std::ptrdiff_t x) -> int {
      if (x == lastRight) return sides.sign[lastLeft];  // holds the left stop's entry now
      if (x == lastLeft) return sides.sign[lastRight];
      return sides.sign[x];
    };
    std::ptrdiff_t i = lastLeft + 1, j = lastRight - 1;
    do {
      while (signAt(i) < 0) ++i;
      while (signAt(j) > 0) --j;
      if (i <= j) {
        std::swap(rec_[l + i], rec_[l + j]);
        ++i;
        --j;
      }
    } while (i <= j);
    return {{l, l + j}, {l + i, r}};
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
      auto [low, high] = PartitionShared(l, r);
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
