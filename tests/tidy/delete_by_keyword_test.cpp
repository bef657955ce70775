/*
 * Checks keyword deletion from the text box to the written file. NormaliseKeywords folds the typed
 * text, SplitKeywords cuts it into keywords, and RemoveByKeywords drops the entries in which
 * FirstKeyword would find one; DeleteByKeywordOutput runs the whole path on files. A recording
 * host collects messages, progress and the normalised keywords, so the tests can compare what the
 * user would see as well as the lists.
 */
#include <gtest/gtest.h>

#include <random>

#include "LangUnit/default_texts.h"
#include "LangUnit/te_language.h"
#include "common/pub.h"
#include "support/temp_dir.h"
#include "support/test_context.h"
#include "tidy/list/address_file.h"
#include "tidy/ops/delete_by_keyword.h"
#include "tidy/ops/operations.h"

namespace tolvarix {
namespace {

using Strings = std::vector<std::string>;

class KeywordHost : public FrameHost {
 public:
  void ShowInfo(std::string_view text) override { shown.emplace_back(text); }
  void Yield(const Progress& where) override {
    // Positions of other stages are left out, so the yields can be compared exactly with those of
    // the deletion loop.
    if (where.stage == "deleting") yields.push_back(where.done);
  }
  void KeywordsNormalised(std::string_view text) override { normalised.emplace_back(text); }
  Strings shown, normalised;
  std::vector<size_t> yields;
};

Strings Entries(const AddressList& list) {
  Strings out;
  for (size_t i = 0; i < list.Count(); ++i) out.emplace_back(list[i]);
  return out;
}

// Normalising trims the ends of the whole text and raises a-z; splitting cuts at commas, CR and
// LF, trims each piece and drops empty ones. So " , ,, " becomes ", ,," and yields no keyword,
// while a blank inside "AB CD" stays part of the keyword. The three bytes of the full-width comma
// do not separate.
TEST(DeleteKeywordsTest, NormaliseAndSplit) {
  const struct {
    std::string_view box, normalised;
    Strings keywords;
  } cases[] = {
      {"  abc, Def  ", "ABC, DEF", {"ABC", "DEF"}},
      {"abc\xEF\xBC\x8C"
       "def",
       "ABC\xEF\xBC\x8C"
       "DEF",
       {"ABC\xEF\xBC\x8C"
        "DEF"}},  // "，"
      {"ab cd", "AB CD", {"AB CD"}},
      {" , ,, ", ", ,,", {}},
      {"", "", {}},
      {"\t a\r\nb\rc\nd,", "A\r\nB\rC\nD,", {"A", "B", "C", "D"}},
      {"x ,  y", "X ,  Y", {"X", "Y"}},
      {"\xD6\xD0"
       "a",
       "\xD6\xD0"
       "A",
       {"\xD6\xD0"
        "A"}},  // only a-z are raised
  };
  for (const auto& c : cases) {
    const std::string normalised = NormaliseKeywords(c.box);
    EXPECT_EQ(normalised, c.normalised) << c.box;
    EXPECT_EQ(SplitKeywords(normalised), c.keywords) << c.box;
  }
}

// A match is a substring anywhere in the entry, and one matching keyword is enough. Inner blanks
// count exactly: "AB CD" removes "ab cd@x" but leaves "ab  cd@x" with its two blanks. Without a
// usable keyword the list stays as it was, duplicates included. Surviving entries keep their own
// case and blanks, since folding serves the comparison alone.
TEST(DeleteKeywordsTest, RemovesEntriesHoldingAKeyword) {
  const struct {
    std::string_view box;
    std::string_view entries;
    Strings left;
  } cases[] = {
      {"abc", "xABCy@a.com\nabc@b.com\nab@c.com", {"ab@c.com"}},
      {"ABC", "x@abc.com\nfoo@bar.com", {"foo@bar.com"}},
      {"AB CD", "abcd@x\nab cd@x\nab  cd@x", {"abcd@x", "ab  cd@x"}},
      {"mail, spam", "a@mail.com\nspam@b\nmailspam@c\nok@d", {"ok@d"}},
      {"", "a\nb\na", {"a", "b", "a"}},
      {" , , ", "a\nb", {"a", "b"}},
      // Empty and blank entries are never removed; trimming comes before the test.
      {"a", "\n   \na\n\tb ", {"", "   ", "\tb "}},
      {"B ", " b\nb\n", {}},
      // A keyword that spans the trimmed blanks of an entry does not match.
      {"A B", "a \nb", {"a ", "b"}},
      {"\xD6\xD0"
       "a",
       "\xD6\xD0"
       "A@x\n\xD6\xD1"
       "a@x",
       {"\xD6\xD1"
        "a@x"}},
  };
  for (const auto& c : cases) {
    AddressList list;
    LoadAddressText(list, c.entries);
    KeywordHost host;
    RemoveByKeywords(list, SplitKeywords(NormaliseKeywords(c.box)), host);
    EXPECT_EQ(Entries(list), c.left) << c.box << " / " << c.entries;
  }
}

TEST(DeleteKeywordsTest, FindsKeywordsAsAPlainSearchOfTheFoldedEntryDoes) {
  // Entries of every length around the sixteen-byte steps of the search, keywords at
  // their very start and end, bytes above 0x7F that folding leaves alone.
  std::mt19937 rng(11);
  const std::string alphabet = "aAbB\xE1\xC1 \t1";
  auto pick = [&](size_t n) {
    std::string s;
    for (size_t i = 0; i < n; ++i) s += alphabet[rng() % alphabet.size()];
    return s;
  };
  for (int t = 0; t < 20000; ++t) {
    // About 40 in 300 entries are drawn shorter than 40 bytes; the others have any length from 0
    // to 299, so both short and long searches are met.
    const std::string entry = pick(rng() % 300 < 40 ? rng() % 40 : rng() % 300);
    std::vector<std::string> keywords;
    for (size_t k = rng() % 3 + 1; k > 0; --k) {
      const std::string word = NormaliseKeywords(pick(rng() % 4 + 1));
      // A word of blanks and tabs is empty once trimmed. It must be skipped, because find with an
      // empty string matches at position 0 and the reference would report a hit.
      if (!word.empty()) keywords.push_back(word);
    }
    // The expected value is the index of the first keyword in list order that occurs, not the one
    // found earliest in the entry; npos stands for none.
    size_t expect = std::string_view::npos;
    const std::string folded = NormaliseKeywords(entry);
    // An entry that is blank after trimming matches nothing, so the loop is not entered for it.
    for (size_t k = 0; k < keywords.size() && !folded.empty(); ++k) {
      if (folded.find(keywords[k]) != std::string::npos) {
        expect = k;
        break;
      }
    }
    ASSERT_EQ(FirstKeyword(entry, keywords), expect)
        << ::testing::PrintToString(entry) << " " << ::testing::PrintToString(keywords);
  }
}

TEST(DeleteKeywordsTest, LargeListsGiveTheSameResultAndYieldEvery2000Positions) {
  std::string text;
  Strings expected;
  for (int i = 0; i < 450000; ++i) {
    std::string entry = "user" + std::to_string(i) + (i % 3 == 0 ? "@Spam.example" : "@ok.example");
    text += entry + "\n";
    if (i % 3 != 0) expected.push_back(entry);
  }
  AddressList list;
  LoadAddressText(list, text);
  KeywordHost host;
  // The keyword is given in capitals because splitting does not fold; 450000 / 3 = 150000 entries
  // carry the spam domain.
  EXPECT_EQ(RemoveByKeywords(list, SplitKeywords("SPAM"), host), 150000u);
  EXPECT_EQ(Entries(list), expected);
  // From the last position to the first.
  ASSERT_EQ(host.yields.size(), 225u);
  // Positions run from 449999 down to 0 and a yield falls on each multiple of 2000. The first is
  // 224 * 2000 = 448000, which with 0 makes 225 yields.
  EXPECT_EQ(host.yields.front(), 448000u);
  EXPECT_EQ(host.yields[1], 446000u);
  EXPECT_EQ(host.yields.back(), 0u);
}

class DeleteByKeywordTest : public ::testing::Test {
 protected:
  DeleteByKeywordTest() { RegisterMainWindowTexts(texts, TestContext().locale.Page()); }
  OperationResult Run(std::string_view source, std::string_view keywords) {
    FrameInputs in{TestContext()};
    in.sourceText = dir.Write("src.txt", source);
    in.sourceLines = {in.sourceText};
    in.outPath = out;
    return DeleteByKeywordOutput(in, keywords, texts, host);
  }
  // Must stay declared before the output path, whose initialiser calls it; members are initialised
  // in order of declaration.
  testing::TempDir dir;
  std::string out = dir.Path("out.txt");
  TeLanguage texts;
  KeywordHost host;
};

TEST_F(DeleteByKeywordTest, WritesWhatIsLeftAndHandsBackTheKeywords) {
  OperationResult r = Run("a@mail.com\r\nB@Spam.com\r\n\r\nc@x.org", "  spam ");
  EXPECT_EQ(r.outcome, Outcome::kDone);
  // The empty third line is an entry that no keyword removes, so it is written and counted: three
  // of four remain. The last entry gains a line end that the source lacked.
  EXPECT_EQ(testing::TempDir::Read(out), "a@mail.com\r\n\r\nc@x.org\r\n");
  EXPECT_EQ(host.normalised, Strings{"SPAM"});
  EXPECT_EQ(host.shown, Strings{"整理完成！最后输出总个数[3], 原总个数[4]！"});
}

TEST_F(DeleteByKeywordTest, AllRemovedStillWritesTheEmptyFile) {
  // Old content is put there first, so an empty result proves that the file was overwritten and
  // not merely left alone.
  dir.Write("out.txt", "old content\r\n");
  OperationResult r = Run("a@x\nb@x\n", "@X");
  EXPECT_EQ(r.outcome, Outcome::kDone);
  EXPECT_EQ(testing::TempDir::Read(out), "");
  EXPECT_EQ(host.shown, Strings{"整理完成！最后输出总个数[0], 原总个数[2]！"});
  // Nothing gathered at all: the same.
  dir.Write("out.txt", "old content\r\n");
  host.shown.clear();
  EXPECT_EQ(Run("", "x").outcome, Outcome::kDone);
  EXPECT_EQ(testing::TempDir::Read(out), "");
  EXPECT_EQ(host.shown, Strings{"整理完成！最后输出总个数[0], 原总个数[0]！"});
}

TEST_F(DeleteByKeywordTest, BlankPathsLeaveTheKeywordsAlone) {
  FrameInputs blank{TestContext()};
  EXPECT_EQ(DeleteByKeywordOutput(blank, " abc ", texts, host).outcome, Outcome::kRefused);
  // The refusal comes before the keywords are handed back, so the host receives no normalised
  // text.
  EXPECT_TRUE(host.normalised.empty());
}

}  // namespace
}  // namespace tolvarix
