#include "tidy/sort/sort_address_list.h"

#include <gtest/gtest.h>

#include <random>

#include "common/compare_no_case.h"
#include "sort_test_support.h"
#include "support/expected_orders.h"
#include "support/test_context.h"

namespace tolvarix {
namespace {

using testing::EntriesOf;
using testing::ListOf;

// The partition sort step by step, one thread, straight over CompareNoCase.
void ReferenceSort(AddressList& list) {
  if (list.Count() < 2) return;
  testing::PlainPartitionSort(
      0, static_cast<std::ptrdiff_t>(list.Count()) - 1,
      [&list](std::ptrdiff_t a, std::ptrdiff_t b) {
        return CompareNoCase(list[static_cast<size_t>(a)], list[static_cast<size_t>(b)],
                             TestContext().locale);
      },
      [&list](std::ptrdiff_t a, std::ptrdiff_t b) {
        list.Swap(static_cast<size_t>(a), static_cast<size_t>(b));
      });
}

TEST(SortAddressListTest, EqualEntriesEndInTheWorkedOrder) {
  const std::vector<std::vector<int>> worked = {
      {1},
      {2, 1},
      {3, 2, 1},
      {3, 4, 1, 2},
      {4, 5, 3, 1, 2},
      {4, 5, 6, 1, 2, 3},
      {5, 6, 7, 4, 1, 2, 3},
      {6, 5, 8, 7, 2, 1, 4, 3},
  };
  for (const auto& expected : worked) {
    AddressList list;
    // Equal under CompareNoCase though not the same bytes; the tag is the input position.
    for (size_t i = 1; i <= expected.size(); ++i) {
      list.AppendTagged(i % 2 ? "Same@Host" : "same@host", static_cast<std::int64_t>(i));
    }
    SortAddressList(list, TestContext().locale);
    std::vector<int> order;
    for (size_t i = 0; i < list.Count(); ++i) {
      order.push_back(static_cast<int>(list.Tag(i)));
      EXPECT_EQ(list[i], list.Tag(i) % 2 ? "Same@Host" : "same@host") << "tag left its entry";
    }
    EXPECT_EQ(order, expected) << expected.size() << " equal entries";
  }
}

TEST(SortAddressListTest, OrdersByTheLocaleIgnoringCase) {
  const struct {
    std::vector<std::string> in, out;
  } cases[] = {
      {{"d", "b", "A", "c", "a", "B"}, {"A", "a", "B", "b", "c", "d"}},
      {{}, {}},
      {{"only"}, {"only"}},
      {{"b", "", "a"}, {"", "a", "b"}},
      // Hyphen and apostrophe weigh less: co-op sorts beside coop, not after "cop".
      {{"cop", "co-op", "coop", "cooq"}, ExpectedOrder("root-hyphen-beside")},
  };
  for (const auto& c : cases) {
    AddressList list = ListOf(c.in);
    SortAddressList(list, TestContext().locale);
    EXPECT_EQ(EntriesOf(list), c.out);
  }
}

// Enough entries for the keys to be built and the ranges sorted on several threads.
TEST(SortAddressListTest, ParallelSortLeavesTheSequentialOrder) {
  std::mt19937 random(7);
  const std::vector<std::string> pieces = {
      "john", "JOHN", "smith",  "o'neil",  "co-op",     "coop",      ".",   "_",
      "-",    "'",    "1",      "9",       "@mail.com", "@Mail.COM", " ",   "\t",
      "é",    "É",    "straße", "strasse", "张",        "\xFF",      "\x01"};
  AddressList list;
  constexpr size_t kEntries = 60000;
  for (size_t i = 0; i < kEntries; ++i) {
    std::string e;
    const size_t parts = random() % 5;
    for (size_t k = 0; k < parts; ++k) e += pieces[random() % pieces.size()];
    list.AppendTagged(e, static_cast<std::int64_t>(i));
  }
  AddressList expected = list;
  ReferenceSort(expected);
  SortAddressList(list, TestContext().locale);
  ASSERT_EQ(list.Count(), expected.Count());
  for (size_t i = 0; i < list.Count(); ++i) {
    ASSERT_EQ(list.Tag(i), expected.Tag(i)) << "position " << i;
    ASSERT_EQ(list[i], expected[i]);
  }
}

// A sorted list, a list of one repeated entry and a reversed one: shapes that would
// drive an unbounded recursion deep.
TEST(SortAddressListTest, LargeSortedAndUniformListsDoNotExhaustTheStack) {
  for (int shape = 0; shape < 3; ++shape) {
    AddressList list;
    constexpr size_t kEntries = 200000;
    for (size_t i = 0; i < kEntries; ++i) {
      const size_t v = shape == 2 ? kEntries - i : i;
      char buf[16];
      std::snprintf(buf, sizeof buf, "a%07zu", v);
      list.Append(shape == 1 ? std::string("same") : std::string(buf));
    }
    SortAddressList(list, TestContext().locale);
    for (size_t i = 1; i < list.Count(); ++i)
      ASSERT_LE(CompareNoCase(list[i - 1], list[i], TestContext().locale), 0);
  }
}

}  // namespace
}  // namespace tolvarix
