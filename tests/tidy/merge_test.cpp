/*
 * Merges small files from a temporary folder and compares the result byte for byte, together with
 * the messages, skipped sources, yields and busy state noted by a recording host. Source paths are
 * given as one text with a path per line, which Inputs splits before the merge sees it. The
 * fixture is built anew for each test, so files and host records never carry over from one test to
 * the next. The line splitting is also tested alone, since a wrong split would change which
 * sources are read.
 */
#include <gtest/gtest.h>

#include "LangUnit/default_texts.h"
#include "LangUnit/te_language.h"
#include "common/pub.h"
#include "support/recording_frame_host.h"
#include "support/save_failure.h"
#include "support/temp_dir.h"
#include "support/test_context.h"
#include "tidy/list/gather_sources.h"
#include "tidy/ops/operations.h"

namespace tolvarix {
namespace {

class MergeTest : public ::testing::Test {
 protected:
  MergeTest() { RegisterMainWindowTexts(texts, TestContext().locale.Page()); }

  FrameInputs Inputs(std::string sourceText, std::string out) {
    FrameInputs in{TestContext()};
    // Must come before the next line, which moves the text away.
    in.sourceLines = SplitMemoLines(sourceText);
    in.sourceText = std::move(sourceText);
    in.outPath = std::move(out);
    return in;
  }

  testing::TempDir dir;
  TeLanguage texts;
  testing::RecordingHost host;
};

// Spaces, tabs and line breaks alone count as blank. When both inputs are blank, the two
// complaints share one message, joined by a line break.
TEST_F(MergeTest, BlankInputsAreRefusedWithOneMessage) {
  const struct {
    std::string source, out, message;
  } cases[] = {
      {"", "", "源地址地址为空！\n输出地址为空！"},
      {" \r\n\t\r\n", "x", "源地址地址为空！"},
      {"a.txt", "  ", "输出地址为空！"},
  };
  for (const auto& c : cases) {
    // The host serves all the cases, so the previous message has to go first.
    host.shown.clear();
    OperationResult r = MergeOutput(Inputs(c.source, c.out), texts, host);
    EXPECT_EQ(r.outcome, Outcome::kRefused);
    EXPECT_EQ(host.shown, std::vector<std::string>{c.message});
  }
  EXPECT_EQ(host.begins, 0) << "no busy panel";
}

TEST_F(MergeTest, MergesEverySourceInOrderWithCrLf) {
  std::string a = dir.Write("a.txt", "A\r\n\r\nB\nC");
  // The explicit length of 13 keeps the bytes from the NUL on, where a plain literal would end.
  // The file gives x, y, an empty line and z: CR and LF each end a line, and nothing after the NUL
  // is merged.
  std::string b = dir.Write("b.txt", std::string_view("x\ry\n\rz\0after\n", 13));
  std::string out = dir.Path("out.txt");
  std::string list = a + "\n\n" + dir.Path("missing.txt") + "\n " + a + "\n" + b + "\n" + a + "\n";
  OperationResult r = MergeOutput(Inputs(list, out), texts, host);
  EXPECT_EQ(r.outcome, Outcome::kDone);
  EXPECT_EQ(testing::TempDir::Read(out),
            "A\r\n\r\nB\r\nC\r\nx\r\ny\r\n\r\nz\r\nA\r\n\r\nB\r\nC\r\n");
  // Four lines from each of a, b and a again make 12. Empty lines inside a file count, and a
  // source named twice is merged twice.
  EXPECT_EQ(host.shown, std::vector<std::string>{"整理完成！最后输出总个数[12], 原总个数[12]！"});
  EXPECT_EQ(host.busyWhenShown, std::vector<bool>{true}) << "report shown while busy";
  EXPECT_FALSE(host.busy);
  // The missing file and the line with a leading space were skipped.
  EXPECT_EQ(host.skipped.size(), 2u);
}

TEST_F(MergeTest, NoReadableSourceWritesAnEmptyFile) {
  std::string out = dir.Write("out.txt", "old");
  // A missing source is not a refusal: the run completes and the old content is replaced.
  MergeOutput(Inputs(dir.Path("none.txt"), out), texts, host);
  EXPECT_EQ(testing::TempDir::Read(out), "");
  EXPECT_EQ(host.shown.back(), "整理完成！最后输出总个数[0], 原总个数[0]！");
}

TEST_F(MergeTest, OutputMayNameASource) {
  std::string a = dir.Write("a.txt", "1\n2");
  std::string b = dir.Write("b.txt", "3");
  MergeOutput(Inputs(a + "\n" + b, a), texts, host);
  // Holds only if the source is read before the output replaces it; otherwise 1 and 2 would be
  // lost.
  EXPECT_EQ(testing::TempDir::Read(a), "1\r\n2\r\n3\r\n");
}

TEST_F(MergeTest, AFailedWriteIsReportedAndLeavesTheTarget) {
  std::string a = dir.Write("a.txt", "1");
  // The target is the folder itself, which cannot be written as a file.
  OperationResult r = MergeOutput(Inputs(a, dir.Root().string()), texts, host);
  EXPECT_EQ(r.outcome, Outcome::kWriteFailed);
  EXPECT_EQ(host.shown, std::vector<std::string>{"保存时出错！\n" + dir.Root().string() +
                                                 ": is a folder: " + testing::FolderWriteReason()});
  EXPECT_FALSE(host.busy);
}

TEST_F(MergeTest, YieldsBeforeEvery2000thEntryOfEachFile) {
  std::string big;
  for (int i = 0; i < 4001; ++i) big += "a\n";
  std::string a = dir.Write("a.txt", big);
  std::string b = dir.Write("b.txt", "x\n");
  MergeOutput(Inputs(a + "\n" + b, dir.Path("o.txt")), texts, host);
  // Positions 0, 2000 and 4000 fall within the 4001 entries of the first file, then the count
  // restarts at 0 for the second.
  EXPECT_EQ(host.yields, (std::vector<size_t>{0, 2000, 4000, 0}));
}

TEST_F(MergeTest, TheBusyPanelGoesAwayWhenTheOperationThrows) {
  // The yield comes before the first entry, so a source of one line is enough to throw while the
  // panel is up.
  class Throwing : public testing::RecordingHost {
    void Yield(const Progress&) override { throw std::runtime_error("boom"); }
  } throwing;
  std::string a = dir.Write("a.txt", "1");
  EXPECT_THROW(MergeOutput(Inputs(a, dir.Path("o.txt")), texts, throwing), std::runtime_error);
  EXPECT_EQ(throwing.begins, 1);
  EXPECT_FALSE(throwing.busy);
}

TEST(SplitMemoLinesTest, FinalLineBreakMakesNoExtraLine) {
  EXPECT_EQ(SplitMemoLines(""), std::vector<std::string>{});
  EXPECT_EQ(SplitMemoLines("a\n"), std::vector<std::string>{"a"});
  EXPECT_EQ(SplitMemoLines("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
  // A line break ends a line and does not start another, so a lone one is one empty line, while
  // empty text has none.
  EXPECT_EQ(SplitMemoLines("\n"), std::vector<std::string>{""});
}

}  // namespace
}  // namespace tolvarix
