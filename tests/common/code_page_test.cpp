/*
 * Pins down the step from a locale name to a code page and from bytes to code points. Set byte
 * strings fix the exact decoding in UTF-8 and GBK, where a byte that can't be decoded is kept as
 * an escape of its own. The last test then feeds random strings to five pages, since code points
 * can stand for the original bytes only if no two inputs decode alike.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "common/code_page.h"
#include "common/system_locale.h"

namespace tolvarix {
namespace {

TEST(CodePageTest, LocaleNamesGiveTheirCharacterSet) {
  EXPECT_TRUE(SystemLocale::FromName("C").Page().IsUtf8());
  EXPECT_TRUE(SystemLocale::FromName("POSIX").Page().IsUtf8());
  EXPECT_TRUE(SystemLocale::FromName("").Page().IsUtf8());
  EXPECT_TRUE(SystemLocale::FromName("en_US.UTF-8").Page().IsUtf8());
  EXPECT_TRUE(SystemLocale::FromName("zh_CN.GBK").Page().IsDoubleByte());
  EXPECT_TRUE(SystemLocale::FromName("zh_TW.BIG5").Page().IsDoubleByte());
  // The collation name drops the character set after the dot: "de_DE.UTF-8" leaves "de_DE", while
  // "C" leaves nothing.
  EXPECT_EQ(SystemLocale::FromName("C").CollationLocale(), "");
  EXPECT_EQ(SystemLocale::FromName("de_DE.UTF-8").CollationLocale(), "de_DE");
}

TEST(CodePageTest, LeadBytesOnlyInDoubleBytePages) {
  CodePage utf8 = CodePage::Utf8();
  CodePage gbk = CodePage::FromName("GBK");
  CodePage sjis = CodePage::FromName("SHIFT_JIS");
  for (int b = 0; b < 256; ++b) EXPECT_FALSE(utf8.IsLeadByte(static_cast<unsigned char>(b)));
  // These checks straddle both ends of the GBK lead range, 0x81 to 0xFE, so a bound that is off by
  // one fails.
  EXPECT_FALSE(gbk.IsLeadByte(0x80));
  EXPECT_TRUE(gbk.IsLeadByte(0x81));
  EXPECT_TRUE(gbk.IsLeadByte(0xFE));
  EXPECT_FALSE(gbk.IsLeadByte(0xFF));
  EXPECT_FALSE(gbk.IsLeadByte('a'));
  EXPECT_TRUE(sjis.IsLeadByte(0x81));
  EXPECT_FALSE(sjis.IsLeadByte(0xA5));  // half-width katakana is one byte
  EXPECT_TRUE(sjis.IsLeadByte(0xE0));
}

TEST(CodePageTest, DecodesValidTextAndEscapesEveryInvalidByte) {
  CodePage utf8 = CodePage::Utf8();
  EXPECT_EQ(utf8.Decode("a\xE4\xB8\xAD"), U"a\u4E2D");
  // Overlong, surrogate, truncated and stray bytes each become one escape.
  EXPECT_EQ(utf8.Decode("\xC0\x80"), (std::u32string{0xDCC0, 0xDC80}));
  // An escape is 0xDC00 plus the byte. Encoded surrogates have to be refused, or ED B2 80 would
  // decode to 0xDC80, the same as the stray byte 0x80.
  EXPECT_EQ(utf8.Decode("\xED\xA0\x80"), (std::u32string{0xDCED, 0xDCA0, 0xDC80}));
  EXPECT_EQ(utf8.Decode("\xE4\xB8"), (std::u32string{0xDCE4, 0xDCB8}));
  CodePage gbk = CodePage::FromName("GBK");
  EXPECT_EQ(gbk.Decode("\xD6\xD0"
                       "a"),
            U"\u4E2D"
            U"a");
  // 0x7F is no GBK trail byte, so only the lead 0x81 is escaped and 0x7F is read again as a
  // character of its own.
  EXPECT_EQ(gbk.Decode("\x81\x7F"), (std::u32string{0xDC81, 0x7F}));
  EXPECT_EQ(gbk.FromUtf8("中"), "\xD6\xD0");
  EXPECT_EQ(gbk.ToUtf8("\xD6\xD0"), "中");
}

// An ill-formed sequence gives up only its first byte: what follows is read afresh, so a
// character right after a cut-off one still decodes.
TEST(CodePageTest, MalformedUtf8GivesUpOneByteAtATime) {
  struct Case {
    std::string_view bytes;
    std::u32string decoded;
  };
  const Case cases[] = {
      {"\xF0\x9F\x98\x80", U"\U0001F600"},
      {"\xF0\x9F\x98\xE4\xB8\xAD", {0xDCF0, 0xDC9F, 0xDC98, 0x4E2D}},
      {"\xF4\x90\x80\x80", {0xDCF4, 0xDC90, 0xDC80, 0xDC80}},
      {"\xE0\x80\xAF", {0xDCE0, 0xDC80, 0xDCAF}},
      {"\xC2"
       "A\x80",
       {0xDCC2, U'A', 0xDC80}},
      {"\xF8\x88\x80\x80\x80", {0xDCF8, 0xDC88, 0xDC80, 0xDC80, 0xDC80}},
  };
  CodePage utf8 = CodePage::Utf8();
  for (const Case& c : cases) {
    EXPECT_EQ(utf8.Decode(c.bytes), c.decoded) << testing::PrintToString(std::string(c.bytes));
  }
  std::string encoded;
  // 0x7FF, 0xFFFF and 0x10FFFF are the last code points that take two, three and four bytes, so a
  // length switched too early shows.
  for (char32_t c : {U'a', char32_t{0x7FF}, char32_t{0xFFFF}, char32_t{0x10FFFF}}) {
    AppendUtf8(c, encoded);
  }
  EXPECT_EQ(encoded, "a\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF");
}

// Different byte strings never decode alike, in any supported page.
TEST(CodePageTest, DecodingIsInjective) {
  for (const char* name : {"UTF-8", "GBK", "BIG5", "SHIFT_JIS", "EUC-KR"}) {
    CodePage page = CodePage::FromName(name);
    std::mt19937 rng(7);
    std::set<std::u32string> seen;
    std::set<std::string> inputs;
    const char alphabet[] = {'\x81', '\x40', '\x5C', '\xA1', '\xFF', '\xE4', '\xB8', '\xAD',
                             '\xD6', '\xD0', 'a',    '\x80', '\xC3', '\xA9', '\xED', '\xA0'};
    for (int i = 0; i < 4000; ++i) {
      std::string s;
      int len = static_cast<int>(rng() % 5);
      for (int k = 0; k < len; ++k) s += alphabet[rng() % sizeof alphabet];
      // A repeat of an earlier input rightly decodes alike, so only new strings are checked.
      if (!inputs.insert(s).second) continue;
      EXPECT_TRUE(seen.insert(page.Decode(s)).second) << name << " decodes two inputs alike";
    }
  }
}

}  // namespace
}  // namespace tolvarix
