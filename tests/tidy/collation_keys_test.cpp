#include "tidy/sort/collation_keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "common/ascii_sort_keys.h"
#include "common/compare_no_case.h"
#include "common/task_group.h"
#include "common/text_helpers.h"
#include "support/expected_orders.h"
#include "tidy/sort/sort_address_list.h"

namespace tolvarix {
namespace {

int Sign(int v) { return (v > 0) - (v < 0); }

// An entry of ASCII pieces, or with `otherShare` percent chance one holding other
// characters too.
std::string RandomEntry(std::mt19937& random, int otherShare) {
  const bool asciiOnly = static_cast<int>(random() % 100) >= otherShare;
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
    const bool useOther = !asciiOnly && (random() % 5 == 0 || k + 1 == parts);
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
// Lists of all kinds: ASCII only, 5% and 50% with other characters, and others only; the
// ASCII entries of a mixed list keyed by the collator itself or by AsciiSortKeys.
void ExpectKeysAgree(const SystemLocale& locale, int otherShare, unsigned seed,
                     KeyPart part = KeyPart::kWhole, bool asciiTables = true, int count = 1500) {
  std::mt19937 random(seed);
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.push_back(RandomEntry(random, otherShare));
  std::vector<AddressList::Entry> entries;
  for (const auto& t : texts) entries.push_back({t.data(), t.size()});
  TaskGroup pool(2);
  KeyOptions options;
  options.otherProbes = otherShare > 0;
  options.asciiTablesFrom = asciiTables ? 0 : SIZE_MAX;
  CollationKeySet keys(entries, part, locale, pool, {}, options);
  if (otherShare > 0) {
    EXPECT_TRUE(keys.CollatorKeyed());
  }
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
    ExpectKeysAgree(locale, 0, 1);
    for (int share : {5, 50, 100}) {
      ExpectKeysAgree(locale, share, 2);
      ExpectKeysAgree(locale, share, 3, KeyPart::kWhole, false);
      ExpectKeysAgree(locale, share, 4, KeyPart::kDomain);
    }
  }
}

// Entries are keyed in blocks, each keeping its stored keys apart: a list of several
// blocks, with stored keys in all of them, finds each record's own.
TEST(CollationKeysTest, KeysAgreeAcrossBlocksOfEntries) {
  for (const char* name : {"C.UTF-8", "zh_CN.UTF-8"}) {
    SystemLocale locale = SystemLocale::FromName(name);
    ExpectKeysAgree(locale, 30, 6, KeyPart::kWhole, true, 7001);
    ExpectKeysAgree(locale, 100, 7, KeyPart::kDomain, true, 7001);
  }
}

TEST(CollationKeysTest, DoubleBytePageKeysAgreeToo) {
  SystemLocale locale = SystemLocale::FromName("zh_CN.GBK");
  ExpectKeysAgree(locale, 20, 3);
  // Raising a to z also changes double-byte characters whose second byte is one of them.
  ExpectKeysAgree(locale, 20, 5, KeyPart::kDomain);
}

TEST(CollationKeysTest, AsciiTableIsUsedWhereItIsExact) {
  // Only ICU says how it weighs ASCII; on Windows the tables are never made and every
  // text goes to the collator.
  const bool tables = !CollatesOnWindows();
  // The root collation weighs ASCII one character at a time; Czech joins "ch" into one
  // letter, which no per-character table can express.
  EXPECT_EQ(SystemLocale::FromName("C.UTF-8").AsciiWeights().Valid(), tables);
  EXPECT_EQ(SystemLocale::FromName("en_US.UTF-8").AsciiWeights().Valid(), tables);
  EXPECT_FALSE(SystemLocale::FromName("cs_CZ.UTF-8").AsciiWeights().Valid());
  // The collator's own key bytes of ASCII texts, made from tables: checked against the
  // collator when derived, and exact in the locales the lists mostly come in.
  for (const char* name : {"C.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "zh_CN.UTF-8", "zh_CN.GBK",
                           "ru_RU.UTF-8", "ja_JP.UTF-8"}) {
    EXPECT_EQ(SystemLocale::FromName(name).AsciiKeys().Valid(), tables) << name;
  }
  if (!tables) return;
  // Most addresses need no more than their first differing character compared.
  const SystemLocale rootLocale = SystemLocale::FromName("C.UTF-8");
  const AsciiCollation& root = rootLocale.AsciiWeights();
  EXPECT_TRUE(root.IsPlain("John.Smith_1@example.com"));
  EXPECT_FALSE(root.IsPlain("co-op@example.com"));
  EXPECT_FALSE(root.IsPlain("o'neil@example.com"));
}

// Non-ASCII texts whose keys tie beyond the prefix the record holds, told apart (or found
// equal) only by what follows: case, special folds, "-" and "'", invalid bytes, at the
// end of a long shared beginning, in the whole text and in the domain.
TEST(CollationKeysTest, TextsTiedPastThePrefixOrderAsCompareNoCase) {
  const std::string start = "ЮРИЙ.Верёвкин-Lin.a.long.shared.beginning@почта.пример.";
  const std::string lower = "юрий.верёвкин-lin.a.long.shared.beginning@ПОЧТА.пример.";
  std::vector<std::string> texts;
  for (const char* end :
       {"com",    "COM", "coM",  "ß",         "ss",   "SS",   "ẞ",        "σ",
        "ς",      "Σ",   "co-m", "co'm",      "c-om", "\xC3", "\xC3\x28", "\xED\xA0\x80",
        "\u212A", "k",   "é",    "e\xCC\x81", ""}) {
    texts.push_back(start + end);
    texts.push_back(lower + end);
  }
  std::vector<AddressList::Entry> entries;
  for (const auto& t : texts) entries.push_back({t.data(), t.size()});
  TaskGroup pool(2);
  // With and without the tables: their prefixes tie as the collator's do.
  KeyOptions tables;
  tables.asciiTablesFrom = 0;
  for (const char* name : {"C.UTF-8", "zh_CN.UTF-8", "zh_CN.GBK"}) {
    const SystemLocale locale = SystemLocale::FromName(name);
    for (auto [part, options] :
         {std::pair{KeyPart::kWhole, KeyOptions{}}, std::pair{KeyPart::kDomain, KeyOptions{}},
          std::pair{KeyPart::kWhole, tables}, std::pair{KeyPart::kDomain, tables}}) {
      CollationKeySet keys(entries, part, locale, pool, {}, options);
      ASSERT_TRUE(keys.CollatorKeyed());
      auto keyText = [part](const std::string& e) {
        return part == KeyPart::kDomain ? Fold(KeyText(e, part)) : e;
      };
      const auto& records = keys.Records();
      for (size_t i = 0; i < texts.size(); ++i) {
        for (size_t j = 0; j < texts.size(); ++j) {
          EXPECT_EQ(Sign(keys.Compare(records[i], records[j])),
                    Sign(CompareNoCase(keyText(texts[i]), keyText(texts[j]), locale)))
              << name << ": \"" << texts[i] << "\" vs \"" << texts[j] << "\"";
        }
      }
    }
  }
}

// Texts in other scripts whose primary weights end within the prefix, and their
// variants: an equal prefix settles a tie only between texts of characters each told by
// its weight, so case variants are equal and "-", "'", an ignored character, a character
// that weighs more than its primary weight or a longer text still tell texts apart.
TEST(CollationKeysTest, TiesOnPrefixesOfOtherScriptsAreCaseVariantsOnly) {
  std::vector<std::string> texts;
  const std::string letters = "наташаюрийзлыдень";
  for (size_t n = 12; n <= letters.size(); n += 2) {
    const std::string base = letters.substr(0, n) + "@почта.рф";
    for (const std::string& t :
         {base, "НАТАША" + base.substr(12), base + "-", "-" + base, base + "'", "\x01" + base,
          base + "ё", base + "е", base + "ж", base + "Ж", base + "张", base + "ｱ"}) {
      texts.push_back(t);
    }
  }
  std::vector<AddressList::Entry> entries;
  for (const auto& t : texts) entries.push_back({t.data(), t.size()});
  TaskGroup pool(2);
  KeyOptions options;
  options.asciiTablesFrom = 0;
  for (const char* name : {"C.UTF-8", "zh_CN.UTF-8", "ru_RU.UTF-8"}) {
    const SystemLocale locale = SystemLocale::FromName(name);
    CollationKeySet keys(entries, KeyPart::kWhole, locale, pool, {}, options);
    const auto& records = keys.Records();
#ifndef _WIN32
    // The tables key these texts and tell some of them by their prefix alone.
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const SortRecord& r) {
      return r.slot == kToldSlot;
    })) << name;
#endif
    for (size_t i = 0; i < texts.size(); ++i) {
      for (size_t j = 0; j < texts.size(); ++j) {
        EXPECT_EQ(Sign(keys.Compare(records[i], records[j])),
                  Sign(CompareNoCase(texts[i], texts[j], locale)))
            << name << ": \"" << texts[i] << "\" vs \"" << texts[j] << "\"";
      }
    }
  }
}

