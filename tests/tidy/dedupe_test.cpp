/*
 * Checks deduplication without regard to letter case at two levels. DedupeAddressList is called on
 * lists in memory and compared with a table of small cases and with a plain sort and linear drop;
 * DedupeOutput is run through the operation fixture, where the written file, the counts and the
 * message shown are compared.
 */
#include <gtest/gtest.h>

#include <random>

#include "common/compare_no_case.h"
#include "sort_test_support.h"
#include "support/test_context.h"
#include "tidy/ops/operations.h"
#include "tidy/sort/dedupe_address_list.h"
#include "tidy/sort/sort_address_list.h"

namespace tolvarix {
namespace {

using testing::EntriesOf;
using testing::FileText;
using testing::ListOf;

// The survivor is the first after sorting, not the first of the input: "A", "a", "B" keeps "a",
// yet the six-letter case keeps "A" over the later "a" and "B" over the earlier "b". The expected
// spellings therefore also pin the order the sort gives to equal entries.
TEST(DedupeAddressListTest, KeepsTheFirstOfEachRunOfEqualEntries) {
  const struct {
    std::vector<std::string> in, out;
  } cases[] = {
      {{"A", "a", "B"}, {"a", "B"}},
      {{"x@y", "X@Y"}, {"X@Y"}},
      {{"b", "", "a", "", "B"}, {"", "a", "B"}},
      {{"a@b.com", "a@b.com "}, {"a@b.com", "a@b.com "}},  // a trailing blank counts
      {{"d", "b", "A", "c", "a", "B"}, {"A", "B", "c", "d"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    AddressList list = ListOf(c.in);
    DedupeAddressList(list, TestContext().locale);
    EXPECT_EQ(EntriesOf(list), c.out);
  }
}

// Large enough for the threads: the result is exactly "sort, then drop what equals the
// last kept".
TEST(DedupeAddressListTest, MatchesSortThenDropOnALargeList) {
  std::mt19937 random(11);
  const std::vector<std::string> pieces = {"ann",    "ANN",    "bob", "-", ".",
                                           "@x.org", "@X.ORG", "é",   "É", ""};
  AddressList list;
  for (int i = 0; i < 50000; ++i) {
    std::string e;
    // Zero to three of ten pieces allow at most 1 + 10 + 100 + 1000 = 1111 different strings, so
    // 50000 entries are certain to hold long runs of equals.
    for (int k = random() % 4; k > 0; --k) e += pieces[random() % pieces.size()];
    list.Append(e);
  }
  // Copied before the call below, because DedupeAddressList changes its list in place.
  AddressList expected = list;
  SortAddressList(expected, TestContext().locale);
  std::vector<std::string> kept;
  for (size_t i = 0; i < expected.Count(); ++i) {
    if (kept.empty() || CompareNoCase(kept.back(), expected[i], TestContext().locale) != 0) {
      kept.emplace_back(expected[i]);
    }
  }
  DedupeAddressList(list, TestContext().locale);
  EXPECT_EQ(EntriesOf(list), kept);
}

class DedupeOutputTest : public testing::OperationFixture {};

TEST_F(DedupeOutputTest, WritesSortedUniqueEntriesAndCounts) {
  OperationResult r = DedupeOutput(InputsFor({"b", "", "a", "", "B"}), texts, host);
  EXPECT_EQ(r.outcome, Outcome::kDone);
  EXPECT_EQ(r.inputCount, 5u);
  EXPECT_EQ(r.outputCount, 3u);
  // The leading line break is the kept empty entry, which also counts as one of the three.
  EXPECT_EQ(Output(), "\r\na\r\nB\r\n");
  EXPECT_EQ(host.shown, std::vector<std::string>{"整理完成！最后输出总个数[3], 原总个数[5]！"});
}

// The counts span both sources: three entries and two more make the total of 5.
TEST_F(DedupeOutputTest, TheSameAddressInTwoSourcesIsWrittenOnce) {
  FrameInputs in = InputsFor({"A", "a", "B"});
  const std::string second = dir.Write("second.txt", FileText({"b", "c"}));
  in.sourceText += "\r\n" + second;
  in.sourceLines.push_back(second);
  DedupeOutput(in, texts, host);
  EXPECT_EQ(Output(), FileText({"a", "b", "c"}));
  EXPECT_EQ(host.shown, std::vector<std::string>{"整理完成！最后输出总个数[3], 原总个数[5]！"});
}

}  // namespace
}  // namespace tolvarix
