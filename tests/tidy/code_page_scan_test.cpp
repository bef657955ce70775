#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "common/code_page.h"
#include "sort_test_support.h"
#include "tidy/list/code_page_scan.h"

namespace tolvarix {
namespace {

// Text of a page is what the page decodes without an escaped byte: the scan and the
// decoding agree on every string, the ASCII shortcut and the UTF-8 checker included.
TEST(CodePageScanTest, AgreesWithTheDecodingOfThePage) {
  const std::vector<unsigned char> bytes = {'a',  '\n', 0x7F, 0x80, 0x81, 0xA0, 0xBF, 0xC0,
                                            0xC2, 0xE0, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  std::mt19937 random(4);
  for (const char* name : {"UTF-8", "GBK", "ISO-8859-1"}) {
    const CodePage page = CodePage::FromName(name);
    for (int n = 0; n < 100000; ++n) {
      std::string text;
      for (size_t k = random() % 20; k > 0; --k) {
        text += static_cast<char>(bytes[random() % bytes.size()]);
      }
      bool escaped = false;
      for (const char32_t c : page.Decode(text)) escaped = escaped || CodePage::IsEscape(c);
      ASSERT_EQ(IsTextOfPage(text, page), !escaped)
          << name << " " << ::testing::PrintToString(text);
    }
  }
  EXPECT_TRUE(AllAsciiBytes(std::string(1000, 'a')));
  EXPECT_FALSE(AllAsciiBytes(std::string(999, 'a') + "\x80"));
}

// A long list is looked at in pieces side by side: the entry named is still the first bad
// one, wherever the bad ones stand (the first and last entries, either side of a piece's
// edge, a later one found before an earlier one).
TEST(CodePageScanTest, LongListsNameTheirFirstBadEntry) {
  const CodePage page = CodePage::Utf8();
  const size_t n = 300000;
  const struct {
    std::vector<size_t> bad;  // positions from 0
    size_t named;             // from 1; 0 for none
  } cases[] = {
      {{}, 0},
      {{0}, 1},
      {{n - 1}, n},
      {{65535, 65536}, 65536},
      {{65536, 65535}, 65536},
      {{250000, 70000, 130000}, 70001},
      {{1, n - 1}, 2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> texts(n, "name\xC3\xA9@example.com");
    for (size_t at : c.bad) texts[at] = "\xD5\xC5@example.com";
    const AddressList list = testing::ListOf(texts);
    EXPECT_EQ(FirstEntryNotOfPage(list.Entries(), page), c.named)
        << ::testing::PrintToString(c.bad);
  }
}

// The first bad line is found once, numbered across chunks; an all-ASCII chunk is passed
// whole, but not the line that began in an earlier chunk.
TEST(CodePageScanTest, NamesTheFirstBadLineOnce) {
  const CodePage page = CodePage::Utf8();
  const AddressList first = testing::ListOf({"a@x", "b@x"});
  EXPECT_EQ(FirstEntryNotOfPage(first.Entries(), page), 0u);
  const AddressList gbk = testing::ListOf({"c@x", "\xD5\xC5@x", "\xFF"});
  EXPECT_EQ(FirstEntryNotOfPage(gbk.Entries(), page), 2u);

  SourceTextScan scan(page);
  scan.Chunk("a@x\nb@x\n");
  EXPECT_FALSE(scan.Lines(1, first.Entries(), true));
  // An all-ASCII chunk, but its first line began in the chunk before.
  scan.Chunk("c@x\n");
  EXPECT_FALSE(scan.Lines(3, gbk.Entries().first(1), true));
  EXPECT_TRUE(scan.Lines(4, gbk.Entries().subspan(1), false));
  EXPECT_EQ(scan.BadLine(), 4u);
  EXPECT_FALSE(scan.Lines(6, gbk.Entries(), false));
  EXPECT_EQ(scan.BadLine(), 4u);

  // A UTF-8 chunk is taken whole only when all its complete lines are valid.
  SourceTextScan mixed(page);
  const AddressList lines = testing::ListOf({"a\xC3\xA9", "\xFF", "b"});
  mixed.Chunk("a\xC3\xA9\n\xFF\nb");
  EXPECT_TRUE(mixed.Lines(1, lines.Entries(), true));
  EXPECT_EQ(mixed.BadLine(), 2u);

  SourceTextScan text(page);
  text.Chunk("");
  EXPECT_TRUE(text.Lines(10, "a@x\r\nb\xC3\xA9@x\r\n\xC3@x\r\n"));
  EXPECT_EQ(text.BadLine(), 12u);
}

}  // namespace
}  // namespace tolvarix
