// The settings file's bytes: what a save writes and what a load makes of a file.

#include "ToolsUnit/settings_file.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tolvarix {
namespace {

using testing::TempDir;

// Checks the settings as plain text, with no window involved. FormatSettings turns a
// SettingsValues into the file's bytes, ParseSettings turns bytes back into one, and the read and
// write functions do the same for a path on disk. The tests go from saving through a full round
// trip to hand-written input, and end with failing paths.
SystemLocale Utf8Locale() { return SystemLocale::FromName("C.UTF-8"); }

TEST(SettingsFileTest, SavesFiveKeysInOrderWithoutEmptyValues) {
  SettingsValues v;
  // Quotes go around an entry with a blank or a comma, as a comma separates entries; the first
  // needs none. The exclusion path is left empty, so its key is missing from the four expected
  // lines.
  v.sourceLines = {"d:\\mail\\a.txt", "d:\\my mail\\b.txt", "d:\\x,y.txt"};
  v.outputPath = "out=1.txt";
  v.splitSize = "200000";
  v.keywords = "abc,def";
  EXPECT_EQ(FormatSettings(v, CodePage::Utf8()),
            "sourceaddrlist=d:\\mail\\a.txt,\"d:\\my mail\\b.txt\",\"d:\\x,y.txt\"\r\n"
            "soutaddr=out=1.txt\r\n"
            "count=200000\r\n"
            "Edit1=abc,def\r\n");
  EXPECT_EQ(FormatSettings(SettingsValues{}, CodePage::Utf8()), "");
}

TEST(SettingsFileTest, SourceLinesSurviveSaveAndLoad) {
  // Empty lines are the hard part: {""} must come back as one empty line, not as no lines, and
  // {"/a.txt", ""} must keep its last entry.
  const std::vector<std::vector<std::string>> lists = {
      {"/m/a.txt", "/my mail/b.txt", "/x,y.txt", "/q\"uote\".txt"},
      {"/a.txt", "", "/b.txt"},
      {"/a.txt", ""},
      {""},
  };
  for (const auto& lines : lists) {
    SettingsValues v;
    v.sourceLines = lines;
    EXPECT_EQ(ParseSettings(FormatSettings(v, CodePage::Utf8()), Utf8Locale()).sourceLines, lines);
  }
}

TEST(SettingsFileTest, LoadMatchesKeysCaseBlindFirstLineWins) {
  // A lone \r ends a line too, so SOUTADDR starts a new one. The first "=" splits, which leaves
  // "a=b" as the value of edit1, and blanks around a value stay.
  const SettingsValues v = ParseSettings(
      "[ToolsFrm]\n"
      "no equals sign\r"
      "SOUTADDR=/first.txt\r\n"
      "soutaddr=/second.txt\r\n"
      "ExceptFile= /spaced.txt \n"
      "edit1=a=b\n"
      "count",  // no "=": never a match, and the last line lacks a line end
      Utf8Locale());
  EXPECT_EQ(v.outputPath, "/first.txt");
  EXPECT_EQ(v.exclusionPath, " /spaced.txt ");
  EXPECT_EQ(v.keywords, "a=b");
  EXPECT_TRUE(v.sourceLines.empty());
  EXPECT_FALSE(v.HasSplitSize());
}

TEST(SettingsFileTest, CountAppliesOnlyWhenNotBlank) {
  EXPECT_FALSE(ParseSettings("count=   \r\n", Utf8Locale()).HasSplitSize());
  const SettingsValues v = ParseSettings("count= 500\r\n", Utf8Locale());
  EXPECT_TRUE(v.HasSplitSize());
  // The blank in front is kept: the check for blankness does not trim the value.
  EXPECT_EQ(v.splitSize, " 500");
}

TEST(SettingsFileTest, NulEndsTextAndBomIsSkippedForUtf8) {
  EXPECT_EQ(ParseSettings("\xEF\xBB\xBFsoutaddr=/o.txt\r\n", Utf8Locale()).outputPath, "/o.txt");
  // In another code page the three bytes are part of the first key.
  EXPECT_EQ(ParseSettings("\xEF\xBB\xBFsoutaddr=/o.txt\r\n", SystemLocale::FromName("zh_CN.GBK"))
                .outputPath,
            "");
  // The length is given because a plain literal would end at the NUL. The 24 bytes are 11 up to
  // "/o", the NUL, and 12 more up to "k"; everything from the NUL on must be ignored, Edit1
  // included.
  const SettingsValues v =
      ParseSettings(std::string_view("soutaddr=/o\0.txt\nEdit1=k\n", 24), Utf8Locale());
  EXPECT_EQ(v.outputPath, "/o");
  EXPECT_EQ(v.keywords, "");
}

TEST(SettingsFileTest, ReadAndWriteFailuresChangeNothing) {
  TempDir dir;
  EXPECT_FALSE(ReadSettingsFile(dir.Path("missing.ini"), Utf8Locale()).has_value());
  // A folder gives no value at all, which keeps "could not read" apart from an empty file.
  EXPECT_FALSE(ReadSettingsFile(dir.Root().string(), Utf8Locale()).has_value());

  SettingsValues v;
  v.outputPath = "/new.txt";
  // A regular file used as a folder makes the write fail for any user, and its content shows that
  // it was left alone.
  const std::string blocker = dir.Write("plain", "x");
  EXPECT_FALSE(WriteSettingsFile(blocker + "/tools-setting.ini", v, CodePage::Utf8()));
  EXPECT_EQ(TempDir::Read(blocker), "x");

  const std::string file = dir.Write("tools-setting.ini", "soutaddr=/old.txt\r\n");
  ASSERT_TRUE(WriteSettingsFile(file, v, CodePage::Utf8()));
  EXPECT_EQ(ReadSettingsFile(file, Utf8Locale())->outputPath, "/new.txt");
}

}  // namespace
}  // namespace tolvarix
