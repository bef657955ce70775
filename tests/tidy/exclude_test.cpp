/*
 * Checks removal of the addresses listed in an exclusion file. RemoveExcluded is tested on lists
 * in memory for matching, order and progress; ExcludeOutput is tested on files for its result, its
 * message and the order in which blank paths are refused. The fixture's host records messages,
 * busy state and the number of times the busy panel began.
 */
#include <gtest/gtest.h>

#include "sort_test_support.h"
#include "support/test_context.h"
#include "tidy/ops/operations.h"
#include "tidy/ops/remove_excluded.h"

namespace tolvarix {
namespace {

using testing::EntriesOf;
using testing::FileText;
using testing::ListOf;
using testing::RecordingHost;

// Exclusion compares whole entries without regard to letter case, unlike a keyword search within
// them. What remains keeps its order, spelling and duplicates: excluding "B" from c, a, c, b, a
// leaves c, a, c, a.
TEST(RemoveExcludedTest, RemovesEveryCopyOfEachExcludedEntry) {
  const struct {
    std::vector<std::string> in, exclusions, out;
  } cases[] = {
      // Letter case does not matter, and every copy goes whatever its case.
      {{"a@x.com", "b@x.com", "A@X.COM", "c@x.com", "a@X.com"},
       {"A@x.COM"},
       {"b@x.com", "c@x.com"}},
      // A trailing blank makes a different entry, both ways.
      {{"a@x.com ", "b@x.com"}, {"a@x.com", "b@x.com "}, {"a@x.com ", "b@x.com"}},
      // Empty entries pass unless the exclusion file holds one.
      {{"", "a", "", "b"}, {"a"}, {"", "", "b"}},
      {{"", "a", "", "b"}, {"", "zzz"}, {"a", "b"}},
      // Entries not excluded keep their order and their duplicates.
      {{"c", "a", "c", "b", "a"}, {"B"}, {"c", "a", "c", "a"}},
      {{"a", "b"}, {"B", "a"}, {}},
      {{"a", "b"}, {}, {"a", "b"}},
  };
  for (const auto& c : cases) {
    AddressList list = ListOf(c.in);
    RecordingHost host;
    RemoveExcluded(list, ListOf(c.exclusions), TestContext().locale, host);
    EXPECT_EQ(EntriesOf(list), c.out);
  }
}

TEST(RemoveExcludedTest, YieldsFromTheLastPositionDown) {
  AddressList list = ListOf(std::vector<std::string>(4001, "keep"));
  RecordingHost host;
  RemoveExcluded(list, ListOf({"drop"}), TestContext().locale, host);
  // The 4001 entries have positions 4000 to 0, and yields fall on multiples of 2000. Nothing
  // matches here, so progress depends on the position reached and not on removals.
  EXPECT_EQ(host.YieldsOf("excluding"), (std::vector<size_t>{4000, 2000, 0}));
  EXPECT_EQ(list.Count(), 4001u);
}

class ExcludeOutputTest : public testing::OperationFixture {};

TEST_F(ExcludeOutputTest, ReportsTheEntriesOfTheExclusionFile) {
  // Five entries, two of them equal and one empty: the count is 5 whatever is removed.
  const std::string except = dir.Write("except.txt", FileText({"b", "B", "", "zz", "q"}));
  OperationResult r = ExcludeOutput(InputsFor({"a", "b", "c", "B"}), except, texts, host);
  EXPECT_EQ(r.outcome, Outcome::kDone);
  EXPECT_EQ(Output(), FileText({"a", "c"}));
  EXPECT_EQ(r.exclusionCount, 5u);
  EXPECT_EQ(host.shown, std::vector<std::string>{
                            "整理完成！最后输出总个数[2], 原总个数[4], 排除地址的个数[5]！"});
  // The message is shown while the busy panel is still up.
  EXPECT_EQ(host.busyWhenShown, std::vector<bool>{true});
}

TEST_F(ExcludeOutputTest, UnreadableExclusionFileRemovesNothing) {
  // One path does not exist and the other is a directory. Both act as an empty exclusion list: the
  // operation still writes its output and reports 0 exclusions.
  for (const std::string& except : {dir.Path("missing.txt"), dir.Root().string()}) {
    host.shown.clear();
    ExcludeOutput(InputsFor({"a", "a", ""}), except, texts, host);
    EXPECT_EQ(Output(), FileText({"a", "a", ""}));
    EXPECT_EQ(host.shown, std::vector<std::string>{
                              "整理完成！最后输出总个数[3], 原总个数[3], 排除地址的个数[0]！"});
  }
}

TEST_F(ExcludeOutputTest, AllExcludedWritesAnEmptyFile) {
  const std::string except = dir.Write("except.txt", FileText({"A", "B"}));
  ExcludeOutput(InputsFor({"a", "b", "a"}), except, texts, host);
  EXPECT_EQ(Output(), "");
  EXPECT_EQ(host.shown, std::vector<std::string>{
                            "整理完成！最后输出总个数[0], 原总个数[3], 排除地址的个数[2]！"});
}

TEST_F(ExcludeOutputTest, BlankExclusionPathIsRefusedBeforeTheBusyPanel) {
  // Blanks and tabs count as an empty path, just as no text does.
  for (const char* blank : {"", "  \t "}) {
    host.shown.clear();
    OperationResult r = ExcludeOutput(InputsFor({"a"}), blank, texts, host);
    EXPECT_EQ(r.outcome, Outcome::kRefused);
    EXPECT_EQ(host.shown, std::vector<std::string>{"排除地址文件为空，请输入！"});
  }
  // The count of begins is not reset between the rounds, so this one check covers both blank
  // paths.
  EXPECT_EQ(host.begins, 0);
  EXPECT_EQ(Output(), "");
}

// Both paths are blank here, yet a single message appears: the output path is tested first and its
// refusal ends the operation.
TEST_F(ExcludeOutputTest, BlankOutputPathIsToldFirst) {
  FrameInputs in = InputsFor({"a"});
  in.outPath = " ";
  ExcludeOutput(in, "", texts, host);
  EXPECT_EQ(host.shown, std::vector<std::string>{"输出地址为空！"});
}

TEST_F(ExcludeOutputTest, ExclusionPathIsOpenedAsTyped) {
  // Leading blanks pass the blank test but are part of the name.
  dir.Write("except.txt", FileText({"a"}));
  // The added blank makes a name that does not exist, so "a" is not excluded. Were the path
  // trimmed, the file would be found and just "b" would remain.
  ExcludeOutput(InputsFor({"a", "b"}), " " + dir.Path("except.txt"), texts, host);
  EXPECT_EQ(Output(), FileText({"a", "b"}));
}

}  // namespace
}  // namespace tolvarix
