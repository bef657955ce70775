// Dedupe and exclusion compared by mailbox form: the spellings of one mailbox are one
// entry, and every line is written exactly as read.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "common/compare_no_case.h"
#include "common/text_helpers.h"
#include "sort_test_support.h"
#include "tidy/mail/mailbox_form.h"
#include "tidy/ops/keys_output.h"
#include "tidy/ops/operations.h"
#include "tidy/sort/dedupe_address_list.h"

namespace tolvarix {
namespace {

using testing::FileText;
using testing::TempDir;

// Each test runs once per locale name. The literals are UTF-8, so entries have to go through
// InPage before they are written to a file or compared with output in the other code page.
class MatchMailboxTest : public ::testing::TestWithParam<const char*> {
 protected:
  MatchMailboxTest() : context{SystemLocale::FromName(GetParam())} {
    RegisterMainWindowTexts(texts, context.locale.Page());
  }
  const CodePage& Page() const { return context.locale.Page(); }
  std::vector<std::string> InPage(const std::vector<std::string>& utf8) const {
    std::vector<std::string> out;
    for (const std::string& e : utf8) out.push_back(Page().FromUtf8(e));
    return out;
  }
  // The entries become one source file. The output and removed paths are fixed, so a second run in
  // the same test overwrites the first and Output() shows the latest one.
  FrameInputs Inputs(const std::vector<std::string>& entries) {
    FrameInputs in{context};
    in.sourceText = dir.Write("in.txt", FileText(entries));
    in.sourceLines = {in.sourceText};
    in.outPath = dir.Path("out.txt");
    in.removedPath = dir.Path("removed.txt");
    in.matchMailbox = true;
    return in;
  }
  std::string Output() const { return TempDir::Read(dir.Path("out.txt")); }
  std::string Removed() const { return TempDir::Read(dir.Path("removed.txt")); }

