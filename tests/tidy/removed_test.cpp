// The removed file of dedupe, exclusion and deletion by keyword: what each writes, and
// that what was kept and what was removed together are the gathered list.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "common/compare_no_case.h"
#include "sort_test_support.h"
#include "support/test_context.h"
#include "tidy/frame/removed_file.h"
#include "tidy/ops/delete_by_keyword.h"
#include "tidy/ops/operations.h"
#include "tidy/ops/remove_excluded.h"
#include "tidy/sort/dedupe_address_list.h"

namespace tolvarix {
namespace {

using testing::EntriesOf;
using testing::FileText;
using testing::ListOf;
using testing::RecordingHost;

class RemovedFileTest : public testing::OperationFixture {
 protected:
  FrameInputs WithRemoved(const std::vector<std::string>& entries) {
    FrameInputs in = InputsFor(entries);
    in.removedPath = dir.Path("removed.txt");
    return in;
  }
  std::string Removed() const { return testing::TempDir::Read(dir.Path("removed.txt")); }
};

TEST_F(RemovedFileTest, DedupeNamesTheEntryKeptInPlaceOfEachDuplicate) {
  const struct {
    std::vector<std::string> in, out;
    std::string removed;
  } cases[] = {
      // Two equal entries change places in the sort, so the second is kept.
      {{"A", "a", "B"}, {"a", "B"}, "A\tduplicate\ta\r\n"},
      {{"b", "", "a", "", "B"}, {"", "a", "B"}, "b\tduplicate\tB\r\n\tduplicate\t\r\n"},
      // In the order of the gathered list, each with the one kept of its class.
      {{"x@y", "Q", "X@Y", "q", "x@Y"},
       {"q", "x@Y"},
       "x@y\tduplicate\tx@Y\r\nQ\tduplicate\tq\r\nX@Y\tduplicate\tx@Y\r\n"},
      // A tab or the reason's own bytes in an entry are written as they are; in the
      // detail a tab is escaped, so the reason stays the last but one column.
      {{"a\tduplicate\tb", "A\tDUPLICATE\tB"},
       {"A\tDUPLICATE\tB"},
       "a\tduplicate\tb\tduplicate\tA\\tDUPLICATE\\tB\r\n"},
      {{"a", "b"}, {"a", "b"}, ""},
      {{}, {}, ""},
  };
  for (const auto& c : cases) {
    OperationResult r = DedupeOutput(WithRemoved(c.in), texts, host);
    EXPECT_EQ(r.outcome, Outcome::kDone);
    EXPECT_EQ(Output(), FileText(c.out));
    EXPECT_EQ(Removed(), c.removed) << c.in.size();
  }
}

// What the removed file holds for the lines told to it, each entry, reason, detail.
class RemovedLineTest : public RemovedFileTest {
 protected:
  struct Told {
    std::string_view entry, reason, detail;
  };
  std::string Written(std::initializer_list<Told> told,
                      const OperationContext& context = TestContext()) {
    FrameInputs in{context};
    in.outPath = dir.Path("out.txt");
    in.removedPath = dir.Path("removed.txt");
    OperationFrame frame(in, texts, host);
    RemovedFile removed(frame);
    for (const Told& t : told) removed.Removed(t.entry, t.reason, t.detail);
    EXPECT_TRUE(removed.Prepare());
    removed.Finish(true);
    return Removed();
  }
};

TEST_F(RemovedLineTest, EscapesTheDetailAndLeavesTheEntryAsRead) {
  EXPECT_EQ(Written({{"A\tB@X", "duplicate", "a\tb@x"},
                     {"a\\b", "excluded", "C:\\lists\\x\r\ny\t.txt"},
                     {"", "keyword", ""}}),
            "A\tB@X\tduplicate\ta\\tb@x\r\n"
            "a\\b\texcluded\tC:\\\\lists\\\\x\\r\\ny\\t.txt\r\n"
            "\tkeyword\t\r\n");
  // What a reader gets back by cutting at the last two tabs and undoing the escapes.
  const std::string detail = "\\t\t\\\r";
  std::string line = Written({{"x\ty", "r", detail}});
  ASSERT_TRUE(line.ends_with("\r\n"));
  line.resize(line.size() - 2);
  const size_t cut = line.rfind('\t');
  std::string back;
  for (size_t i = cut + 1; i < line.size(); ++i) {
    if (line[i] != '\\') {
      back += line[i];
      continue;
    }
    const char next = line[++i];
    back += next == 't' ? '\t' : next == 'r' ? '\r' : next == 'n' ? '\n' : next;
  }
  EXPECT_EQ(back, detail);
  EXPECT_EQ(line.substr(0, line.rfind('\t', cut - 1)), "x\ty");
  // In GBK 0x5C may be the second byte of a character ("乗" is 81 5C): it stays one byte.
  const OperationContext gbk{SystemLocale::FromName("zh_CN.GBK")};
  ASSERT_TRUE(gbk.locale.Page().IsLeadByte(0x81));
  EXPECT_EQ(Written({{"a", "keyword", "\x81\x5C\\"}}, gbk), "a\tkeyword\t\x81\x5C\\\\\r\n");
}

TEST_F(RemovedFileTest, ExclusionNamesTheFirstFileThatHoldsTheEntry) {
  const std::string first = dir.Write("first.txt", FileText({"b@x", "Z"}));
  const std::string second = dir.Write("second.txt", FileText({"A@X", "B@X", ""}));
  const std::vector<std::string> files = {first, second, dir.Path("missing.txt")};
  FrameInputs in = WithRemoved({"a@x", "", "c", "b@X", "z", "a@x "});
  OperationResult r = ExcludeOutput(in, files, texts, host);
  EXPECT_EQ(r.outcome, Outcome::kDone);
  EXPECT_EQ(r.exclusionCount, 5u);
  EXPECT_EQ(Output(), FileText({"c", "a@x "}));
  const std::string one = testing::AsDetail(first), two = testing::AsDetail(second);
  EXPECT_EQ(Removed(), "a@x\texcluded\t" + two + "\r\n\texcluded\t" + two + "\r\nb@X\texcluded\t" +
                           one + "\r\nz\texcluded\t" + one + "\r\n");
}

TEST_F(RemovedFileTest, DeletionNamesTheFirstKeywordFound) {
  FrameInputs in = WithRemoved({"spam@x.com", "ok@y.org", "Spam@TEST.com", " ", "test@z"});
  DeleteByKeywordOutput(in, " test , spam,, ", texts, host);
  EXPECT_EQ(Output(), FileText({"ok@y.org", " "}));
  // Keywords are tried in the box's order and written folded, as matched.
  EXPECT_EQ(Removed(),
            "spam@x.com\tkeyword\tSPAM\r\nSpam@TEST.com\tkeyword\tTEST\r\n"
            "test@z\tkeyword\tTEST\r\n");
}

TEST_F(RemovedFileTest, AnEmptyRemovedFileIsWrittenToo) {
  dir.Write("removed.txt", "old\r\n");
  DeleteByKeywordOutput(WithRemoved({"a", "b"}), "zzz", texts, host);
  EXPECT_EQ(Removed(), "");
}

TEST_F(RemovedFileTest, AFailedOutputLeavesTheOldRemovedFile) {
  dir.Write("removed.txt", "old\r\n");
  FrameInputs in = WithRemoved({"a", "A"});
  in.outPath = dir.Path("no/such/folder/out.txt");
  OperationResult r = DedupeOutput(in, texts, host);
  EXPECT_EQ(r.outcome, Outcome::kWriteFailed);
  EXPECT_EQ(Removed(), "old\r\n");
  EXPECT_FALSE(std::filesystem::exists(dir.Path("no")));
}

// The two files are replaced together or not at all.
TEST_F(RemovedFileTest, AnUnwritableRemovedFileKeepsTheOldOutputToo) {
  dir.Write("out.txt", "old\r\n");
  FrameInputs in = WithRemoved({"a", "A", "b"});
  in.removedPath = dir.Path("no/such/removed.txt");
  OperationResult r = DedupeOutput(in, texts, host);
  EXPECT_EQ(r.outcome, Outcome::kWriteFailed);
  EXPECT_EQ(Output(), "old\r\n");
  ASSERT_EQ(r.failures.size(), 2u);
  EXPECT_EQ(r.failures[0].path, in.removedPath);
  EXPECT_NE(r.failures[0].reason, "");
  EXPECT_EQ(r.failures[1].path, in.outPath);
}

// ---- kept plus removed is the gathered list ------------------------------------------

struct Collected final : RemovedSink {
  struct Line {
    std::string entry, reason, detail;
  };
  void Removed(std::string_view entry, std::string_view reason, std::string_view detail) override {
    lines.push_back({std::string(entry), std::string(reason), std::string(detail)});
  }
  std::vector<Line> lines;
};

// Random entries from pieces that collide under the comparison in both code pages.
std::vector<std::string> RandomList(std::mt19937& random, const std::vector<std::string>& pieces,
                                    size_t n) {
  std::vector<std::string> list;
  for (size_t i = 0; i < n; ++i) {
    std::string e;
    for (int k = static_cast<int>(random() % 4); k > 0; --k) e += pieces[random() % pieces.size()];
    list.push_back(e);
  }
  return list;
}

// `removed` is a subsequence of `gathered` and `kept` the rest of it, in order.
void ExpectInterleaving(const std::vector<std::string>& gathered,
                        const std::vector<std::string>& kept, const std::vector<bool>& isRemoved,
                        const std::vector<Collected::Line>& removed) {
  size_t k = 0, r = 0;
  for (size_t i = 0; i < gathered.size(); ++i) {
    if (isRemoved[i]) {
      ASSERT_LT(r, removed.size());
      EXPECT_EQ(removed[r++].entry, gathered[i]) << i;
    } else {
      ASSERT_LT(k, kept.size());
      EXPECT_EQ(kept[k++], gathered[i]) << i;
    }
  }
  EXPECT_EQ(k, kept.size());
  EXPECT_EQ(r, removed.size());
}

class KeptPlusRemovedTest : public ::testing::TestWithParam<const char*> {};

TEST_P(KeptPlusRemovedTest, IsTheGatheredListEntryForEntry) {
  const SystemLocale locale = SystemLocale::FromName(GetParam());
  const CodePage& page = locale.Page();
  const std::vector<std::string> pieces = {
      "ann",
      "ANN",
      "@x.org",
      "@X.ORG",
      "-",
      "\t",
      " ",
      "",
      page.FromUtf8("é"),
      page.FromUtf8("É"),
      page.FromUtf8("张"),
      "\xE0",  // a lone lead byte: no character in either page
  };
  std::mt19937 random(7);
  for (size_t n : {0, 1, 2, 7, 300, 9000}) {
    const std::vector<std::string> gathered = RandomList(random, pieces, n);
    const auto equal = [&](const std::string& a, const std::string& b) {
      return CompareNoCase(a, b, locale) == 0;
    };

    // Dedupe: the removed entries, in gathered order, with an equal kept entry each; the
    // kept entries are the classes, one each.
    {
      AddressList list = ListOf(gathered);
      Collected sink;
      DedupeAddressList(list, locale, &sink);
      const std::vector<std::string> kept = EntriesOf(list);
      std::vector<std::string> all = kept;
      for (const auto& line : sink.lines) {
        all.push_back(line.entry);
        EXPECT_EQ(line.reason, "duplicate");
        EXPECT_TRUE(equal(line.entry, line.detail));
        EXPECT_TRUE(std::count(kept.begin(), kept.end(), line.detail) > 0);
      }
      std::vector<std::string> sortedAll = all, sortedGathered = gathered;
      std::sort(sortedAll.begin(), sortedAll.end());
      std::sort(sortedGathered.begin(), sortedGathered.end());
      EXPECT_EQ(sortedAll, sortedGathered);
      for (size_t i = 1; i < kept.size(); ++i) EXPECT_FALSE(equal(kept[i - 1], kept[i]));
      // Removed lines follow the gathered order: match them greedily against it.
      size_t at = 0;
      for (const auto& line : sink.lines) {
        while (at < gathered.size() && gathered[at] != line.entry) ++at;
        ASSERT_LT(at, gathered.size()) << "out of order: " << line.entry;
        ++at;
      }
    }

    // Exclusion by two files.
    {
      std::vector<ExclusionFile> files(2);
      files[0].path = "one";
      files[1].path = "two";
      files[0].entries = ListOf(RandomList(random, pieces, 3));
      files[1].entries = ListOf(RandomList(random, pieces, 4));
      AddressList list = ListOf(gathered);
      RecordingHost host;
      Collected sink;
      RemoveExcluded(list, files, locale, host, &sink);
      std::vector<bool> isRemoved(gathered.size());
      for (size_t i = 0; i < gathered.size(); ++i) {
        for (const ExclusionFile& f : files) {
          for (size_t j = 0; j < f.entries.Count(); ++j) {
            if (equal(gathered[i], std::string(f.entries[j]))) isRemoved[i] = true;
          }
        }
      }
      ExpectInterleaving(gathered, EntriesOf(list), isRemoved, sink.lines);
      for (const auto& line : sink.lines) {
        const std::vector<std::string> one = EntriesOf(files[0].entries);
        const bool inOne = std::any_of(one.begin(), one.end(),
                                       [&](const std::string& x) { return equal(x, line.entry); });
        EXPECT_EQ(line.detail, inOne ? "one" : "two") << line.entry;
      }
    }

    // Deletion by keyword.
    {
      const std::vector<std::string> keywords = SplitKeywords(NormaliseKeywords("ann, @X"));
      AddressList list = ListOf(gathered);
      RecordingHost host;
      Collected sink;
      RemoveByKeywords(list, keywords, host, &sink);
      std::vector<bool> isRemoved(gathered.size());
      for (size_t i = 0; i < gathered.size(); ++i)
        isRemoved[i] = ContainsKeyword(gathered[i], keywords);
      ExpectInterleaving(gathered, EntriesOf(list), isRemoved, sink.lines);
      for (const auto& line : sink.lines) {
        const size_t first = FirstKeyword(line.entry, keywords);
        ASSERT_NE(first, std::string_view::npos);
        EXPECT_EQ(line.detail, keywords[first]);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, KeptPlusRemovedTest,
                         ::testing::Values("en_US.UTF-8", "zh_CN.GBK"));

}  // namespace
}  // namespace tolvarix
