// Split piece names from output paths with broken double-byte text: a piece always lands
// in the folder the operating system sees in the output path.

#include <gtest/gtest.h>

#include "tidy/ops/split_names.h"

namespace tolvarix {
namespace {

TEST(SplitNameFaultTest, SlashAfterALeadByteStillSeparatesFolders) {
  // 0xA0 and 0x81 are GBK lead bytes; "/" is never a trail byte, and on this system it
  // always separates folders.
  const CodePage gbk = CodePage::FromName("GBK");
  const struct {
    std::string_view path;
    std::string_view piece1;
  } cases[] = {
      {"a.b\xA0/c", "a.b\xA0/c1.txt"},
      {"mail.old\x81/out", "mail.old\x81/out1.txt"},
      {"d\x81/x.csv", "d\x81/x1.txt"},
      {"d:\\\xB1\\a.txt", "d:\\\xB1\\a1.txt"},  // "\" as a trail byte stays in the name
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SplitPieceName(c.path, 1, gbk), c.piece1)
        << ::testing::PrintToString(std::string(c.path));
    SplitNameParts parts = SplitOutputNameParts(c.path, gbk);
    EXPECT_EQ(parts.fileName.find('/'), std::string::npos);
  }
}

}  // namespace
}  // namespace tolvarix
