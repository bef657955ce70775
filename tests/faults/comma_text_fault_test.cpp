// Comma text from outside: the settings file's source list and the translation file's
// status-bar texts. Any bytes must split in bounded time, and joined lists come back.

#include <gtest/gtest.h>

#include <random>

#include "LangUnit/comma_text.h"

namespace tolvarix {
namespace {

using Items = std::vector<std::string>;

TEST(CommaTextFaultTest, NulEndsTheText) {
  const CodePage page = CodePage::Utf8();
  const struct {
    std::string_view text;
    Items items;
  } cases[] = {
      {std::string_view("a\0b,c", 5), {"a"}},    {std::string_view("\0", 1), {}},
      {std::string_view("a,\0", 3), {"a", ""}},  {std::string_view(" \0 x", 4), {}},
      {std::string_view("\"a\0b\",c", 7), {""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitCommaText(c.text, page), c.items)
        << ::testing::PrintToString(std::string(c.text));
  }
}

TEST(CommaTextFaultTest, ControlBytesQuotesAndCommasRoundTrip) {
  const std::string_view pieces[] = {",",     "\"",     "\"\"", " ",        "\x01",
                                     "\x1f",  "\t",     "\x7f", "a",        "\xB0\xA1",
                                     "\xB0,", "\xB0\"", "\xFF", "\xC3\xA9", ""};
  for (const char* name : {"UTF-8", "GBK", "SHIFT_JIS"}) {
    SCOPED_TRACE(name);
    CodePage page = CodePage::FromName(name);
    std::mt19937 rng(3);
    for (int round = 0; round < 3000; ++round) {
      Items items(rng() % 5);
      for (std::string& item : items) {
        for (size_t n = rng() % 4; n > 0; --n) item += pieces[rng() % std::size(pieces)];
        // A lone lead byte at the very end of an item takes the next byte of the text as
        // its trail byte; such an item cannot come from a well-formed path.
        if (!item.empty() && page.IsLeadByte(static_cast<unsigned char>(item.back()))) {
          bool lone = true;
          for (size_t i = 0; i < item.size();
               i += page.IsLeadByte(static_cast<unsigned char>(item[i])) ? 2 : 1) {
            lone = i == item.size() - 1;
          }
          if (lone) item += 'z';
        }
      }
      std::string text = JoinCommaText(items, page);
      ASSERT_EQ(SplitCommaText(text, page), items) << ::testing::PrintToString(text);
    }
  }
}

}  // namespace
}  // namespace tolvarix
