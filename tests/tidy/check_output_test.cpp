/*
 * Checks the operation that sorts entries into accepted addresses and refused ones with a reason.
 * Run writes the entries to a source file and calls CheckOutput, which fills out.txt, invalid.txt
 * and the counts. One test compares both files with text written out by hand; the other feeds
 * random entries and lets ExpectSplit judge each one again with AddressCheck. Every test runs once
 * per locale named at the end, so that entries are read in different code pages.
 */
#include <gtest/gtest.h>

#include <random>

#include "sort_test_support.h"
#include "tidy/mail/address_check.h"
#include "tidy/ops/check_output.h"

namespace tolvarix {
namespace {

using testing::FileText;
using testing::TempDir;

// Splits a file's text at CR LF.
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The final CR LF adds no empty line after it, but an empty line of its own is kept: "a\r\n\r\n"
  // gives "a" and "".
  while (start < text.size()) {
    const size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

class CheckOutputTest : public ::testing::TestWithParam<const char*> {
 protected:
  // The parameter is a locale name; its code page is used for the window texts here and for the
  // entries.
  CheckOutputTest() : context{SystemLocale::FromName(GetParam())} {
    RegisterMainWindowTexts(texts, context.locale.Page());
  }
  // Literals here are UTF-8, so text that must be valid in the tested page, GBK for instance, has
  // to be converted first.
  std::string InPage(std::string_view utf8) const { return context.locale.Page().FromUtf8(utf8); }

  OperationResult Run(const std::vector<std::string>& entries, CheckCounts* counts) {
    FrameInputs in{context};
    in.sourceText = dir.Write("in.txt", FileText(entries));
    in.sourceLines = {in.sourceText};
    in.outPath = dir.Path("out.txt");
    in.removedPath = dir.Path("invalid.txt");
    return CheckOutput(in, texts, host, counts);
  }

  // Every entry is in the output or in the invalid file, in the order read, as the
  // checker judges it; the invalid lines name the checker's reason and detail.
  void ExpectSplit(const std::vector<std::string>& entries) {
    const AddressCheck check(context.locale.Page());
    const std::vector<std::string> kept = LinesOf(TempDir::Read(dir.Path("out.txt")));
    const std::vector<std::string> refused = LinesOf(TempDir::Read(dir.Path("invalid.txt")));
    // Together with the two cursors below, this shows that no entry is lost, doubled or moved:
    // each entry takes the next line of the file its verdict names.
    ASSERT_EQ(kept.size() + refused.size(), entries.size());
    size_t k = 0, r = 0;
    for (const std::string& entry : entries) {
      const AddressVerdict verdict = check.Judge(entry);
      if (IsAccepted(verdict.reason)) {
        // Stops the test before the cursor can read past the end of the lines.
        ASSERT_LT(k, kept.size());
        EXPECT_EQ(kept[k++], entry);
      } else {
        ASSERT_LT(r, refused.size());
        // The detail may be empty, and the line then ends in a tab. Whole lines are compared, so a
        // tab inside an entry does no harm.
        EXPECT_EQ(refused[r++],
                  entry + "\t" + std::string(ReasonName(verdict.reason)) + "\t" + verdict.detail);
      }
    }
  }

  OperationContext context;
  TempDir dir;
  TeLanguage texts;
  testing::RecordingHost host;
};

TEST_P(CheckOutputTest, AddressesGoOutAsReadAndTheRestWithTheirReasons) {
  const std::vector<std::string> entries = {
      InPage("张三@例子.中国"),
      "alice@example.com ",
      "bob@example.com",
      "",
      "no-at.example.com",
      "x@[192.0.2.1]",
      "\"a b\"@example.org",
      "a..b@example.org",
      "c@localhost",
  };
  CheckCounts counts;
  const OperationResult result = Run(entries, &counts);
  ASSERT_EQ(result.outcome, Outcome::kDone);
  EXPECT_EQ(result.inputCount, entries.size());
  EXPECT_EQ(result.outputCount, 4u);
  EXPECT_EQ(TempDir::Read(dir.Path("out.txt")),
            FileText({entries[0], "bob@example.com", "x@[192.0.2.1]", "\"a b\"@example.org"}));
  EXPECT_EQ(TempDir::Read(dir.Path("invalid.txt")),
            "alice@example.com \tblank-around\tU+0020 at 18\r\n"
            "\tempty\t\r\n"
            "no-at.example.com\tno-at\t\r\n"
            "a..b@example.org\tdot-misplaced\tdot at 3\r\n"
            "c@localhost\tone-label\t\r\n");
  EXPECT_EQ(counts.Of(CheckReason::kValid), 3u);
  EXPECT_EQ(counts.Of(CheckReason::kAddressLiteral), 1u);
  EXPECT_EQ(counts.Refused(), 5u);
  // Reasons that did not occur are left out, and the order is not that of reading: "empty" comes
  // first although the entry with the blank was read before it.
  EXPECT_EQ(RefusedByReason(counts),
            "empty 1, blank-around 1, no-at 1, dot-misplaced 1, one-label 1");
}

// Large enough for the parts of a chunk to be judged on several threads.
TEST_P(CheckOutputTest, KeptAndInvalidHoldEveryEntryReadInOrder) {
  // No piece holds a CR or LF, so every entry stays one line and the files can be matched with the
  // entries line by line.
  const std::vector<std::string> pieces = {
      "ann",   "@",    ".",     "example", ".com", " ", "\"", "xn--bcher-kva", "-",
      "\t",    "[1.2", ".3.4]", "..",      "@@",   "ü", "€",  InPage("例子"),  "\xff",
      "a.b.c", "1",    "_",     "\xC2\xA0"};
  std::mt19937 random(7);
  std::vector<std::string> entries;
  for (int i = 0; i < 60000; ++i) {
    // Every third entry starts as a plain address and stays one when no piece is added, so both
    // files get many lines. The others are pieces alone and may be empty.
    std::string e = i % 3 == 0 ? "user" + std::to_string(i) + "@example.com" : "";
    for (int k = random() % 5; k > 0; --k) e += pieces[random() % pieces.size()];
    entries.push_back(e);
  }
  CheckCounts counts;
  ASSERT_EQ(Run(entries, &counts).outcome, Outcome::kDone);
  ExpectSplit(entries);
  size_t total = 0;
  // The counts cover accepted reasons too, so the sum equals the number of entries when each was
  // counted exactly once.
  for (size_t n : counts.byReason) total += n;
  EXPECT_EQ(total, entries.size());
}

INSTANTIATE_TEST_SUITE_P(CodePages, CheckOutputTest, ::testing::Values("en_US.UTF-8", "zh_CN.GBK"));

}  // namespace
}  // namespace tolvarix
