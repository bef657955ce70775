/*
 * Checks that the hex key made for an entry sorts, as plain bytes, just as CompareNoCase sorts the
 * entries. Random entries full of case pairs, blanks and broken bytes are compared pair by pair in
 * four locales. Then KeysOutput is checked at the file level: each line is key, tab and entry, and
 * sorting those lines by key must give the same groups, in the same order, as ScrambleOutput gives
 * for the same input.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "common/compare_no_case.h"
#include "sort_test_support.h"
#include "support/test_context.h"
#include "tidy/ops/keys_output.h"
#include "tidy/ops/operations.h"

namespace tolvarix {
namespace {

using testing::FileText;

std::string KeyOf(std::string_view entry, const SystemLocale& locale) {
  std::string hex;
  AppendEntryKeyHex(entry, locale, hex);
  return hex;
}

// Comparisons promise only a sign, so results are brought to -1, 0 or 1 before they are matched: 5
// gives 1 - 0 = 1, and -3 gives 0 - 1 = -1.
int Sign(int v) { return (v > 0) - (v < 0); }

std::vector<std::string> RandomEntries(std::mt19937& random, const CodePage& page, size_t n) {
  const std::vector<std::string> pieces = {"ann",
                                           "ANN",
                                           "a",
                                           "B",
                                           "@x.org",
                                           "@X.ORG",
                                           "-",
                                           "'",
                                           ".",
                                           "_",
                                           " ",
                                           "\t",
                                           "0",
                                           "9",
                                           "",
                                           page.FromUtf8("é"),
                                           page.FromUtf8("É"),
                                           page.FromUtf8("张"),
                                           page.FromUtf8("\u212A"),
                                           "\xE0",
                                           "\x81",
                                           "\x7F",
                                           "\x01"};
  std::vector<std::string> out;
  for (size_t i = 0; i < n; ++i) {
    std::string e;
    // Takes zero to four pieces from a small set, so blank entries and repeats turn up often. A
    // lone lead byte can also join the next piece into another character.
    for (int k = static_cast<int>(random() % 5); k > 0; --k) e += pieces[random() % pieces.size()];
    out.push_back(e);
  }
  return out;
}

// Keys compare as the entries do, equal exactly when the entries are equal.
TEST(EntryKeyTest, KeysOrderAndMatchAsTheComparisonDoes) {
  for (const char* name : {"C.UTF-8", "en_US.UTF-8", "cs_CZ.UTF-8", "zh_CN.GBK"}) {
    const SystemLocale locale = SystemLocale::FromName(name);
    // A fixed seed gives the same entries on each run, so a failure can be repeated.
    std::mt19937 random(3);
    const std::vector<std::string> entries = RandomEntries(random, locale.Page(), 400);
    std::vector<std::string> keys;
    for (const std::string& e : entries) keys.push_back(KeyOf(e, locale));
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(keys[i].find_first_not_of("0123456789abcdef"), std::string::npos);
      // Taking every seventh entry as the partner, 58 of 400, keeps this to 23,200 pairs for a
      // locale.
      for (size_t j = 0; j < entries.size(); j += 7) {
        ASSERT_EQ(Sign(keys[i].compare(keys[j])),
                  Sign(CompareNoCase(entries[i], entries[j], locale)))
            << name << ": '" << entries[i] << "' and '" << entries[j] << "'";
      }
    }
  }
}

class KeysOutputTest : public testing::OperationFixture {};

TEST_F(KeysOutputTest, WritesEachEntryAfterItsKeyInGatheredOrder) {
  const std::vector<std::string> in = {"b@x", "B@X", "", "a\tkey\tb", "a@x "};
  OperationResult r = KeysOutput(InputsFor(in), texts, host);
  EXPECT_EQ(r.outcome, Outcome::kDone);
  EXPECT_EQ(r.outputCount, 5u);
  std::string expected;
  // An entry may hold tabs itself, but a key is hex digits only, so the first tab in a line is the
  // one that ends the key.
  for (const std::string& e : in) expected += KeyOf(e, TestContext().locale) + "\t" + e + "\r\n";
  EXPECT_EQ(Output(), expected);
  EXPECT_EQ(KeyOf("b@x", TestContext().locale), KeyOf("B@X", TestContext().locale));
  EXPECT_NE(KeyOf("a@x", TestContext().locale), KeyOf("a@x ", TestContext().locale));
  EXPECT_EQ(host.shown, std::vector<std::string>{"整理完成！最后输出总个数[5], 原总个数[5]！"});
}

// Runs of equal entries in `lines`, each as its sorted entries.
std::vector<std::vector<std::string>> Classes(const std::vector<std::string>& entries,
                                              const SystemLocale& locale) {
  std::vector<std::vector<std::string>> classes;
  for (size_t i = 0; i < entries.size(); ++i) {
    // Only neighbours are compared, so the entries must already be in sorted order. The sort
    // inside each class below drops the order among equals, which the two ways of sorting need not
    // share.
    if (i == 0 || CompareNoCase(entries[i - 1], entries[i], locale) != 0) classes.emplace_back();
    classes.back().push_back(entries[i]);
  }
  for (auto& c : classes) std::sort(c.begin(), c.end());
  return classes;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < text.size()) {
    const size_t end = text.find("\r\n", at);
    lines.push_back(text.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

// An engine that sorts keys as bytes gets the classes of the sort, in its order.
TEST_F(KeysOutputTest, SortingKeysInTheCLocaleGivesTheClassesOfScramble) {
#ifdef _WIN32
  GTEST_SKIP() << "sorts with sort(1) through a POSIX shell";
#endif
  std::mt19937 random(9);
  for (int round = 0; round < 3; ++round) {
    // The generator runs on between rounds, so each round has a new list.
    FrameInputs in = InputsFor(RandomEntries(random, TestContext().locale.Page(), 3000));
    KeysOutput(in, texts, host);
    // The keys sorted as bytes, as a byte-wise sort tool (LC_ALL=C sort) or a database's
    // binary collation would.
    std::vector<std::string> sorted = Lines(testing::TempDir::Read(dir.Path("out.txt")));
    std::stable_sort(sorted.begin(), sorted.end(), [](const std::string& a, const std::string& b) {
      return std::string_view(a).substr(0, a.find('\t')) <
             std::string_view(b).substr(0, b.find('\t'));
    });
    std::vector<std::vector<std::string>> keyClasses;
    std::string lastKey;
    for (const std::string& line : sorted) {
      const size_t tab = line.find('\t');
      const std::string key = line.substr(0, tab);
      // lastKey starts empty, so the empty() test is what opens the first class should the first
      // key be empty too.
      if (keyClasses.empty() || key != lastKey) keyClasses.emplace_back();
      keyClasses.back().push_back(line.substr(tab + 1));
      lastKey = key;
    }
    for (auto& c : keyClasses) std::sort(c.begin(), c.end());

    // Writes over the same out.txt, so the keyed lines had to be read before this.
    ScrambleOutput(in, texts, host);
    const std::vector<std::string> scrambled = Lines(Output());
    // Equal only if the classes have the same members and stand in the same order.
    EXPECT_EQ(keyClasses, Classes(scrambled, TestContext().locale));
  }
}

}  // namespace
}  // namespace tolvarix
