// The settings file and the translation file come from outside: truncated, binary, huge
// or not files at all. Reading them never fails outward, never blocks, and gives
// values that stand in the file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>

#include "LangUnit/ini_reader.h"
#include "LangUnit/te_language.h"
#include "ToolsUnit/settings_file.h"
#include "support/temp_dir.h"

namespace tolvarix {
namespace {

using testing::TempDir;

std::string RandomBytes(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng());
  // Line ends, "=", brackets and quotes often enough to make lines, keys and sections.
  for (size_t i = 0; i < n; i += 1 + rng() % 40) s[i] = "\r\n=[]\"'; ,"[rng() % 10];
  return s;
}

SettingsValues FullSettings() {
  SettingsValues v;
  v.sourceLines = {"/m/a.txt", "/my mail/b.txt", "/x,y.txt", "", "/\xB0\xA1\"q\".txt"};
  v.outputPath = "/out/put=1.txt";
  v.exclusionPath = "/except.txt";
  v.splitSize = "500";
  v.keywords = "ABC,DEF";
  return v;
}

TEST(SettingsTranslationFaultTest, TruncatedSettingsGivePrefixesOfTheirValues) {
  const SystemLocale locale = SystemLocale::FromName("C.UTF-8");
  const SettingsValues full = FullSettings();
  const std::string bytes = FormatSettings(full, locale.Page());
  for (size_t cut = 0; cut <= bytes.size(); ++cut) {
    SettingsValues v = ParseSettings(std::string_view(bytes).substr(0, cut), locale);
    EXPECT_TRUE(full.outputPath.starts_with(v.outputPath)) << cut;
    EXPECT_TRUE(full.exclusionPath.starts_with(v.exclusionPath)) << cut;
    EXPECT_TRUE(full.splitSize.starts_with(v.splitSize)) << cut;
    EXPECT_TRUE(full.keywords.starts_with(v.keywords)) << cut;
    EXPECT_LE(v.sourceLines.size(), full.sourceLines.size()) << cut;
  }
  EXPECT_EQ(ParseSettings(bytes, locale).sourceLines, full.sourceLines);
}

TEST(SettingsTranslationFaultTest, BinaryAndHugeSettingsFiles) {
  const SystemLocale locale = SystemLocale::FromName("C.UTF-8");
  for (unsigned seed = 1; seed <= 3; ++seed) {
    std::string bytes = RandomBytes(size_t{1} << 20, seed);
    SettingsValues v = ParseSettings(bytes, locale);
    for (const std::string* value : {&v.outputPath, &v.exclusionPath, &v.splitSize, &v.keywords}) {
      EXPECT_EQ(value->find_first_of(std::string_view("\r\n\0", 3)), std::string::npos);
    }
  }
  // 10 000 other keys before the real ones, and each real key repeated: the first wins.
  std::string many;
  for (int i = 0; i < 10000; ++i)
    many += "key" + std::to_string(i) + "=value" + std::to_string(i) + "\r\n";
  many += "SOUTADDR=/first.txt\r\n";
  for (int i = 0; i < 10000; ++i) many += "soutaddr=/later" + std::to_string(i) + ".txt\r\n";
  many += "count= 7\r\n";
  SettingsValues v = ParseSettings(many, locale);
  EXPECT_EQ(v.outputPath, "/first.txt");
  EXPECT_EQ(v.splitSize, " 7");
  EXPECT_TRUE(v.sourceLines.empty());
}

TEST(SettingsTranslationFaultTest, SettingsAndTranslationPathsThatAreNoFiles) {
  TempDir dir;
  const SystemLocale locale = SystemLocale::FromName("C.UTF-8");
  std::string fifo = dir.Path("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::string plain = dir.Write("plain", "x");
  for (const std::string& path : {fifo, dir.Path(""), plain + "/tools-setting.ini",
                                  dir.Path("missing"), std::string("/dev/zero")}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(ReadSettingsFile(path, locale).has_value());
    EXPECT_FALSE(IniFile::Load(path, locale.Page()).has_value());
    TeLanguage language;
    language.AddText("Fisn4", "kept");
    EXPECT_FALSE(ReadIni(language, path, "ToolsFrm", CodePage::Utf8()));
    EXPECT_EQ(language.GetText("Fisn4"), "kept");
  }
  // A failed save keeps the previous settings file: a path under a regular file.
  EXPECT_FALSE(WriteSettingsFile(plain + "/tools-setting.ini", FullSettings(), locale.Page()));
  EXPECT_EQ(TempDir::Read(plain), "x");
}

TEST(SettingsTranslationFaultTest, TruncatedBinaryAndHugeTranslationFiles) {
  const CodePage page = CodePage::Utf8();
  const std::string sample =
      "[ToolsFrm]\r\nFisn4=\"done\"\r\nToolsFrm.Button6 = group  \r\n[Other]\r\nFisn4=no\r\n";
  for (size_t cut = 0; cut <= sample.size(); ++cut) {
    IniFile file = IniFile::Parse(std::string_view(sample).substr(0, cut), page);
    std::optional<std::string> v = file.Find("toolsfrm", "FISN4");
    // Cut inside the value: a prefix of it, its opening quote kept while unclosed.
    if (v) {
      EXPECT_TRUE(*v == "done" || std::string("\"done\"").starts_with(*v)) << cut << " " << *v;
    }
  }
  for (unsigned seed = 1; seed <= 3; ++seed) {
    std::string bytes = "[ToolsFrm]\n" + RandomBytes(size_t{1} << 20, seed);
    IniFile file = IniFile::Parse(bytes, page);
    for (const char* key : {"Fisn4", "", "=", "\"", ";"}) {
      if (auto v = file.Find("ToolsFrm", key)) {
        EXPECT_LE(v->size(), kProfileValueLimit);
      }
    }
  }

  // 10 000 keys in the file and in the table: every one found, in bounded time.
  TempDir dir;
  std::string text = "[ToolsFrm]\r\n";
  TeLanguage language;
  for (int i = 0; i < 10000; ++i) {
    std::string key = "Key" + std::to_string(i);
    text += key + "=text " + std::to_string(i) + "\r\n";
    language.AddText(key, "default");
  }
  text += "Key5=" + std::string(5000, 'x') + "\r\n";
  std::string path = dir.Write("ToolsBig5.ini", text);
  ASSERT_TRUE(ReadIni(language, path, "TOOLSFRM", CodePage::Utf8()));
  EXPECT_EQ(language.GetText("Key0"), "text 0");
  EXPECT_EQ(language.GetText("Key9999"), "text 9999");
  EXPECT_EQ(language.GetText("Key5"), "text 5");
}

}  // namespace
}  // namespace tolvarix
