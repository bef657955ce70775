// --memory sizes as `sort -S` takes them.

#include "common/memory_budget.h"

#include <gtest/gtest.h>

namespace tolvarix {
namespace {

TEST(MemoryBudgetTest, SizesAsSortTakesThem) {
  struct Case {
    const char* text;
    std::optional<size_t> bytes;
  };
  // Divides before multiplying, so the expected percentages are multiples of a rounded-down
  // hundredth: of 1050 bytes, 10% is 10 * 10 = 100, not 105.
  const size_t percent = PhysicalMemory() / 100;
  // A bare number counts KiB, so "100" is 102400 bytes and "100b" is 100. The last entry is
  // refused because 99999999999 * 2^40 doesn't fit in 64 bits.
  for (const Case& c :
       {Case{"100", 100 << 10}, Case{"100b", 100}, Case{"64K", 64 << 10}, Case{"64k", 64 << 10},
        Case{"256M", size_t{256} << 20}, Case{"2G", size_t{2} << 30}, Case{"1T", size_t{1} << 40},
        Case{"10%", percent * 10}, Case{"0", std::nullopt}, Case{"", std::nullopt},
        Case{"M", std::nullopt}, Case{"1.5G", std::nullopt}, Case{"-1G", std::nullopt},
        Case{"12MB", std::nullopt}, Case{"101%", std::nullopt},
        Case{"99999999999T", std::nullopt}}) {
    EXPECT_EQ(ParseMemorySize(c.text), c.bytes) << c.text;
  }
  EXPECT_GT(DefaultMemoryBudget(), 0u);
  EXPECT_LE(DefaultMemoryBudget(), AvailableMemory());
}

}  // namespace
}  // namespace tolvarix