// ASCII entries of a list keyed by the collator, whose primary weights end within the
// prefix or past it: equal prefixes settle a tie only where the texts are the same
// folded, not where "-", "'", an ignored character or the text past the prefix tells them
// apart.
TEST(CollationKeysTest, PlainAsciiTiesAmongCollatorKeysAreCaseVariantsOnly) {
  std::vector<std::string> texts = {"é@x.example"};
  for (const char* t :
       {"mary.lee95@hotmail.co", "Mary.Lee95@HOTMAIL.CO", "marylee95@hotmail.co",
        "mary-lee95@hotmail.co", "mary'lee95@hotmail.co", "mary-lee95@hotmail-co",
        "marylee95@hotmailco-", "mary\x01lee95@hotmail.co", "mary.lee95@hotmail.co\x7F",
        "mary.lee95@hotmail.c-o", "mary.lee95@hotmail.com.au", "Mary.Lee95@hotmail.com.ua"}) {
    texts.emplace_back(t);
  }
  std::vector<AddressList::Entry> entries;
  for (const auto& t : texts) entries.push_back({t.data(), t.size()});
  TaskGroup pool(2);
  KeyOptions options;
  options.asciiTablesFrom = 0;
  for (const char* name : {"C.UTF-8", "en_US.UTF-8", "zh_CN.UTF-8"}) {
    const SystemLocale locale = SystemLocale::FromName(name);
    CollationKeySet keys(entries, KeyPart::kWhole, locale, pool, {}, options);
    const auto& records = keys.Records();
    for (size_t i = 0; i < texts.size(); ++i) {
      for (size_t j = 0; j < texts.size(); ++j) {
        EXPECT_EQ(Sign(keys.Compare(records[i], records[j])),
                  Sign(CompareNoCase(texts[i], texts[j], locale)))
            << name << ": \"" << texts[i] << "\" vs \"" << texts[j] << "\"";
      }
    }
  }
}

