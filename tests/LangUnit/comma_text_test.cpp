#include <gtest/gtest.h>

#include "LangUnit/comma_text.h"

namespace tolvarix {
namespace {

using Items = std::vector<std::string>;

TEST(CommaTextTest, SplitFollowsTheRules) {
  const CodePage utf8 = CodePage::Utf8();
  const struct {
    std::string_view text;
    Items items;
  } cases[] = {
      {"", {}},
      {"   ", {}},
      {"a,b", {"a", "b"}},
      {"a b", {"a", "b"}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {" a , b ", {"a", "b"}},
      {"\"d:\\my mail\\b.txt\",c", {"d:\\my mail\\b.txt", "c"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"\"\"", {""}},
      // Without its closing mark the item runs to the end less the last byte.
      {"\"abc", {"ab"}},
      {"\"ab\"cd", {"ab", "cd"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommaText(c.text, utf8), c.items) << c.text;
}

TEST(CommaTextTest, JoinQuotesOnlyWhatNeedsIt) {
  const CodePage utf8 = CodePage::Utf8();
  EXPECT_EQ(JoinCommaText({}, utf8), "");
  EXPECT_EQ(JoinCommaText({""}, utf8), "\"\"");
  EXPECT_EQ(JoinCommaText({"d:\\mail\\a.txt", "d:\\my mail\\b.txt", "d:\\x,y.txt"}, utf8),
            "d:\\mail\\a.txt,\"d:\\my mail\\b.txt\",\"d:\\x,y.txt\"");
  EXPECT_EQ(JoinCommaText({"a", "", "b"}, utf8), "a,,b");
  EXPECT_EQ(JoinCommaText({"q\"x"}, utf8), "\"q\"\"x\"");
}

TEST(CommaTextTest, RoundTripKeepsTheItems) {
  const CodePage utf8 = CodePage::Utf8();
  const Items items{"plain", "with space", "with,comma", "with\"quote", "", "tab\there", "中文"};
  EXPECT_EQ(SplitCommaText(JoinCommaText(items, utf8), utf8), items);
}

TEST(CommaTextTest, GbkTrailBytesAreNeverSeparatorsOrQuotes) {
  const CodePage gbk = CodePage::FromName("GBK");
  // 0x81 0x2C: a character whose trail byte is a comma; 0x81 0x22: one whose trail is a quote.
  const std::string comma = "a\x81,b";
  const std::string quote = "\x81\"c";
  EXPECT_EQ(SplitCommaText(comma, gbk), Items{comma});
  EXPECT_EQ(JoinCommaText({comma, quote}, gbk), comma + "," + quote);
  EXPECT_EQ(SplitCommaText(JoinCommaText({comma, quote, "x y"}, gbk), gbk),
            (Items{comma, quote, "x y"}));
  // Under UTF-8 the same bytes do split.
  EXPECT_EQ(SplitCommaText(comma, CodePage::Utf8()), (Items{"a\x81", "b"}));
}

}  // namespace
}  // namespace tolvarix
