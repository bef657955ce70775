// The sort beyond memory against a plain stable sort by key, with budgets forced small.

#include "tidy/sort/external_sort.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/system_locale.h"
#include "support/temp_dir.h"
#include "tidy/sort/collation_keys.h"

namespace tolvarix {
namespace {

using testing::TempDir;

struct Keyed {
  std::string key;
  std::string entry;
  std::uint64_t position;
};

// Addresses with many spellings of one mailbox (case, hyphens, non-ASCII), shuffled.
std::vector<std::string> CaseVariants(size_t count, unsigned seed) {
  const std::vector<std::string> bases = {"anna@example.com",
                                          "bo-b@x.org",
                                          "ÄRGER@müller.de",
                                          "zoë@exämple.cn",
                                          "jean'luc@q.fr",
                                          "张伟@例子.中国",
                                          "a@b",
                                          "",
                                          "o'neil@x.ie"};
  std::mt19937 random(seed);
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) {
    std::string e = bases[random() % bases.size()];
    if (random() % 4 == 0) e += std::to_string(random() % 50);
    for (char& c : e) {
      const bool flip = (random() & 1) != 0;
      if (flip && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      if (flip && c >= 'A' && c <= 'Z' && random() % 3 == 0) c = static_cast<char>(c - 'A' + 'a');
    }
    if (random() % 7 == 0) e.erase(std::remove(e.begin(), e.end(), '-'), e.end());
    out.push_back(e);
  }
  return out;
}

std::vector<Keyed> KeyAll(const std::vector<std::string>& entries, const SystemLocale& locale) {
  std::vector<Keyed> keyed;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::string key;
    AppendCollatorKey(entries[i], KeyPart::kWhole, locale, key);
    keyed.push_back({key, entries[i], i});
  }
  return keyed;
}

std::vector<Keyed> StableByKey(std::vector<Keyed> keyed) {
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const Keyed& a, const Keyed& b) { return a.key < b.key; });
  return keyed;
}

struct Sorted {
  std::vector<Keyed> entries;
  SpillStats stats;
};

class ExternalSortTest : public ::testing::Test {
 protected:
  SpillSettings Settings(size_t budget) {
    SpillSettings s;
    s.memoryBytes = budget;
    s.temporaryDirectory = dir_.Root().string();
    s.temporaries = &temporaries_;
    s.threads = 2;
    return s;
  }

  Sorted SortAll(const std::vector<Keyed>& input, const SpillSettings& settings) {
    ExternalSort sort(settings);
    // Added out of list order: the positions, not the order of arrival, break ties.
    for (size_t i = 0; i < input.size(); ++i) {
      const Keyed& k = input[(i * 7919) % input.size()];
      sort.Add(k.key, k.entry, k.position);
    }
    Sorted out;
    sort.Finish([&](const SortedEntry& e) {
      out.entries.push_back({std::string(e.key), std::string(e.entry), e.position});
    });
    out.stats = sort.Stats();
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Root()));
    return out;
  }

  TempDir dir_;
  TemporaryFiles temporaries_;
};

void ExpectSame(const std::vector<Keyed>& got, const std::vector<Keyed>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].entry, want[i].entry) << "at " << i;
    ASSERT_EQ(got[i].position, want[i].position) << "at " << i;
  }
}

// Key order with equal keys in list order, in memory, with one spill and with many runs
// merged in more than one pass.
TEST_F(ExternalSortTest, OrdersByKeyWithTiesInListOrder) {
  struct Case {
    size_t budget;
    bool spills;
    bool morePasses;
    RunCodec codec = kDefaultRunCodec;
  };
  for (const char* name : {"C.UTF-8", "zh_CN.UTF-8"}) {
    const SystemLocale locale = SystemLocale::FromName(name);
    const std::vector<Keyed> keyed = KeyAll(CaseVariants(6000, 5), locale);
    const std::vector<Keyed> want = StableByKey(keyed);
    for (const Case& c :
         {Case{64 << 20, false, false}, Case{400 << 10, true, false},
          Case{400 << 10, true, false, RunCodec::kPlain}, Case{20 << 10, true, true},
          // Three, four and six runs, merged at once.
          Case{300 << 10, true, false}, Case{200 << 10, true, false},
          Case{120 << 10, true, false}}) {
      SCOPED_TRACE(std::string(name) + " budget " + std::to_string(c.budget));
      SpillSettings settings = Settings(c.budget);
      settings.codec = c.codec;
      const Sorted got = SortAll(keyed, settings);
      ExpectSame(got.entries, want);
      EXPECT_EQ(got.stats.runs > 0, c.spills);
      EXPECT_EQ(got.stats.mergePasses > 0, c.morePasses);
      // The last merge went in key ranges on the worker threads.
      EXPECT_EQ(got.stats.mergeRanges > 1, c.spills);
    }
  }
}

