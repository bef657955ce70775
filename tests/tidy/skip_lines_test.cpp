#include "tidy/list/skip_lines.h"

#include <gtest/gtest.h>

#include <string>

namespace tolvarix {
namespace {

TEST(SkipLinesTest, FindsEveryLineBorderFromEitherEnd) {
  // Lines of 0 to 40 bytes, long enough in all to cross the blocks the count skips by.
  std::string text;
  std::vector<size_t> borders{0};
  for (int i = 0; i < 900; ++i) {
    text.append(static_cast<size_t>(i * 7 % 41), 'x');
    text += "\r\n";
    borders.push_back(text.size());
  }
  const size_t total = borders.size() - 1;
  for (size_t lines = 0; lines <= total + 1; ++lines) {
    ASSERT_EQ(SkipLines(text, lines, total), borders[std::min(lines, total)]) << lines;
  }
  EXPECT_EQ(SkipLines("\n", 1, 1), 1u);
  EXPECT_EQ(SkipLines("\n\n\n", 2, 3), 2u);
  EXPECT_EQ(SkipLines("", 0, 0), 0u);
}

}  // namespace
}  // namespace tolvarix
