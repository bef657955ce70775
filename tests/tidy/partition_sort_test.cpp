#include "tidy/sort/partition_sort.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sched.h>
#endif

#include <algorithm>
#include <atomic>
#include <bit>
#include <functional>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "sort_test_support.h"
// Last: its macros (Yield, among others) would rename the project's own names.
#ifdef _WIN32
#include <windows.h>
#endif

namespace tolvarix {
namespace {

// A key and the position it started at: equal keys show the order the sort left them in.
struct Item {
  int key;
  int id;
};

struct Counting {
  std::atomic<long long>* count;
  int operator()(const Item& a, const Item& b) const {
    count->fetch_add(1, std::memory_order_relaxed);
    return (a.key > b.key) - (a.key < b.key);
  }
};

// The plain algorithm: recursion into both ranges, no depth limit.
void Reference(std::vector<Item>& v, std::ptrdiff_t l, std::ptrdiff_t r) {
  testing::PlainPartitionSort(
      l, r,
      [&v](std::ptrdiff_t a, std::ptrdiff_t b) {
        return (v[a].key > v[b].key) - (v[a].key < v[b].key);
      },
      [&v](std::ptrdiff_t a, std::ptrdiff_t b) { std::swap(v[a], v[b]); });
}

std::vector<Item> Numbered(const std::vector<int>& keys) {
  std::vector<Item> v;
  for (size_t i = 0; i < keys.size(); ++i) v.push_back({keys[i], static_cast<int>(i)});
  return v;
}

long long SortCounted(std::vector<Item>& v, unsigned threads) {
  std::atomic<long long> count{0};
  TaskGroup pool(threads);
  PartitionSort(v.data(), v.size(), Counting{&count}, pool);
  return count.load();
}

bool Sorted(const std::vector<Item>& v) {
  return std::is_sorted(v.begin(), v.end(),
                        [](const Item& a, const Item& b) { return a.key < b.key; });
}

// Shuffled lists, lists of few distinct keys and sorted ones end exactly where the plain
// algorithm leaves them, equal keys included: the depth limit is never reached.
TEST(PartitionSortTest, OrdinaryListsKeepThePlainAlgorithmsOrder) {
  std::mt19937 random(11);
  const size_t n = 300000;
  for (int distinct : {0, 7, 1000, 100000}) {
    std::vector<int> keys(n);
    for (auto& k : keys) k = distinct ? static_cast<int>(random() % distinct) : 1;
    for (bool sortedFirst : {false, true}) {
      if (sortedFirst) std::sort(keys.begin(), keys.end());
      std::vector<Item> expected = Numbered(keys);
      Reference(expected, 0, static_cast<std::ptrdiff_t>(n) - 1);
      for (unsigned threads : {0u, 3u}) {
        std::vector<Item> got = Numbered(keys);
        SortCounted(got, threads);
        for (size_t i = 0; i < n; ++i) {
          ASSERT_EQ(got[i].id, expected[i].id)
              << distinct << " distinct keys, sorted first " << sortedFirst << ", position " << i;
        }
      }
    }
  }
}

// Whatever the shape (the pivot's value everywhere, few values, runs on either side) and
// however many threads take the ranges, the result is the one-thread algorithm's, entry for
// entry.
TEST(PartitionSortTest, ThreadsLeaveTheOneThreadOrderOnEveryShape) {
  const int n = 100000;
  std::mt19937 random(21);
  const struct {
    const char* name;
    std::function<int(int)> key;  // by position
  } shapes[] = {
      {"descending", [](int i) { return n - i; }},
      {"one other key", [](int i) { return i == n / 3 ? 0 : 1; }},
      {"two keys alternating", [](int i) { return i % 2; }},
      {"low half, then high", [](int i) { return i < n / 2 ? i % 5 : 10 + i % 5; }},
      {"high half, then low", [](int i) { return i < n / 2 ? 10 + i % 5 : i % 5; }},
      {"shuffled", [&random](int) { return static_cast<int>(random() % 50000); }},
  };
  for (const auto& shape : shapes) {
    std::vector<int> keys(n);
    for (int i = 0; i < n; ++i) keys[i] = shape.key(i);
    std::vector<Item> expected = Numbered(keys);
    Reference(expected, 0, n - 1);
    for (unsigned threads : {1u, 2u, 7u}) {
      std::vector<Item> got = Numbered(keys);
      SortCounted(got, threads);
      for (int i = 0; i < n; ++i) {
        ASSERT_EQ(got[i].id, expected[i].id)
            << shape.name << ", " << threads << " threads, position " << i;
      }
    }
  }
}

// Shapes that drive the plain algorithm quadratic finish within a few times the
// comparisons of the same keys shuffled, on one thread and on several.
TEST(PartitionSortTest, AdversarialShapesCostAFewTimesTheShuffledList) {
  const int half = 100000;
  std::vector<int> ascending(half);
  for (int i = 0; i < half; ++i) ascending[i] = i;
  std::vector<int> sortedReversed = ascending;
  sortedReversed.insert(sortedReversed.end(), ascending.rbegin(), ascending.rend());
  std::vector<int> organPipe;
  for (int i = 0; i < half; ++i) organPipe.push_back(i * 2);
  for (int i = half - 1; i >= 0; --i) organPipe.push_back(i * 2 + 1);
  std::vector<int> ownPrefix = ascending;
  ownPrefix.insert(ownPrefix.end(), ascending.begin(), ascending.begin() + half / 3);
  for (const auto* shape : {&sortedReversed, &organPipe, &ownPrefix}) {
    std::vector<int> shuffled = *shape;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(5));
    for (unsigned threads : {0u, 4u}) {
      std::vector<Item> base = Numbered(shuffled);
      const long long baseline = SortCounted(base, threads);
      std::vector<Item> v = Numbered(*shape);
      const long long cost = SortCounted(v, threads);
      EXPECT_TRUE(Sorted(v));
      // Quadratic would be about n * n / 4 = 10^10 comparisons here.
      EXPECT_LT(cost, 8 * baseline) << "shape of " << shape->size() << ", " << threads
                                    << " threads: " << cost << " vs " << baseline;
    }
  }
}

// The stable finish keeps equal keys in the order they reach it: on a shape that reaches
// it at once (the limit of a short list is passed by its first steps), equal keys keep
// their input order.
TEST(PartitionSortTest, TheFinishKeepsEqualKeysInTheirOrder) {
  std::vector<int> keys;
  for (int i = 0; i < 3000; ++i) keys.push_back(i);
  for (int i = 2999; i >= 0; --i) keys.push_back(i);
  std::vector<Item> v = Numbered(keys);
  SortCounted(v, 0);
  ASSERT_TRUE(Sorted(v));
  // Each key stands twice; the plain algorithm would often swap the two copies.
  int kept = 0;
  for (size_t i = 0; i + 1 < v.size(); i += 2) kept += v[i].id < v[i + 1].id;
  EXPECT_GT(kept, 2900);
}

TEST(TaskGroupTest, SizedByTheCoresTheProcessMayUse) {
#ifdef _WIN32
  DWORD_PTR old = 0, system = 0;
  ASSERT_TRUE(::GetProcessAffinityMask(::GetCurrentProcess(), &old, &system));
  const DWORD_PTR one = old & (~old + 1);  // the lowest processor it may use
  ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), one));
  EXPECT_EQ(AvailableCores(), 1u);
  EXPECT_EQ(TaskGroup::ThreadsFor(1000000), 0u);
  ASSERT_TRUE(::SetProcessAffinityMask(::GetCurrentProcess(), old));
  EXPECT_EQ(AvailableCores(), static_cast<unsigned>(std::popcount(old)));