// Entries added in list order leave the positions out of the runs: ties that span many
// runs, and merges in more than one pass, still come out in list order, in less disk.
TEST_F(ExternalSortTest, RunsAddedInListOrderKeepTiesInListOrder) {
  const SystemLocale locale = SystemLocale::FromName("C.UTF-8");
  std::vector<Keyed> keyed = KeyAll(CaseVariants(6000, 11), locale);
  // Each entry carries its position, so that equal entries are told apart too.
  for (Keyed& k : keyed) k.entry += "#" + std::to_string(k.position);
  const std::vector<Keyed> want = StableByKey(keyed);
  struct Case {
    size_t budget;
    bool morePasses;
  };
  for (const Case& c : {Case{400 << 10, false}, Case{120 << 10, false}, Case{20 << 10, true}}) {
    SCOPED_TRACE(c.budget);
    std::uint64_t withPositions = 0;
    for (const bool listOrder : {false, true}) {
      SpillSettings settings = Settings(c.budget);
      settings.addedInListOrder = listOrder;
      ExternalSort sort(settings);
      for (const Keyed& k : keyed) sort.Add(k.key, k.entry, k.position);
      std::vector<std::string> got;
      sort.Finish([&](const SortedEntry& e) { got.emplace_back(e.entry); });
      ASSERT_EQ(got.size(), want.size());
      for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], want[i].entry) << "at " << i;
      EXPECT_GE(sort.Stats().runs, 2u);
      EXPECT_EQ(sort.Stats().mergePasses > 0, c.morePasses);
      if (listOrder) {
        EXPECT_LT(sort.Stats().diskBytes, withPositions);
      }
      withPositions = sort.Stats().diskBytes;
      EXPECT_TRUE(std::filesystem::is_empty(dir_.Root()));
    }
  }
}

// Dedupe keeps the first of each class in list order and names, in list order, the kept
// entry each removed one matched.
TEST_F(ExternalSortTest, DedupeKeepsTheFirstOfEachClass) {
  const SystemLocale locale = SystemLocale::FromName("C.UTF-8");
  const std::vector<Keyed> keyed = KeyAll(CaseVariants(5000, 9), locale);
  std::vector<Keyed> wantKept;
  std::vector<std::pair<std::string, std::string>> wantRemoved;  // removed, kept
  for (const Keyed& k : StableByKey(keyed)) {
    if (!wantKept.empty() && wantKept.back().key == k.key) continue;
    wantKept.push_back(k);
  }
  for (const Keyed& k : keyed) {
    const auto first =
        std::lower_bound(wantKept.begin(), wantKept.end(), k.key,
                         [](const Keyed& a, const std::string& key) { return a.key < key; });
    if (first->position != k.position) wantRemoved.emplace_back(k.entry, first->entry);
  }
  ASSERT_LT(wantKept.size(), 1000u);
  // In memory, merged in key ranges, and merged at once.
  for (size_t budget : {size_t{64} << 20, size_t{200} << 10, size_t{24} << 10}) {
    SCOPED_TRACE(budget);
    ExternalSort sort(Settings(budget));
    for (const Keyed& k : keyed) sort.Add(k.key, k.entry, k.position);
    std::vector<Keyed> kept;
    std::vector<std::pair<std::string, std::string>> removed;
    std::uint64_t lastRemoved = 0;
    DedupeSorted(
        sort, Settings(budget),
        [&](const SortedEntry& e) {
          kept.push_back({std::string(e.key), std::string(e.entry), e.position});
        },
        [&](std::string_view r, std::string_view k, std::uint64_t position) {
          EXPECT_TRUE(removed.empty() || position > lastRemoved);
          lastRemoved = position;
          removed.emplace_back(r, k);
        });
    EXPECT_EQ(sort.Spilled() || budget < (1 << 20), budget < (1 << 20));
    EXPECT_EQ(sort.Stats().mergeRanges > 1, budget == (200 << 10));
    ExpectSame(kept, wantKept);
    EXPECT_EQ(removed, wantRemoved);
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Root()));
  }
}

