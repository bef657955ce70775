/*
 * Checks a comparison that ignores case, orders texts by the rules of a locale and still calls two
 * texts equal only when their folded code points match. Texts are decoded in the locale's code
 * page and folded before they are compared, so the tests run under UTF-8 and GBK locales. Expected
 * orders come from shared named lists and are checked pair by pair. The last two tests hold the
 * variants that take raw text to the results of the plain route, which builds the folded string
 * first.
 */
#include <gtest/gtest.h>

#include "common/compare_no_case.h"
#include "support/expected_orders.h"

namespace tolvarix {
namespace {

// Reduces a result to -1, 0 or 1, so that two comparisons can be matched when only their direction
// has meaning: 7 gives 1 - 0 = 1 and -7 gives 0 - 1 = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(CompareNoCaseTest, CaseIsIgnoredAndNothingElse) {
  const SystemLocale root = SystemLocale::FromName("C.UTF-8");
  EXPECT_EQ(CompareNoCase("Fisn1", "FISN1", root), 0);
  EXPECT_EQ(CompareNoCase("x@Y.com", "X@y.COM", root), 0);
  EXPECT_EQ(CompareNoCase("ÄBC", "äbc", root), 0);
  EXPECT_NE(CompareNoCase("a", "a ", root), 0) << "nothing is trimmed";
  EXPECT_NE(CompareNoCase("a", std::string_view("a\x01", 2), root), 0);
  // The collator alone finds these equal; distinct entries must stay distinct.
  EXPECT_NE(CompareNoCase("e\xCC\x81", "\xC3\xA9", root), 0) << "decomposed vs composed";
  // Neither byte can occur in UTF-8. They stay distinct because each keeps its own value when
  // decoded; one shared replacement character would make them equal.
  EXPECT_NE(CompareNoCase("\xFF", "\xFE", root), 0) << "invalid bytes";
}

// Every earlier text of `ordered` sorts before every later one, both ways round.
void ExpectOrdered(const std::vector<std::string>& ordered, const SystemLocale& locale) {
  for (size_t i = 0; i < ordered.size(); ++i) {
    // Takes all later texts and not just the next one, so an order that holds between neighbours
    // but isn't transitive fails too. Four texts give 3 + 2 + 1 = 6 pairs.
    for (size_t j = i + 1; j < ordered.size(); ++j) {
      EXPECT_LT(CompareNoCase(ordered[i], ordered[j], locale), 0)
          << ordered[i] << " < " << ordered[j];
      EXPECT_GT(CompareNoCase(ordered[j], ordered[i], locale), 0);
    }
  }
}

TEST(CompareNoCaseTest, OrderFollowsTheLocaleNotBytes) {
  const SystemLocale root = SystemLocale::FromName("C.UTF-8");
  ExpectOrdered(ExpectedOrder("root-punctuation"), root);
  // Hyphen and apostrophe weigh less than everything else.
  ExpectOrdered(ExpectedOrder("root-apostrophe"), root);
}

TEST(CompareNoCaseTest, ChineseOrdersByPinyin) {
  for (const char* name : {"zh_CN.UTF-8", "zh_CN.GBK"}) {
    const SystemLocale zh = SystemLocale::FromName(name);
    std::vector<std::string> ordered;
    for (const std::string& text : ExpectedOrder("zh-pinyin")) {
      // The list is kept in UTF-8, while the comparison reads its arguments in the locale's page.
      // Without this step the GBK locale would decode UTF-8 bytes as GBK and compare other
      // characters.
      ordered.push_back(zh.Page().FromUtf8(text));
    }
    ExpectOrdered(ordered, zh);
  }
}

// Equal exactly when the simple case folds are equal, on every platform: a collator that
// finds "ß" and "ss" alike does not make them one entry.
TEST(CompareNoCaseTest, EqualOnlyAsCaseVariants) {
  // Simple folding maps one code point to one code point. Final ς folds to σ and ẞ to ß, so those
  // pairs are equal, but ß never grows into "ss". İ and ı have no simple fold and so differ from
  // "i". The ordinal ª and the full-width ａ are variants of "a" in form, not in case.
  const struct {
    const char* a;
    const char* b;
    bool equal;
  } cases[] = {
      {"apple", "APPLE", true}, {"émile", "Émile", true}, {"ΣΑΣ", "σας", true}, {"ẞ", "ß", true},
      {"K", "k", true},         {"ß", "ss", false},       {"ß", "SS", false},   {"İ", "i", false},
      {"ı", "i", false},        {"co-op", "coop", false}, {"a", "ª", false},    {"ａ", "a", false},
  };
  // The locale may change the order of two texts but never whether they are equal, so one table
  // serves all three.
  for (const char* name : {"C.UTF-8", "de_DE.UTF-8", "zh_CN.UTF-8"}) {
    const SystemLocale locale = SystemLocale::FromName(name);
    for (const auto& c : cases) {
      EXPECT_EQ(CompareNoCase(c.a, c.b, locale) == 0, c.equal)
          << name << ": " << c.a << " / " << c.b;
      EXPECT_EQ(CompareNoCase(c.b, c.a, locale) == 0, c.equal)
          << name << ": " << c.b << " / " << c.a;
    }
  }
}

TEST(CompareNoCaseTest, EmptySortsFirstAndDigitsBeforeLetters) {
  const SystemLocale root = SystemLocale::FromName("C");
  // The control character is the hard one here: a collator that gives it no weight finds it equal
  // to the empty text, and something else has to settle the order.
  for (const char* s : {"\x01", " ", "!", "0", "a", "\xE4\xB8\xAD"}) {
    EXPECT_LT(CompareNoCase("", s, root), 0) << s;
  }
  EXPECT_LT(CompareNoCase("9", "a", root), 0);
}

TEST(CompareNoCaseTest, GbkEntriesDecodeBeforeComparing) {
  const SystemLocale gbk = SystemLocale::FromName("zh_CN.GBK");
  // The literals are split because a hex escape takes in every hex digit that follows: "\xD0A"
  // would be read as one escape, not as a byte and a letter.
  EXPECT_EQ(CompareNoCase("\xD6\xD0"
                          "A",
                          "\xD6\xD0"
                          "a",
                          gbk),
            0);
  EXPECT_NE(CompareNoCase("\xD6\xD0", "\xD6\xD1", gbk), 0);
}

// Antisymmetry and agreement of equality with the folded code points on a mixed sample.
TEST(CompareNoCaseTest, ConsistentOnASample) {
  const SystemLocale root = SystemLocale::FromName("C.UTF-8");
  const std::vector<std::string> sample = {
      "",        "a",  "A", "b",         "co-op", "coop",     "Co'op", "x@y.com",
      "X@Y.COM", "é",  "É", "e\xCC\x81", "\xFF",  "\xC0\x80", " a",    "a ",
      "ß",       "SS", "ẞ", "1",         "-",     "'",        "中",    "\xD6\xD0"};
  for (const auto& a : sample) {
    for (const auto& b : sample) {
      int ab = Sign(CompareNoCase(a, b, root));
      // The pairs include each text with itself, where only 0 passes, as no other sign equals its
      // own negative.
      EXPECT_EQ(ab, -Sign(CompareNoCase(b, a, root))) << a << " / " << b;
      // Holds in both directions: equal folds must compare as 0, and different folds must not,
      // even if the collator sees no difference between them.
      EXPECT_EQ(ab == 0, FoldedCodePoints(a, root.Page()) == FoldedCodePoints(b, root.Page()))
          << a << " / " << b;
    }
  }
}

// Texts whose folding or decoding is easy to get wrong: special folds, final sigma, signs
// that fold to ASCII, "-" and "'" anywhere, invalid and truncated UTF-8, encoded
// surrogates and code points past Unicode.
const std::vector<std::string>& TrickyTexts() {
  // Built once on the first call and handed out by reference, so the nested loops over all pairs
  // walk the same list without copying it.
  static const std::vector<std::string> texts = {"",
                                                 "a",
                                                 "A",
                                                 "ß",
                                                 "ss",
                                                 "SS",
                                                 "ẞ",
                                                 "σ",
                                                 "ς",
                                                 "Σ",
                                                 "\u212A",
                                                 "k",
                                                 "İ",
                                                 "i\u0307",
                                                 "-",
                                                 "'",
                                                 "co-op",
                                                 "Co'op",
                                                 "coop",
                                                 "-'-",
                                                 "ЮРИЙ.lin",
                                                 "юрий.lin",
                                                 "юрий.liN",
                                                 "\xED\xA0\x80",
                                                 "\xED\xA0",
                                                 "\xC3",
                                                 "\xC3\x28",
                                                 "\xC3\xA9",
                                                 "\xC3\x89",
                                                 "\xE2\x82",
                                                 "\xE2\x82\xAC",
                                                 "\xE2\x82"
                                                 "A",
                                                 "\xF0\x9F\x98\x80",
                                                 "\xF4\x90\x80\x80",
                                                 "\x80"
                                                 "a",
                                                 "a\xFF"
                                                 "b",
                                                 "A\xFF"
                                                 "B",
                                                 "\xC0\x80",
                                                 "中",
                                                 "\xD6\xD0"};
  return texts;
}

TEST(CompareNoCaseTest, FoldedCodePointsCompareWithoutCopiesAsWithThem) {
  // The texts are the same bytes under each locale. GBK pairs up the bytes of the UTF-8 literals
  // differently, which brings other characters and other invalid sequences into play.
  for (const char* name : {"C.UTF-8", "zh_CN.UTF-8", "zh_CN.GBK"}) {
    const SystemLocale locale = SystemLocale::FromName(name);
    const CodePage& page = locale.Page();
    for (const auto& a : TrickyTexts()) {
      for (const auto& b : TrickyTexts()) {
        // The order is by code point, not by UTF-16 unit. In UTF-8 the emoji U+1F600 sorts after
        // the escape 0xDC80, although its first UTF-16 unit, 0xD83D, is the smaller number.
        const int expected = FoldedCodePoints(a, page).compare(FoldedCodePoints(b, page));
        EXPECT_EQ(Sign(CompareFoldedCodePoints(a, b, page)), Sign(expected))
            << name << ": \"" << a << "\" / \"" << b << "\"";
      }
    }
  }
}

TEST(CompareNoCaseTest, FoldedUnitsAreTheCollatorsInput) {
  for (const char* name : {"C.UTF-8", "zh_CN.GBK"}) {
    const SystemLocale locale = SystemLocale::FromName(name);
    for (const auto& text : TrickyTexts()) {
      // The "x" already in the buffer shows that units are appended: a call that cleared or
      // overwrote the buffer would lose it.
      std::u16string withoutSoft, full, units = u"x";
      CollatorInputs(FoldedCodePoints(text, locale.Page()), withoutSoft, full);
      const bool soft = AppendFoldedUnits(text, locale.Page(), units);
      EXPECT_EQ(units, u"x" + full) << name << ": \"" << text << "\"";
      // The returned flag must be true exactly when the two collator inputs differ, so a caller
      // can learn this without building both strings.
      EXPECT_EQ(soft, withoutSoft != full) << name << ": \"" << text << "\"";
    }
  }
}

}  // namespace
}  // namespace tolvarix
