#include <gtest/gtest.h>

#include "common/compare_no_case.h"

namespace tolvarix {
namespace {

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
  EXPECT_NE(CompareNoCase("\xFF", "\xFE", root), 0) << "invalid bytes";
}

TEST(CompareNoCaseTest, OrderFollowsTheLocaleNotBytes) {
  const SystemLocale root = SystemLocale::FromName("C.UTF-8");
  const char* ordered[] = {"", "-", "a", "A-b", "ab", "co-op", "coop", "co-op2", "é", "f", "Z"};
  for (size_t i = 0; i + 1 < std::size(ordered); ++i) {
    EXPECT_LT(CompareNoCase(ordered[i], ordered[i + 1], root), 0)
        << ordered[i] << " < " << ordered[i + 1];
    EXPECT_GT(CompareNoCase(ordered[i + 1], ordered[i], root), 0);
  }
  // Hyphen and apostrophe weigh less than everything else.
  EXPECT_LT(CompareNoCase("o'neil", "oneil", root), 0);
  EXPECT_LT(CompareNoCase("oneil", "onfil", root), 0);
  EXPECT_LT(CompareNoCase("o'neil", "onfil", root), 0);
}

TEST(CompareNoCaseTest, EmptySortsFirstAndDigitsBeforeLetters) {
  const SystemLocale root = SystemLocale::FromName("C");
  for (const char* s : {"\x01", " ", "!", "0", "a", "\xE4\xB8\xAD"}) {
    EXPECT_LT(CompareNoCase("", s, root), 0) << s;
  }
  EXPECT_LT(CompareNoCase("9", "a", root), 0);
}

TEST(CompareNoCaseTest, GbkEntriesDecodeBeforeComparing) {
  const SystemLocale gbk = SystemLocale::FromName("zh_CN.GBK");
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
      EXPECT_EQ(ab, -Sign(CompareNoCase(b, a, root))) << a << " / " << b;
      EXPECT_EQ(ab == 0, FoldedCodePoints(a, root.Page()) == FoldedCodePoints(b, root.Page()))
          << a << " / " << b;
    }
  }
}

}  // namespace
}  // namespace tolvarix