  OperationContext context;
  TempDir dir;
  TeLanguage texts;
  testing::RecordingHost host;
};

// The first entries are spelled in both UTF-8 and GBK; the others only in UTF-8.
TEST_P(MatchMailboxTest, ExclusionRemovesEverySpellingOfAnExcludedMailbox) {
  std::vector<std::string> list = InPage({
      "alice@example.com ",
      "bob@example.com\u3000",
      "carol@bücher.de",
      "eve@ｅｘａｍｐｌｅ。com",
      "frank@example.org",
  });
  // These three go in after InPage because GBK is not asked to spell them. They take indexes 5 to
  // 7, which the expectation below relies on.
  if (Page().IsUtf8()) {
    list.insert(list.end(),
                {"\uFEFFdave@example.com", "gus@example.com\u00A0", "straße@example.com"});
  }
  // Plain ASCII throughout, so the file has the same bytes in both code pages. Each line but the
  // last names a listed mailbox in another spelling: case, an edge blank, a byte order mark,
  // full-width letters, or xn-- for bücher.
  const std::string exclusions = dir.Write(
      "ex.txt",
      FileText({"ALICE@example.com", "bob@example.com", "carol@xn--bcher-kva.de",
                "dave@example.com", "Eve@Example.com", "gus@example.com", "strasse@example.com"}));
  FrameInputs in = Inputs(list);
  const std::vector<std::string> files = {exclusions};
  const OperationResult result = ExcludeOutput(in, files, texts, host);
  ASSERT_EQ(result.outcome, Outcome::kDone);
  // ß and ss are two mailboxes.
  const std::vector<std::string> kept = Page().IsUtf8() ? std::vector<std::string>{list[4], list[7]}
                                                        : std::vector<std::string>{list[4]};
  EXPECT_EQ(Output(), FileText(kept));
  EXPECT_EQ(result.outputCount, kept.size());
  // carol was listed with bücher and excluded by the xn-- spelling. The removed line must carry
  // the spelling from the list, not the one that matched.
  EXPECT_NE(Removed().find(list[2] + "\texcluded\t" + testing::AsDetail(exclusions) + "\r\n"),
            std::string::npos);
  // Compared exactly, none of them goes.
  in.matchMailbox = false;
  EXPECT_EQ(ExcludeOutput(in, files, texts, host).outputCount, list.size());
}

TEST_P(MatchMailboxTest, DedupeKeepsOneLineOfEachMailboxAsRead) {
  std::vector<std::string> list = InPage({
      "a@bücher.de",
      "a@xn--bcher-kva.de",
      "a@example.com",
      "a@ｅｘａｍｐｌｅ.com",
      "a@example。com",
      "a@example.com ",
      "josé@example.com",
  });
  size_t mailboxes = 3;
  if (Page().IsUtf8()) {
    list.insert(list.end(),
                {"jose\u0301@example.com", "A@BÜCHER.DE", "ıvan@example.com", "ivan@example.com"});
    mailboxes = 5;
  }
  const OperationResult result = DedupeOutput(Inputs(list), texts, host);
  ASSERT_EQ(result.outcome, Outcome::kDone);
  EXPECT_EQ(result.outputCount, mailboxes);
  const std::string out = Output();
  // Every line written is one read, unchanged; a removed one names a line kept.
  for (size_t start = 0; start < out.size();) {
    const size_t end = out.find("\r\n", start);
    const std::string line = out.substr(start, end - start);
    EXPECT_NE(std::find(list.begin(), list.end(), line), list.end()) << line;
    start = end + 2;
  }
  const std::string removed = Removed();
  for (size_t start = 0; start < removed.size();) {
    const size_t end = removed.find("\r\n", start);
    const std::string line = removed.substr(start, end - start);
    // The kept entry is the last column. No entry here holds a tab, backslash or line break, so
    // its escaped form equals the entry itself and can be looked up in the output directly.
    const std::string keptLine = line.substr(line.rfind('\t') + 1);
    EXPECT_NE(out.find(keptLine + "\r\n"), std::string::npos) << line;
    start = end + 2;
  }
}

// Scramble, group and keys order and key by the forms and write the lines as read.
TEST_P(MatchMailboxTest, SortingOperationsOrderByTheForms) {
  // Besides full-width and xn-- domains, the list has a lone ideographic space, one as the whole
  // domain and one in front of an entry, so blanks at the edges are ordered and keyed too.
  std::vector<std::string> list =
      InPage({"b@ｅｘａｍｐｌｅ.com", "c@example.org", "a@example.com", "\u3000", "z@\u3000",
              "\u3000a@b.de", "d@例子.中国", "d@xn--fsqu00a.xn--fiqs8s"});
  const MailboxForm form(Page());
  // Splits output into lines without their CR LF. The last line must end in CR LF as well.
  auto lines = [](const std::string& text) {
    std::vector<std::string> out;
    for (size_t start = 0; start < text.size();) {
      const size_t end = text.find("\r\n", start);
      out.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return out;
  };
  // Comparing sorted copies shows that no line was lost, added or changed, whatever order the
  // operation left them in.
  auto sorted = [](std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
  };
  FrameInputs in = Inputs(list);
  // The runs below keep every entry, so no removed file is asked for.
  in.removedPath.clear();
  ASSERT_EQ(ScrambleOutput(in, texts, host).outcome, Outcome::kDone);
  std::vector<std::string> out = lines(Output());
  EXPECT_EQ(sorted(out), sorted(list));
  for (size_t i = 1; i < out.size(); ++i) {
    EXPECT_LE(CompareNoCase(form.Of(out[i - 1]), form.Of(out[i]), context.locale), 0) << out[i];
  }
  ASSERT_EQ(GroupByDomain(in, texts, host).outcome, Outcome::kDone);
  out = lines(Output());
  EXPECT_EQ(sorted(out), sorted(list));
  auto domainOf = [&](const std::string& e) {
    const std::string f = form.Of(e);
    const size_t at = f.find('@');
    return at == std::string::npos ? f : f.substr(at + 1);
  };
  for (size_t i = 1; i < out.size(); ++i) {
    // Only the order of the domains is checked; entries within one domain may stand in any order.
    EXPECT_LE(CompareNoCase(Fold(domainOf(out[i - 1])), Fold(domainOf(out[i])), context.locale), 0)
        << out[i];
  }
  ASSERT_EQ(KeysOutput(in, texts, host).outcome, Outcome::kDone);
  out = lines(Output());
  // Keys are written in input order, one line per entry, which lets line i be checked against
  // entry i.
  ASSERT_EQ(out.size(), list.size());
  for (size_t i = 0; i < list.size(); ++i) {
    // The hex is appended, so the key has to start empty for each entry.
    std::string key;
    AppendEntryKeyHex(form.Of(list[i]), context.locale, key);
    EXPECT_EQ(out[i], key + "\t" + list[i]);
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, MatchMailboxTest,
                         ::testing::Values("en_US.UTF-8", "zh_CN.GBK"));

// On a list large enough for the threads: one entry kept per class of equal forms, and
// each dropped entry is the same mailbox as the one kept in its place.
TEST(MatchMailboxListTest, KeepsOneEntryPerFormOnALargeList) {
  const SystemLocale& locale = TestContext().locale;
  const MailboxForm form(locale.Page());
  // Different draws often spell one mailbox: ann @ bücher .de and ANN @ xn--bcher-kva .de. Twelve
  // pieces in runs of one to four give at most 22620 sequences, so 40000 entries are sure to
  // repeat some.
  const std::vector<std::string> pieces = {
      "ann", "ANN", "@", "bücher", "xn--bcher-kva", ".de", " ", "\u00A0", "ｅ", "e", "。", "."};
  // The fixed seed gives the same list on every run, so a failure can be repeated.
  std::mt19937 random(3);
  AddressList list;
  std::vector<std::string> entries;
  for (int i = 0; i < 40000; ++i) {
    std::string e;
    for (int k = 1 + random() % 4; k > 0; --k) e += pieces[random() % pieces.size()];
    entries.push_back(e);
    list.Append(e);
  }
  // Copies both views into strings, because the pairs are examined after the dedupe has returned.
  struct Sink final : RemovedSink {
    std::vector<std::pair<std::string, std::string>> lines;
    void Removed(std::string_view entry, std::string_view, std::string_view kept) override {
      lines.emplace_back(entry, kept);
    }
  } sink;
  DedupeAddressList(list, locale, &sink, true);
  auto less = [&](const std::string& a, const std::string& b) {
    return CompareNoCase(a, b, locale) < 0;
  };
  // The set treats two forms as one when neither sorts before the other. That counts the classes
  // without using the dedupe under test.
  std::set<std::string, decltype(less)> distinct(less);
  for (const std::string& e : entries) distinct.insert(form.Of(e));
  EXPECT_EQ(list.Count(), distinct.size());
  // Kept and reported entries must add up to the 40000 read, so a dropped entry can neither go
  // unreported nor be reported twice.
  EXPECT_EQ(list.Count() + sink.lines.size(), entries.size());
  for (size_t i = 0; i < list.Count(); ++i) {
    // What stays in the list is a spelling that was read, not the form it was compared by.
    EXPECT_NE(std::find(entries.begin(), entries.end(), list[i]), entries.end());
  }
  for (const auto& [entry, kept] : sink.lines) {
    EXPECT_TRUE(SameMailbox(entry, kept, form, locale)) << entry << " / " << kept;
  }
}

}  // namespace
}  // namespace tolvarix
