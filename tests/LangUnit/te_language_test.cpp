/*
 * Checks the table that maps keys to texts: AddText registers an entry, ReplaceText changes an
 * existing one, and GetText gives an empty string for an unknown key. Keys match regardless of
 * case. The last test fills tables through RegisterMainWindowTexts and compares samples in two
 * code pages.
 */
#include <gtest/gtest.h>

#include "LangUnit/default_texts.h"
#include "LangUnit/te_language.h"

namespace tolvarix {
namespace {

TEST(TeLanguageTest, KeysAreCaseBlindAndTheFirstRegistrationWins) {
  TeLanguage table;
  table.AddText("Fisn1", "first");
  table.AddText("FISN1", "second");
  table.AddText("ToolsFrm.Button6", "b6");
  EXPECT_EQ(table.GetText("Fisn1"), "first");
  EXPECT_EQ(table.GetText("fisn1"), "first");
  EXPECT_EQ(table.GetText("FISN1"), "first");
  EXPECT_EQ(table.GetText("toolsfrm.button6"), "b6");
  EXPECT_EQ(table.GetText("Fisn2"), "");
  EXPECT_EQ(table.KeyCount(), 2u);
}

TEST(TeLanguageTest, ReplacingATextKeepsEveryKeyOnItsOwnEntry) {
  TeLanguage table;
  // The keys go in unsorted but Keys() returns them sorted, so a text parted from its key would
  // show at a or d.
  for (const char* k : {"b", "a", "d", "c"}) table.AddText(k, std::string("t") + k);
  EXPECT_TRUE(table.ReplaceText("C", "new"));
  EXPECT_FALSE(table.ReplaceText("e", "x"));
  EXPECT_EQ(table.GetText("c"), "new");
  EXPECT_EQ(table.GetText("a"), "ta");
  EXPECT_EQ(table.GetText("d"), "td");
  EXPECT_EQ(table.Keys(), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST(TeLanguageTest, MainWindowDefaults) {
  TeLanguage table;
  RegisterMainWindowTexts(table, CodePage::Utf8());
  EXPECT_EQ(table.KeyCount(), 18u);
  EXPECT_EQ(table.GetText("Fisn4"), "整理完成！");
  EXPECT_EQ(table.GetText("befexit"), "确认要退出吗？");
  // Placeholders are not interpreted.
  EXPECT_EQ(table.GetText("FileExist"), "文件[%s]已存在，确认要覆盖吗？");
  TeLanguage gbk;
  RegisterMainWindowTexts(gbk, CodePage::FromName("GBK"));
  // Texts are stored in the code page given at registration, here as two GBK bytes.
  EXPECT_EQ(gbk.GetText("Unit"), "\xB8\xF6");
}

}  // namespace
}  // namespace tolvarix
