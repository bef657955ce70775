#include "common/text_sort_keys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>

#include "common/code_page.h"
#include "common/compare_no_case.h"

namespace tolvarix {
namespace {

// The sort's key of `text` from the collator: the key without "-" and "'", the key of the
// whole folded text, the folded code points.
std::string WholeKey(std::string_view text, const SystemLocale& locale) {
  std::u32string folded = FoldedCodePoints(text, locale.Page());
  std::u16string withoutSoft, full;
  CollatorInputs(folded, withoutSoft, full);
  std::string key;
  locale.AppendSortKey(withoutSoft, key);
  locale.AppendSortKey(full, key);
  for (char32_t c : folded) AppendUtf8(c, key);
  return key;
}

// True when the tables give `text` a prefix; fails when it is not the collator's.
bool ExpectPrefixIsTheKeys(const TextSortKeys& tables, const SystemLocale& locale,
                           const std::string& text) {
  std::uint8_t made[TextSortKeys::kBytes];
  const size_t length = tables.Prefix(text, made);
  if (length == 0) return false;
  std::string key = WholeKey(text, locale);
  EXPECT_EQ(length, std::min(key.size(), TextSortKeys::kBytes)) << text;
  key.resize(TextSortKeys::kBytes, '\0');
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(made), TextSortKeys::kBytes), key)
      << locale.CollationLocale() << ": \"" << text << "\"";
  return true;
}

const SystemLocale& Locale(const char* name) {
  static std::map<std::string, SystemLocale> made;
  auto it = made.find(name);
  if (it == made.end()) it = made.emplace(name, SystemLocale::FromName(name)).first;
  return it->second;
}

// The tables follow ICU's layout of keys; Windows' collator has none.
bool Usable(const TextSortKeys& tables) {
#ifndef _WIN32
  EXPECT_TRUE(tables.Valid());
#endif
  return tables.Valid();
}

// Texts the tables must key, and key as the collator does: scripts of the lists tidied,
// case variants, special folds, "-" and "'" (left out of the first key), keys whose
// primary weights end just before or after the prefix's end.
TEST(TextSortKeysTest, PrefixesOfTextsInOtherScriptsAreTheCollatorsFirstBytes) {
  const std::vector<std::string> texts = {
      "ЮРИЙ.lin@yahoo.com",
      "юрий.lin@yahoo.com",
      "наташа.sun90@wwydglg.com.cn",
      "李静赵66@rnkenrr.com",
      "芳黄4@163.com",
      "刘洋娜81@gmail.com",
      "sørengray43@kdevc.com",
      "ångströmkim48@mtmoytrek.de",
      "FRANçOIS.KING84@YAHOO.COM",
      "łukaszrossi30@sgffbjqxjzw.org",
      "пётр.chan@fdqsyt.org",
      "ΣΟΦΙΑ.σοφια.σοφιας@mail.gr",
      "straße-strasse@beispiel.de",
      "STRAẞE.o'neil@beispiel.de",
      "d'artagnan-ля-мушкетёр@example.fr",
      "\u212Aelvin.\u212Aelvin.kelvin@example.com",
      "ab@c.de",  // a key shorter than the prefix
      "ж",
      "",
      "aaaaaaaaaaaaaaaaaaaa1",
      "aaaaaaaaaaaaaaaaaaaaaa",
      "aaaaaaaaaaaaaaaaaaaaaaaaaaaaa",
      "张张张张张张张张",
      "张张张张张张张张张",
  };
  for (const char* name : {"C.UTF-8", "zh_CN.UTF-8", "en_US.UTF-8", "de_DE.UTF-8"}) {
    const SystemLocale& locale = Locale(name);
    const TextSortKeys& tables = locale.TextKeys();
    if (!Usable(tables)) GTEST_SKIP() << name;
    size_t keyed = 0;
    for (const std::string& t : texts) keyed += ExpectPrefixIsTheKeys(tables, locale, t);
    // Most of them are keyed by the tables, not handed on.
    EXPECT_GE(keyed, texts.size() / 2) << name;
    EXPECT_TRUE(ExpectPrefixIsTheKeys(tables, locale, "ЮРИЙ.lin@yahoo.com.cn")) << name;
    EXPECT_TRUE(ExpectPrefixIsTheKeys(tables, locale, "李静赵66@rnkenrr.com")) << name;
  }
}

// What the tables cannot know goes to the collator: combining marks (which a contraction
// or normalization may join to the character before), invalid bytes, characters past
// the first 65536, and letters a locale's contractions join ("ch" in Czech).
TEST(TextSortKeysTest, TextsTheTablesCannotWeighAreHandedOn) {
  struct Case {
    const char* locale;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"C.UTF-8", "e\xCC\x81tienne.dupont.longer@example.fr"},
      {"C.UTF-8", "etienne.dupont.longer@example.fr\xCC\x81"},
      {"C.UTF-8", "etienne.dupont.longer@example.fr\xC3"},
      {"C.UTF-8", "etienne.dupont.longer@example.fr😀"},
      {"cs_CZ.UTF-8", "chrudim.chrudim.chrudim@example.cz"},
      {"cs_CZ.UTF-8", "chrudim.chrudim.chrudim@example.cz-ch"},
  };
  for (const Case& c : cases) {
    const SystemLocale& locale = Locale(c.locale);
    const TextSortKeys& tables = locale.TextKeys();
    std::uint8_t made[TextSortKeys::kBytes];
    EXPECT_EQ(tables.Prefix(c.text, made), 0u) << c.locale << ": \"" << c.text << "\"";
  }
}

// Random texts of characters from many scripts and of ASCII, against the collator.
TEST(TextSortKeysTest, RandomTextsAgreeWithTheCollator) {
  const std::vector<std::string> pieces = {
      "a", "Z", "0",  "9",  ".",  "@",      "-",      "'",      "_",  " ", "\t", "\x01",
      "é", "É", "ß",  "ẞ",  "ø",  "å",      "ł",      "ж",      "Ж",  "й", "ё",  "σ",
      "ς", "Σ", "张", "三", "静", "ｱ",      "ア",     "あ",     "ー", "ا", "ب",  "א",
      "ก", "ไ", "한", "ᄀ", "ᅡ", "\u00AD", "\u200B", "\u212A", "ǅ",  "ﬁ"};
  for (const char* name : {"C.UTF-8", "zh_CN.UTF-8", "ja_JP.UTF-8", "th_TH.UTF-8"}) {
    const SystemLocale& locale = Locale(name);
    const TextSortKeys& tables = locale.TextKeys();
    std::mt19937 random(20261221);
    for (int i = 0; i < 4000; ++i) {
      std::string t;
      const size_t n = random() % 30;
      for (size_t k = 0; k < n; ++k) t += pieces[random() % pieces.size()];
      ExpectPrefixIsTheKeys(tables, locale, t);
      if (testing::Test::HasFailure()) return;
    }
  }
}

}  // namespace
}  // namespace tolvarix
