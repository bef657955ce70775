#include "tidy/collation_keys.h"

#include <gtest/gtest.h>

#include <random>

#include "common/compare_no_case.h"
#include "common/text_helpers.h"
#include "tidy/parallel_work.h"

namespace tolvarix {
namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

std::string RandomEntry(std::mt19937& random, bool asciiOnly) {
  static const std::vector<std::string> ascii = {
      "a",    "A",    "b",  "z",  "Z",  "0",  "9",  ".",  "-",  "'", "_", "@", " ", "\t",
      "\x01", "\x7F", "aa", "ch", "CH", "cs", "ll", "dz", "ss", "o", "ö", "+", "~"};
  static const std::vector<std::string> other = {
      "é", "É", "ß",    "ẞ",    "ø",        "å",        "Å",        "张",      "三",
      "ｱ", "😀", "\xFF", "\xC3", "\xE2\x82", "\x81\x61", "\xB0\x7A", "\xB0\x5A"};
  // Long shared beginnings, so that keys also tie beyond the prefix kept in the record.
  static const std::vector<std::string> starts = {"",
                                                  "",
                                                  "john.smith.longname.example",
                                                  "John.Smith.LongName.Example",
                                                  "x",
                                                  "averyveryverylongaddressbeginning@"};
  std::string e = starts[random() % starts.size()];
  const size_t parts = random() % 7;
  for (size_t k = 0; k < parts; ++k) {
    const bool useOther = !asciiOnly && random() % 5 == 0;
    const auto& from = useOther ? other : ascii;
    const std::string& piece = from[random() % from.size()];
    e.append(asciiOnly && static_cast<unsigned char>(piece[0]) >= 0x80 ? std::string_view("x")
                                                                       : std::string_view(piece));
  }
  return e;
}

// The keys must order every pair exactly as CompareNoCase does, and find equal exactly
// the entries whose folded code points are the same: through the ASCII table, through
// the collator, and across the two.
void ExpectKeysAgree(const SystemLocale& locale, bool asciiOnly, unsigned seed,
                     KeyPart part = KeyPart::kWhole) {
  std::mt19937 random(seed);
  std::vector<std::string> texts;
  for (int i = 0; i < 1500; ++i) texts.push_back(RandomEntry(random, asciiOnly));
  std::vector<AddressList::Entry> entries;
  for (const auto& t : texts) entries.push_back({t.data(), t.size()});
  WorkerPool pool(2);
  CollationKeySet keys(entries, part, locale, pool);
  // What CompareNoCase is given: the domain key is the raised text after the "@".
  auto keyText = [part](const std::string& e) {
    return part == KeyPart::kDomain ? Fold(KeyText(e, part)) : e;
  };
  const auto& records = keys.Records();
  CollationKeySet::Probe probe;
  for (int n = 0; n < 20000; ++n) {
    const size_t i = random() % texts.size(), j = random() % texts.size();
    const int expected = Sign(CompareNoCase(keyText(texts[i]), keyText(texts[j]), locale));
    ASSERT_EQ(Sign(keys.Compare(records[i], records[j])), expected)
        << locale.CollationLocale() << ": \"" << texts[i] << "\" vs \"" << texts[j] << "\"";
    keys.FillProbe(texts[i], probe);
    ASSERT_EQ(Sign(keys.Compare(probe, records[j])), expected);
    const bool same = FoldedCodePoints(keyText(texts[i]), locale.Page()) ==
                      FoldedCodePoints(keyText(texts[j]), locale.Page());
    ASSERT_EQ(expected == 0, same);
  }
}

TEST(CollationKeysTest, KeysOrderAsCompareNoCaseInSeveralLocales) {
  for (const char* name : {"C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "da_DK.UTF-8", "cs_CZ.UTF-8",
                           "hu_HU.UTF-8", "zh_CN.UTF-8", "sv_SE.UTF-8"}) {
    SystemLocale locale = SystemLocale::FromName(name);
    ExpectKeysAgree(locale, true, 1);
    ExpectKeysAgree(locale, false, 2);
    ExpectKeysAgree(locale, false, 4, KeyPart::kDomain);
  }
}

TEST(CollationKeysTest, DoubleBytePageKeysAgreeToo) {
  SystemLocale locale = SystemLocale::FromName("zh_CN.GBK");
  ExpectKeysAgree(locale, false, 3);
  // Raising a to z also changes double-byte characters whose second byte is one of them.
  ExpectKeysAgree(locale, false, 5, KeyPart::kDomain);
}

TEST(CollationKeysTest, AsciiTableIsUsedWhereItIsExact) {
  // The root collation weighs ASCII one character at a time; Czech joins "ch" into one
  // letter, which no per-character table can express.
  EXPECT_TRUE(AsciiCollation::For(SystemLocale::FromName("C.UTF-8")).Valid());
  EXPECT_TRUE(AsciiCollation::For(SystemLocale::FromName("en_US.UTF-8")).Valid());
  EXPECT_FALSE(AsciiCollation::For(SystemLocale::FromName("cs_CZ.UTF-8")).Valid());
  // Most addresses need no more than their first differing character compared.
  const SystemLocale rootLocale = SystemLocale::FromName("C.UTF-8");
  const AsciiCollation& root = AsciiCollation::For(rootLocale);
  EXPECT_TRUE(root.IsPlain("John.Smith_1@example.com"));
  EXPECT_FALSE(root.IsPlain("co-op@example.com"));
  EXPECT_FALSE(root.IsPlain("o'neil@example.com"));
}

TEST(CollationKeysTest, DomainKeyIsTheRaisedTextAfterTheFirstAt) {
  EXPECT_EQ(KeyText("x@y@z", KeyPart::kDomain), "y@z");
  EXPECT_EQ(KeyText("example.com", KeyPart::kDomain), "example.com");
  EXPECT_EQ(KeyText("name@", KeyPart::kDomain), "");
  EXPECT_EQ(KeyText("x@y", KeyPart::kWhole), "x@y");
}

}  // namespace
}  // namespace tolvarix