#else
  cpu_set_t old;
  ASSERT_EQ(sched_getaffinity(0, sizeof old, &old), 0);
  cpu_set_t one;
  CPU_ZERO(&one);
  for (int c = 0; c < CPU_SETSIZE; ++c) {
    if (CPU_ISSET(c, &old)) {
      CPU_SET(c, &one);
      break;
    }
  }
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  EXPECT_EQ(AvailableCores(), 1u);
  EXPECT_EQ(TaskGroup::ThreadsFor(1000000), 0u);
  ASSERT_EQ(sched_setaffinity(0, sizeof old, &old), 0);
  EXPECT_EQ(AvailableCores(), static_cast<unsigned>(CPU_COUNT(&old)));
#endif
}

// Groups share the process's threads: several at once, from several threads, each
// waiting only for its own tasks and getting its own failure.
TEST(TaskGroupTest, GroupsRunSideBySide) {
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t) {
    callers.emplace_back([t, &wrong] {
      for (int round = 0; round < 50; ++round) {
        TaskGroup pool(3);
        std::vector<int> hits(1000, 0);
        pool.ForEach(hits.size(), [&](size_t i) { hits[i] += t + 1; });
        for (int h : hits) wrong += h != t + 1;
        pool.Submit([] { throw std::runtime_error("mine"); });
        try {
          pool.Wait();
          ++wrong;
        } catch (const std::runtime_error&) {
        }
      }
    });
  }
  for (auto& c : callers) c.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace tolvarix