TEST(CollationKeysTest, DomainKeyIsTheRaisedTextAfterTheFirstAt) {
  EXPECT_EQ(KeyText("x@y@z", KeyPart::kDomain), "y@z");
  EXPECT_EQ(KeyText("example.com", KeyPart::kDomain), "example.com");
  EXPECT_EQ(KeyText("name@", KeyPart::kDomain), "");
  EXPECT_EQ(KeyText("x@y", KeyPart::kWhole), "x@y");
}

}  // namespace
}  // namespace tolvarix

namespace tolvarix {
namespace {

// Long keys (an entry of many characters that each weigh much) are compared whole past
// the prefix: entries that differ only at their end stay distinct.
TEST(CollationKeysTest, LongKeysKeepTheirEnds) {
  const SystemLocale locale = SystemLocale::FromName("C.UTF-8");
  std::string ligatures;
  for (int i = 0; i < 2000; ++i) ligatures += "\xEF\xB7\xBA";  // U+FDFA, 18 characters' weight
  std::vector<std::string> texts;
  for (char a : std::string("zyxwvu")) {
    for (char b : std::string("abcdefgh")) texts.push_back(ligatures + a + b);
  }
  texts.push_back(ligatures + "ZA");  // equal to "za" but for case
  std::vector<AddressList::Entry> entries;
  for (const auto& t : texts) entries.push_back({t.data(), t.size()});
  TaskGroup pool(2);
  const EntryOrder kept = SortedOrder(entries, KeyPart::kWhole, locale, pool, true);
  ASSERT_EQ(kept.size(), texts.size() - 1);
  for (size_t k = 1; k < kept.size(); ++k) {
    EXPECT_LT(CompareNoCase(texts[kept[k - 1]], texts[kept[k]], locale), 0);
  }
}

// An entry longer than the collator takes is ordered after every other entry, and among
// such entries by its folded code points: one order whatever else the list holds and
// however it is keyed. Only its collator key, which no byte order could put last, is
// refused, and never computed on a cut length.
TEST(CollationKeysTest, EntriesTooLongForTheCollatorSortLast) {
  const SystemLocale locale = SystemLocale::FromName("en_US.UTF-8");
  const std::string longA(kMaxCollatorUnits + 1, 'a');
  std::string longAUpper = longA, longB = longA;
  longAUpper[5] = 'A';
  longB.back() = 'b';
  const std::string longE = "\xC3\xA9" + std::string(kMaxCollatorUnits, 'a');
  std::string key;
  EXPECT_THROW(AppendCollatorKey(longE, KeyPart::kWhole, locale, key), EntryTooLong);
  EXPECT_THROW(AppendCollatorKey(longA, KeyPart::kWhole, locale, key), EntryTooLong);
  EXPECT_GT(CompareNoCase(longA, "zz", locale), 0);
  EXPECT_LT(CompareNoCase("zz", longE, locale), 0);
  EXPECT_EQ(CompareNoCase(longA, longAUpper, locale), 0);
  EXPECT_LT(CompareNoCase(longA, longB, locale), 0);
  EXPECT_LT(CompareNoCase(longB, longE, locale), 0);  // U+0061 before U+00E9

  const struct {
    std::string name;
    std::vector<std::string> others;  // beside the long ones
    size_t asciiTablesFrom;
  } lists[] = {
      {"ASCII only, its own table", {"zz", "b"}, 20000},
      {"ASCII only, the collator for a probe", {"zz", "b"}, 0},
      {"one \xC3\xA9", {"zz", "\xC3\xA9", "b"}, 20000},
      {"one \xC3\xA9, ASCII tables", {"zz", "\xC3\xA9", "b"}, 0},
  };
  for (const auto& list : lists) {
    SCOPED_TRACE(list.name);
    std::vector<const std::string*> texts = {&longB, &list.others[0], &longA, &longAUpper};
    for (size_t k = 1; k < list.others.size(); ++k) texts.push_back(&list.others[k]);
    const bool other = list.others.size() > 2;
    if (other) texts.push_back(&longE);
    std::vector<AddressList::Entry> entries;
    for (const std::string* t : texts) entries.push_back({t->data(), t->size()});
    TaskGroup pool(2);
    KeyOptions options;
    options.asciiTablesFrom = list.asciiTablesFrom;
    options.otherProbes = list.asciiTablesFrom == 0;
    CollationKeySet keys(entries, KeyPart::kWhole, locale, pool, {}, options);
    SortRecords(keys, pool);
    std::vector<const std::string*> order;
    const SortRecord* last = nullptr;
    for (const SortRecord& r : keys.Records()) {
      if (last && keys.Compare(*last, r) == 0) continue;
      order.push_back(texts[r.index]);
      last = &r;
    }
    std::vector<const std::string*> expected = {&list.others.back(), &list.others[0]};
    if (other) expected.insert(expected.begin() + 1, &list.others[1]);
    expected.insert(expected.end(), {&longA, &longB});
    if (other) expected.push_back(&longE);
    ASSERT_EQ(order.size(), expected.size());
    for (size_t k = 0; k < order.size(); ++k) {
      EXPECT_EQ(CompareNoCase(*order[k], *expected[k], locale), 0) << k;
    }
    // A long probe finds its equal, and only it.
    CollationKeySet::Probe probe;
    keys.FillProbe(longAUpper, probe);
    size_t found = 0;
    for (const SortRecord& r : keys.Records()) found += keys.Compare(probe, r) == 0;
    EXPECT_EQ(found, 2u);
    keys.FillProbe("zz", probe);
    EXPECT_LT(keys.Compare(probe, keys.Records().back()), 0);
  }
}

}  // namespace
}  // namespace tolvarix
