// Big blocks give their pages back before they are freed: only the whole pages inside the
// range go, and a block freed inside a worker task or on a pumping thread frees cleanly.

#include "common/huge_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "common/platform/machine.h"
#include "common/task_group.h"

namespace tolvarix {
namespace {

TEST(HugePagesTest, DiscardTakesOnlyWholePagesInsideTheRange) {
  constexpr size_t kPage = 4096;
  constexpr size_t kSize = 64 * kPage;
  struct Case {
    size_t offset;
    size_t length;
  };
  const Case cases[] = {
      {0, kSize},                  // page-aligned both ends
      {1, 10 * kPage},             // starts one byte into a page
      {3 * kPage, 5 * kPage - 1},  // ends one byte short of a page
      {kPage + 7, kPage},          // covers no whole page
      {100, 50},                   // inside one page
      {5 * kPage, 0},              // empty
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset << ", length " << c.length);
    std::vector<char> block(kSize + kPage);
    const auto misalign = reinterpret_cast<std::uintptr_t>(block.data()) % kPage;
    char* base = block.data() + (kPage - misalign) % kPage;
    std::memset(base, 0x5A, kSize);
    const bool discarded = platform::DiscardPages(base + c.offset, c.length);
    const size_t firstWhole = (c.offset + kPage - 1) / kPage * kPage;
    const size_t endWhole = (c.offset + c.length) / kPage * kPage;
    for (size_t i = 0; i < kSize; ++i) {
      const bool inWholePage = i >= firstWhole && i < endWhole;
      if (!inWholePage) {
        ASSERT_EQ(base[i], 0x5A) << "byte " << i << " outside the whole pages changed";
      } else if (discarded) {
        // A private page given back reads as zero when it is next touched.
        ASSERT_EQ(base[i], 0) << "byte " << i << " of a whole page was kept";
      }
    }
  }
}

TEST(HugePagesTest, BigBlocksFreeInsideWorkerTasksAndUnderAPump) {
  using Bytes = std::vector<char, HugePageAllocator<char>>;
  constexpr size_t kBig = size_t{64} << 20;
  TaskGroup pool(3);
  std::vector<size_t> sums(3, 0);
  // Every task frees its block while the others hold the worker threads.
  pool.ForEach(sums.size(), [&](size_t k) {
    Bytes block(kBig);
    std::memset(block.data(), static_cast<int>(k + 1), block.size());
    sums[k] = static_cast<unsigned char>(block[kBig / 2]);
  });
  EXPECT_EQ(sums, (std::vector<size_t>{1, 2, 3}));
  int pumped = 0;
  {
    WaitPump pump([&] { ++pumped; });
    Bytes block(kBig, 'x');
    EXPECT_EQ(block.back(), 'x');
  }
  EXPECT_EQ(pumped, 0);  // freed on this thread alone, without waiting on others
}

}  // namespace
}  // namespace tolvarix