// Classes of equal keys far larger than a block, in every run: the ranges are cut at the
// blocks' first keys, so many candidates equal the class's key, and a range that starts
// there must take the members in the blocks before too.
TEST_F(ExternalSortTest, ClassesLargerThanARangeStayWhole) {
  std::vector<Keyed> keyed;
  for (std::uint64_t i = 0; i < 12000; ++i) {
    // Every third record is of key "m", the rest spread over a few hundred keys, some of
    // them prefixes of "m" and of each other.
    std::string key = i % 3 == 0 ? "m" : std::string(1 + i % 3, static_cast<char>('a' + i % 26));
    keyed.push_back({key, "entry" + std::to_string(i), i});
  }
  const std::vector<Keyed> want = StableByKey(keyed);
  for (const bool listOrder : {false, true}) {
    SCOPED_TRACE(listOrder);
    SpillSettings settings = Settings(200 << 10);
    settings.addedInListOrder = listOrder;
    ExternalSort sort(settings);
    for (const Keyed& k : keyed) sort.Add(k.key, k.entry, k.position);
    std::vector<Keyed> got;
    sort.Finish([&](const SortedEntry& e) {
      got.push_back({std::string(e.key), std::string(e.entry), listOrder ? 0 : e.position});
    });
    EXPECT_GT(sort.Stats().mergeRanges, 2u);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i].entry, want[i].entry) << "at " << i;
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Root()));
  }
}

// A run that cannot be read, or a caller that fails, while the ranges are merged on the
// worker threads: the failure reaches the caller, no thread is left waiting and the spill
// folder is gone.
TEST_F(ExternalSortTest, FailuresDuringTheRangeMergeLeaveNothing) {
  const SystemLocale locale = SystemLocale::FromName("C.UTF-8");
  const std::vector<Keyed> keyed = KeyAll(CaseVariants(6000, 3), locale);
  for (const bool damaged : {true, false}) {
    SCOPED_TRACE(damaged ? "damaged run" : "failing caller");
    auto sort = std::make_unique<ExternalSort>(Settings(120 << 10));
    for (const Keyed& k : keyed) sort->Add(k.key, k.entry, k.position);
    ASSERT_TRUE(sort->Spilled());
    std::string cut;
    if (damaged) {
      // The first run loses its second half; the blocks of the others stay.
      std::vector<std::filesystem::path> runs;
      for (const auto& file : std::filesystem::directory_iterator(sort->FolderPath())) {
        if (file.path().filename().string().rfind("run-", 0) == 0) runs.push_back(file.path());
      }
      ASSERT_FALSE(runs.empty());
      std::sort(runs.begin(), runs.end());
      cut = runs.front().string();
      std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
    }
    size_t emitted = 0;
    try {
      sort->Finish([&](const SortedEntry&) {
        if (!damaged && ++emitted == 3000) throw std::runtime_error("caller failed");
      });
      ADD_FAILURE() << "the merge ended";
    } catch (const SpillError& e) {
      EXPECT_TRUE(damaged);
      EXPECT_EQ(e.Path(), cut);
    } catch (const std::runtime_error& e) {
      EXPECT_FALSE(damaged);
      EXPECT_STREQ(e.what(), "caller failed");
    }
    EXPECT_GT(sort->Stats().mergeRanges, 1u);
    sort.reset();
    EXPECT_TRUE(std::filesystem::is_empty(dir_.Root()));
  }
}

// More runs than descriptors: the merge goes in passes of what can be open at once.
TEST_F(ExternalSortTest, MoreRunsThanDescriptorsMergeInPasses) {
  const SystemLocale locale = SystemLocale::FromName("C.UTF-8");
  const std::vector<Keyed> keyed = KeyAll(CaseVariants(60000, 2), locale);
  const std::vector<Keyed> want = StableByKey(keyed);
  SpillSettings settings = Settings(256 << 10);
  settings.reservedDescriptors = 2;
  const Sorted wide = SortAll(keyed, settings);
  EXPECT_GT(wide.stats.runs, 6u);
  EXPECT_EQ(wide.stats.mergePasses, 0u);
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  size_t open = 0;
  for ([[maybe_unused]] const auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++open;
  }
  // Room for the reserve, the run written and six runs read (the listing above held one).
  rlimit narrow = saved;
  narrow.rlim_cur = open + settings.reservedDescriptors + 1 + 6;
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &narrow), 0);
  const Sorted got = SortAll(keyed, settings);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  EXPECT_EQ(got.stats.runs, wide.stats.runs);
  EXPECT_GE(got.stats.mergePasses, 1u);
  ExpectSame(got.entries, want);
}

}  // namespace
}  // namespace tolvarix
