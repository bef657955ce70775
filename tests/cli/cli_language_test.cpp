// One language per run: every text the command line prints, under the locales a user
// has, with and without the window's translation file. The program reads the locale's
// name only (it never loads the C library's locale data), so the locales need not be
// installed.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "LangUnit/main_window_english.h"
#include "LangUnit/text_language.h"
#include "cli/cli_texts.h"
#include "faults/child_process.h"
#include "support/temp_dir.h"

namespace tolvarix {
namespace {

using testing::ChildResult;
using testing::TempDir;

bool IsAsciiText(std::string_view text) {
  for (unsigned char c : text) {
    if (c >= 0x80) return false;
  }
  return true;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string ShippedEnglishFile() {
  std::ifstream in(TOLVARIX_SOURCE_DIR "/translations/en/ToolsBig5.ini", std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// What one run printed, both streams.
struct Printed {
  std::string name;
  std::string text;
};

class LanguageTest : public ::testing::Test {
 protected:
  LanguageTest() {
    dir.Write("a.txt", "b@y.com\nA@x.com\na@x.com\n");
    dir.Write("x.txt", "b@Y.com\n");
    std::filesystem::create_directory(dir.Path("dir1"));
    std::filesystem::create_directories(config.Path("tolvarix"));
  }

  // Every kind of text: reports, refusals, file errors, usage errors, stats, help,
  // version, the bare call's usage.
  std::vector<Printed> RunAll(const std::string& locale) {
    const std::vector<std::vector<std::string>> runs = {
        {"dedupe", "-o", "out.txt", "a.txt"},
        {"exclude", "--exclude", "x.txt", "-o", "out.txt", "a.txt"},
        {"split", "--size", "2", "-o", "piece.txt", "a.txt"},
        {"merge", "-o", "", "a.txt"},
        {"exclude", "-o", "out.txt", "a.txt"},
        {"merge", "-o", "dir1", "a.txt"},
        {"merge", "-o", "nowhere/out.txt", "a.txt"},
        {"merge", "-o", "out.txt", "missing.txt", "dir1"},
        {"merge", "--skip-unreadable", "-o", "out.txt", "missing.txt", "a.txt"},
        {"exclude", "--skip-unreadable", "--exclude", "missing.txt", "-o", "out.txt", "a.txt"},
        {"merge", "--bogus"},
        {"merge", "--line-end", "cr"},
        {"nosuch"},
        {"split", "a.txt"},
        {"stats", "a.txt"},
        {"--help"},
        {"--version"},
        {},
    };
    std::vector<Printed> printed;
    for (const auto& args : runs) {
      testing::ChildLimits limits;
      limits.workDir = dir.Root().string();
      limits.env = {{"LC_ALL", locale}, {"LANGUAGE", ""}, {"XDG_CONFIG_HOME", config.Root()}};
      const ChildResult r = testing::RunCli(args, limits);
      std::string name = locale;
      for (const std::string& a : args) name += " '" + a + "'";
      printed.push_back({name, r.out + r.err});
    }
    return printed;
  }

  TempDir dir, config;
};

TEST_F(LanguageTest, EnglishLocalesPrintEnglishOnly) {
  for (const char* locale : {"C", "en_US.UTF-8", "de_DE.UTF-8"}) {
    for (const Printed& p : RunAll(locale)) {
      EXPECT_TRUE(IsAsciiText(p.text)) << p.name << "\n" << p.text;
      EXPECT_FALSE(p.text.empty()) << p.name;
    }
  }
  const std::vector<Printed> english = RunAll("de_DE.UTF-8");
  EXPECT_EQ(english[0].text, "Done! Addresses written [2], addresses read [3]!\n");
  EXPECT_EQ(english[1].text,
            "Done! Addresses written [2], addresses read [3], exclusion addresses [1]!\n");
  EXPECT_EQ(english[3].text, "tolvarix-cli: The output address is empty!\n");
  // The save failure on a line of its own, then each path with its reason.
  EXPECT_EQ(english[5].text,
            "tolvarix-cli: An error occurred while saving!\ntolvarix-cli: dir1: "
            "is a folder: Is a directory\n");
  EXPECT_NE(english[15].text.find("Exit status:"), std::string::npos);
}

// Under a Chinese locale every line is Chinese, but for what is the same in both
// languages: paths, numbers, option names, the program's name and copyright, and the
// bars of the domain counts.
TEST_F(LanguageTest, AChineseLocalePrintsChineseOnly) {
  for (const char* locale : {"zh_CN.UTF-8", "zh_TW.UTF-8"}) {
    for (const Printed& p : RunAll(locale)) {
      SCOPED_TRACE(p.name);
      for (const std::string& line : Lines(p.text)) {
        std::string_view rest = line;
        if (rest.starts_with("tolvarix-cli: ")) rest.remove_prefix(14);
        const bool shared = rest.empty() || rest.starts_with("  ") ||
                            rest.starts_with("tolvarix-cli (Tolvarix)") ||
                            rest.starts_with("Copyright (C)") || rest.starts_with("/dev/stdout");
        if (!shared) {
          EXPECT_FALSE(IsAsciiText(rest)) << line;
        }
        // No English word of the program's own is left in it.
        for (const char* english : {"Done", "cannot", "warning", "empty", "error", "entries",
                                    "option", "Usage", "such file", "folder:"}) {
          EXPECT_EQ(rest.find(english), std::string_view::npos) << english << " in " << line;
        }
      }
    }
  }
  const std::vector<Printed> chinese = RunAll("zh_CN.UTF-8");
  EXPECT_EQ(chinese[0].text, "整理完成！最后输出总个数[2], 原总个数[3]！\n");
  EXPECT_EQ(chinese[3].text, "tolvarix-cli: 输出地址为空！\n");
  EXPECT_EQ(chinese[5].text,
            "tolvarix-cli: 保存时出错！\ntolvarix-cli: dir1: 是文件夹: 是一个目录\n");
}

// The translation file words the run, whatever the locale; a key it lacks is in the
// shipped English, never in the designed Chinese.
TEST_F(LanguageTest, TheTranslationFileDecidesTheLanguage) {
  config.Write("tolvarix/ToolsBig5.ini", ShippedEnglishFile());
  for (const char* locale : {"zh_CN.UTF-8", "C"}) {
    for (const Printed& p : RunAll(locale)) {
      EXPECT_TRUE(IsAsciiText(p.text)) << p.name << "\n" << p.text;
    }
  }
  const std::vector<Printed> english = RunAll("zh_CN.UTF-8");
  EXPECT_EQ(english[0].text, "Done! Addresses written [2], addresses read [3]!\n");
  EXPECT_EQ(english[5].text,
            "tolvarix-cli: An error occurred while saving!\ntolvarix-cli: dir1: "
            "is a folder: Is a directory\n");

  // A file of a few keys: those in its words, the rest English.
  config.Write("tolvarix/ToolsBig5.ini",
               "[ToolsFrm]\r\nFisn1=Fertig: [\r\nFisn2=] geschrieben, [\r\nFisn3=] gelesen.\r\n"
               "CliUnknownOperation=unbekannter Befehl '%1'\r\n");
  const std::vector<Printed> german = RunAll("zh_CN.UTF-8");
  EXPECT_EQ(german[0].text, "Fertig: [2] geschrieben, [3] gelesen.\n");
  EXPECT_EQ(german[3].text, "tolvarix-cli: The output address is empty!\n");
  EXPECT_EQ(german[12].text,
            "tolvarix-cli: unbekannter Befehl 'nosuch' (try 'tolvarix-cli --help')\n");
}

TEST(LanguageChoiceTest, LocaleAndLanguageList) {
  const struct {
    const char* locale;
    const char* list;
    TextLanguage language;
  } cases[] = {
      {"zh_CN.UTF-8", "", TextLanguage::kChinese},
      {"zh_TW.Big5", "", TextLanguage::kChinese},
      {"zh", "", TextLanguage::kChinese},
      {"en_US.UTF-8", "", TextLanguage::kEnglish},
      {"de_DE.UTF-8", "", TextLanguage::kEnglish},
      {"", "", TextLanguage::kEnglish},
      {"C.UTF-8", "zh_CN", TextLanguage::kEnglish},  // gettext ignores LANGUAGE under C
      {"POSIX", "zh_CN", TextLanguage::kEnglish},
      {"en_US.UTF-8", "zh_CN:en", TextLanguage::kChinese},
      {"zh_CN.UTF-8", "de:en_GB:zh", TextLanguage::kEnglish},
      {"de_DE.UTF-8", "fr:de", TextLanguage::kEnglish},
      {"zh_CN.UTF-8", "fr", TextLanguage::kChinese},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MessageLanguage(c.locale, c.list), c.language) << c.locale << " " << c.list;
  }
}

// Every text is there in both languages, and the English of the window's texts is the
// shipped translation file's.
TEST(LanguageChoiceTest, EveryTextInBothLanguages) {
  const SystemLocale locale = SystemLocale::FromName("C.UTF-8");
  const TeLanguage english = CliTable(locale, TextLanguage::kEnglish, "");
  const TeLanguage chinese = CliTable(locale, TextLanguage::kChinese, "");
  for (const CliText& t : CliTexts()) EXPECT_FALSE(IsAsciiText(t.chinese)) << t.key;
  for (const std::string& key : english.Keys()) {
    EXPECT_TRUE(chinese.HasKey(key)) << key;
    EXPECT_NE(english.GetText(key), chinese.GetText(key)) << key << " has no Chinese";
  }
  for (const DefaultText& t : kMainWindowTexts) {
    EXPECT_TRUE(IsAsciiText(english.GetText(t.key))) << t.key << " has no English";
  }

  const std::string file = ShippedEnglishFile();
  ASSERT_FALSE(file.empty());
  for (const DefaultText& t : kMainWindowEnglish) {
    const std::string line = "\n" + std::string(t.key) + "=";
    const size_t at = file.find(line);
    ASSERT_NE(at, std::string::npos) << t.key;
    const size_t start = at + line.size();
    std::string value = file.substr(start, file.find('\n', start) - start);
    if (!value.empty() && value.back() == '\r') value.pop_back();
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    EXPECT_EQ(value, t.text) << t.key;
  }
}

}  // namespace
}  // namespace tolvarix
