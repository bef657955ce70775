/*
 * Checks the operation that writes every source entry with a suffix added. The fixture's Run saves
 * the source text in a temporary folder, calls AppendSuffixOutput and returns its result, while
 * SuffixHost records the messages and yields that the operation sends. Tests then compare the
 * written bytes, the result and the recorded calls.
 */
#include <gtest/gtest.h>

#include "LangUnit/default_texts.h"
#include "LangUnit/te_language.h"
#include "common/pub.h"
#include "support/save_failure.h"
#include "support/temp_dir.h"
#include "support/test_context.h"
#include "tidy/ops/operations.h"

namespace tolvarix {
namespace {

class SuffixHost : public FrameHost {
 public:
  void ShowInfo(std::string_view text) override { shown.emplace_back(text); }
  void ShowFailure(std::string_view text) override { failures.emplace_back(text); }
  void Yield(const Progress& where) override {
    // Keeps the positions of the appending stage alone, so yields from any other stage cannot
    // disturb the expected list.
    if (where.stage == "appending") yields.push_back(where.done);
  }
  std::vector<std::string> shown, failures;
  std::vector<size_t> yields;
};

class AppendSuffixTest : public ::testing::Test {
 protected:
  AppendSuffixTest() { RegisterMainWindowTexts(texts, TestContext().locale.Page()); }
  OperationResult Run(std::string_view source, std::string_view suffix) {
    FrameInputs in{TestContext()};
    in.sourceText = dir.Write("src.txt", source);
    in.sourceLines = {in.sourceText};
    // Read on each call, so a test can point out somewhere else before it runs.
    in.outPath = out;
    return AppendSuffixOutput(in, suffix, texts, host);
  }
  // Must stay above out, whose initializer calls dir.Path; members are initialized in the order
  // declared.
  testing::TempDir dir;
  std::string out = dir.Path("out.txt");
  TeLanguage texts;
  SuffixHost host;
};

TEST_F(AppendSuffixTest, SuffixExactlyAsTyped) {
  const struct {
    std::string_view source, suffix, written;
  } cases[] = {
      {"a@x\nb@y\r\n", ",", "a@x,\r\nb@y,\r\n"},
      {"a@x\n\nb@y", "", "a@x\r\n\r\nb@y\r\n"},
      {"\n", ";", ";\r\n"},
      {"a,\na,", ",", "a,,\r\na,,\r\n"},
      {"a\n", "  x ", "a  x \r\n"},
      {"", ",", ""},
      {"a@x", "\xE4\xB8\xAD", "a@x\xE4\xB8\xAD\r\n"},
  };
  for (const auto& c : cases) {
    // The host lives through all cases, so without this the count of one message per run would
    // fail from the second case on.
    host.shown.clear();
    const OperationResult r = Run(c.source, c.suffix);
    EXPECT_EQ(r.outcome, Outcome::kDone);
    EXPECT_EQ(testing::TempDir::Read(out), c.written) << c.source << " + " << c.suffix;
    EXPECT_EQ(r.outputCount, r.inputCount);
    EXPECT_EQ(host.shown.size(), 1u);
  }
  // Just the last case's message is left here, and its source "a@x" is one entry, hence both
  // counts of 1.
  EXPECT_EQ(host.shown[0], "整理完成！最后输出总个数[1], 原总个数[1]！");
}

TEST_F(AppendSuffixTest, YieldsEvery2000Entries) {
  std::string source;
  // With 4001 entries the last one has position 4000, so the third yield comes right before it.
  for (int i = 0; i < 4001; ++i) source += "a\n";
  Run(source, ",");
  EXPECT_EQ(host.yields, (std::vector<size_t>{0, 2000, 4000}));
}

TEST_F(AppendSuffixTest, AnUnwritableOutputIsReportedAndLeavesNothing) {
  out = dir.Path("");  // the folder itself
  const OperationResult r = Run("a\n", ",");
  EXPECT_EQ(r.outcome, Outcome::kWriteFailed);
  EXPECT_TRUE(host.shown.empty());
  EXPECT_EQ(host.failures, std::vector<std::string>{"保存时出错！\n" + out + ": is a folder: " +
                                                    testing::FolderWriteReason()});
}

}  // namespace
}  // namespace tolvarix
