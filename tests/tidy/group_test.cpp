/*
 * Pins the order in which entries come out when grouped by the part after the first "@", and what
 * whole operations on files write and report. The first tests call GroupAddresses on lists in
 * memory; the later ones run operations and look at the output file, the message shown and the
 * host's busy state. GroupByDomain, ScrambleOutput and DedupeOutput share one signature, so loops
 * put the same input through each.
 */
#include <gtest/gtest.h>

#include "sort_test_support.h"
#include "support/test_context.h"
#include "tidy/ops/operations.h"
#include "tidy/sort/group_addresses.h"

namespace tolvarix {
namespace {

using testing::EntriesOf;
using testing::FileText;
using testing::ListOf;
using testing::RecordingHost;

std::vector<std::string> Grouped(const std::vector<std::string>& in, RecordingHost& host) {
  AddressList output;
  GroupAddresses(ListOf(in), output, TestContext().locale, host);
  EXPECT_FALSE(output.HasTags());
  return EntriesOf(output);
}

TEST(GroupAddressesTest, OrdersByRaisedDomainKeepingEveryEntry) {
  const struct {
    std::vector<std::string> in, out;
  } cases[] = {
      // Keys B, A, B, A, B; equal keys end in the sort's order, not the input's.
      {{"p1@b", "p2@a", "p3@b", "p4@a", "p5@B"}, {"p4@a", "p2@a", "p5@B", "p1@b", "p3@b"}},
      // Two of one domain come out reversed.
      {{"one@x.com", "two@X.COM"}, {"two@X.COM", "one@x.com"}},
      // Only the first "@" splits: the key of x@y@z is Y@Z, which sorts after Y.
      {{"x@y@z", "a@y", "b@yz"}, {"a@y", "x@y@z", "b@yz"}},
      // No "@": the whole line is the key.
      {{"b@mail.org", "mail.net", "c@mail.com"}, {"c@mail.com", "mail.net", "b@mail.org"}},
      // Empty keys come first.
      {{"a@b", "", "name@", "c@a"}, {"name@", "", "c@a", "a@b"}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    RecordingHost host;
    EXPECT_EQ(Grouped(c.in, host), c.out);
  }
}

TEST(GroupAddressesTest, YieldsBeforeEvery2000thPositionOfBothLoops) {
  // Positions count from 0, so 4001 is the smallest list that reaches position 4000 and shows a
  // third yield.
  std::vector<std::string> in(4001, "a@b");
  RecordingHost host;
  Grouped(in, host);
  EXPECT_EQ(host.YieldsOf("grouping"), (std::vector<size_t>{0, 2000, 4000}));
  EXPECT_EQ(host.YieldsOf("ordering"), (std::vector<size_t>{0, 2000, 4000}));
}

class GroupByDomainTest : public testing::OperationFixture {};

TEST_F(GroupByDomainTest, WritesTheGroupedFileAndReportsCounts) {
  OperationResult r =
      GroupByDomain(InputsFor({"p1@b", "p2@a", "p3@b", "p4@a", "p5@B"}), texts, host);
  EXPECT_EQ(r.outcome, Outcome::kDone);
  EXPECT_EQ(Output(), FileText({"p4@a", "p2@a", "p5@B", "p1@b", "p3@b"}));
  EXPECT_EQ(host.shown, std::vector<std::string>{"整理完成！最后输出总个数[5], 原总个数[5]！"});
  // The message must come while the host is still busy, and the busy state must be over on return.
  EXPECT_EQ(host.busyWhenShown, std::vector<bool>{true});
  EXPECT_FALSE(host.busy);
}

TEST_F(GroupByDomainTest, ScrambleSortsWholeEntries) {
  OperationResult r = ScrambleOutput(InputsFor({"d", "b", "A", "c", "a", "B"}), texts, host);
  EXPECT_EQ(r.outcome, Outcome::kDone);
  // The input has b before B, yet B comes out first: the expected text also fixes the order of
  // entries that differ only in case.
  EXPECT_EQ(Output(), FileText({"A", "a", "B", "b", "c", "d"}));
  EXPECT_EQ(host.shown, std::vector<std::string>{"整理完成！最后输出总个数[6], 原总个数[6]！"});
}

TEST_F(GroupByDomainTest, NoReadableSourceWritesAnEmptyFile) {
  FrameInputs in{TestContext()};
  in.sourceText = dir.Path("missing.txt");
  in.sourceLines = {in.sourceText};
  in.outPath = dir.Path("out.txt");
  for (auto op : {&GroupByDomain, &ScrambleOutput, &DedupeOutput}) {
    host.shown.clear();
    // Put back before each operation, so an empty file proves that this one replaced the old text,
    // not the one before it.
    dir.Write("out.txt", "old\r\n");
    EXPECT_EQ(op(in, texts, host).outcome, Outcome::kDone);
    EXPECT_EQ(Output(), "");
    EXPECT_EQ(host.shown, std::vector<std::string>{"整理完成！最后输出总个数[0], 原总个数[0]！"});
  }
}

TEST_F(GroupByDomainTest, BlankPathsAreRefused) {
  FrameInputs in{TestContext()};
  in.outPath = dir.Path("out.txt");
  for (auto op : {&GroupByDomain, &ScrambleOutput, &DedupeOutput}) {
    host.shown.clear();
    EXPECT_EQ(op(in, texts, host).outcome, Outcome::kRefused);
    EXPECT_EQ(host.shown, std::vector<std::string>{"源地址地址为空！"});
  }
  // Checked after the loop, so it holds for all three operations: a refusal comes before the host
  // is told to begin.
  EXPECT_EQ(host.begins, 0);
}

}  // namespace
}  // namespace tolvarix
