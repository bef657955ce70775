/*
 * Checks how IniFile::Parse and ReadString turn raw bytes into values, and how ReadIni lays a file
 * over a TeLanguage table. The first tests mostly go through Read, which gives <default> for a key
 * that is not found, so a missing key can be told from an empty value. The ReadIniTest fixture
 * seeds a table and writes real files to a temporary folder, because ReadIni takes a path and
 * returns whether it found the section.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LangUnit/ini_reader.h"
#include "LangUnit/te_language.h"
#include "support/temp_dir.h"

namespace tolvarix {
namespace {

using testing::TempDir;

std::string Read(std::string_view file, std::string_view section, std::string_view key) {
  return IniFile::Parse(file, CodePage::Utf8()).ReadString(section, key, "<default>");
}

TEST(IniReaderTest, ValuesAsTheProfileReaderGivesThem) {
  const std::string file =
      "; translation\r\n"
      "Orphan=before any section\r\n"
      "[toolsfrm]\r\n"
      "  fisn4 =  Done!  \r\n"
      "Quoted=\"  kept blanks  \"\r\n"
      "Single='x'\n"
      "Twice=\"\"a\"\"\n"
      "Unmatched=\"a'\n"
      "Lone=\"\n"
      "Empty=\n"
      "NoEquals\n"
      "Eq=a=b\n"
      ";Commented=yes\n"
      "Fisn4=second line of the key\n"
      "[Other]\n"
      "Other=1\n"
      "[TOOLSFRM]\n"
      "Late=from a repeated section\n";
  struct Case {
    const char* key;
    const char* value;
  };
  // Just one matching outer pair of quotes is removed: ""a"" becomes "a", while "a' keeps both
  // marks and a lone " is no pair. Blanks are trimmed outside the quotes, not inside. The first
  // match wins for keys and for sections, so FISN4 is Done! and Late, which stands in the second
  // [TOOLSFRM], is not found.
  const Case cases[] = {
      {"FISN4", "Done!"},      {"quoted", "  kept blanks  "},
      {"Single", "x"},         {"Twice", "\"a\""},
      {"Unmatched", "\"a'"},   {"Lone", "\""},
      {"Empty", ""},           {"NoEquals", "<default>"},
      {"Eq", "a=b"},           {";Commented", "<default>"},
      {"Other", "<default>"},  {"Late", "<default>"},
      {"Orphan", "<default>"},
  };
  for (const Case& c : cases) EXPECT_EQ(Read(file, "ToolsFrm", c.key), c.value) << c.key;
  EXPECT_EQ(Read(file, "other", "other"), "1");
  EXPECT_EQ(Read(file, "Missing", "Fisn4"), "<default>");
}

TEST(IniReaderTest, AValueIsCutAt2047Bytes) {
  const std::string longValue(3000, 'v');
  // Quoted must yield 2047 v's, so the quotes go before the cut. Cutting the 3002 bytes first
  // would leave an opening quote and 2046 v's.
  const std::string file = "[S]\nLong=" + longValue + "\nQuoted=\"" + longValue + "\"\n";
  EXPECT_EQ(Read(file, "S", "Long"), std::string(kProfileValueLimit, 'v'));
  EXPECT_EQ(Read(file, "S", "Quoted"), std::string(kProfileValueLimit, 'v'));
  EXPECT_EQ(Read("[S]\nExact=" + std::string(2047, 'e'), "S", "Exact").size(), 2047u);
}

TEST(IniReaderTest, ByteOrderMarkSkippedOnlyForUtf8) {
  const std::string file = "\xEF\xBB\xBF[ToolsFrm]\r\nFisn4=好\r\n";
  EXPECT_EQ(Read(file, "ToolsFrm", "Fisn4"), "好");
  // Under GBK the three mark bytes stay in front of the bracket, so the first line is no section
  // header and the key belongs to no section.
  EXPECT_EQ(IniFile::Parse(file, CodePage::FromName("GBK")).ReadString("ToolsFrm", "Fisn4", "none"),
            "none");
}

TEST(IniReaderTest, DoubleByteNamesAreNotFoldedInTheirTrailBytes) {
  // GBK 0x81 0x61 and 0x81 0x41 are two different characters.
  const CodePage gbk = CodePage::FromName("GBK");
  const std::string file = "[S]\n\x81\x61=lower\n";
  EXPECT_EQ(IniFile::Parse(file, gbk).ReadString("S", "\x81\x61", "none"), "lower");
  // Folding byte by byte would turn the trail byte 0x41 into 0x61, and this lookup would find
  // "lower".
  EXPECT_EQ(IniFile::Parse(file, gbk).ReadString("S", "\x81\x41", "none"), "none");
}

class ReadIniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table.AddText("ToolsFrm.Button6", "group");
    table.AddText("ToolsFrm.Label2", "source");
    table.AddText("FormCaption", "caption");
    table.AddText("Fisn4", "done");
  }
  TeLanguage table;
  TempDir dir;
};

TEST_F(ReadIniTest, AMissingKeyKeepsItsTextAndAnEmptyValueBlanksIt) {
  std::string path = dir.Write("ToolsBig5.ini",
                               "[TOOLSFRM]\r\n"
                               "fisn4=Finished\r\n"
                               "ToolsFrm.Label2=\r\n"
                               "Unknown=never looked at\r\n");
  EXPECT_TRUE(ReadIni(table, path, "ToolsFrm", CodePage::Utf8()));
  EXPECT_EQ(table.GetText("Fisn4"), "Finished");
  EXPECT_EQ(table.GetText("ToolsFrm.Label2"), "");
  EXPECT_EQ(table.GetText("ToolsFrm.Button6"), "group");
  EXPECT_EQ(table.GetText("FormCaption"), "caption");
  EXPECT_FALSE(table.HasKey("Unknown"));
}

// A readable file with another section, a folder and a missing path must all report false. One
// table serves all three rounds, so a change made by any of them would show.
TEST_F(ReadIniTest, AFileWithoutTheSectionOrUnreadableLeavesTheTable) {
  std::string other = dir.Write("other.ini", "[MainFrm]\nFisn4=x\n");
  std::filesystem::create_directory(dir.Path("folder.ini"));
  for (const std::string& path : {other, dir.Path("folder.ini"), dir.Path("missing.ini")}) {
    EXPECT_FALSE(ReadIni(table, path, "ToolsFrm", CodePage::Utf8())) << path;
    EXPECT_EQ(table.GetText("Fisn4"), "done");
    EXPECT_EQ(table.GetText("ToolsFrm.Button6"), "group");
  }
}

}  // namespace
}  // namespace tolvarix
