#pragma once
// The orders the tests expect where the collators of the platforms differ: each case holds
// the same texts in the order ICU gives and in the order Windows gives, and a test takes
// the column of the platform it runs on. Which entries are equal is the same on both
// platforms, so equality is asserted without this table.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/platform/collation.h"

namespace tolvarix {

struct ExpectedOrderRow {
  std::string_view name;
  std::vector<std::string> icu;
  std::vector<std::string> windows;
};

inline const std::vector<ExpectedOrderRow>& ExpectedOrders() {
  static const std::vector<ExpectedOrderRow> rows = {
      // Root collation: hyphen and apostrophe weigh less than letters, so "co-op" sorts
      // beside "coop"; ICU puts the one with the hyphen first, Windows after.
      {"root-punctuation",
       {"", "-", "a", "A-b", "ab", "co-op", "coop", "co-op2", "é", "f", "Z"},
       {"", "-", "a", "ab", "A-b", "coop", "co-op", "co-op2", "é", "f", "Z"}},
      {"root-hyphen-beside", {"co-op", "coop", "cooq", "cop"}, {"coop", "co-op", "cooq", "cop"}},
      {"root-apostrophe", {"o'neil", "oneil", "onfil"}, {"oneil", "o'neil", "onfil"}},
      // Chinese (zh_CN): pinyin on both.
      {"zh-pinyin", {"陈", "李", "王", "张", "赵"}, {"陈", "李", "王", "张", "赵"}},
  };
  return rows;
}

// True when the keys and orders come from Windows' collation.
inline bool CollatesOnWindows() { return CollationPlatform().starts_with("windows"); }

// The texts of case `name` in the order of the platform the tests run on.
inline const std::vector<std::string>& ExpectedOrder(std::string_view name) {
  for (const ExpectedOrderRow& row : ExpectedOrders()) {
    if (row.name == name) return CollatesOnWindows() ? row.windows : row.icu;
  }
  ADD_FAILURE() << "no expected order named " << name;
  static const std::vector<std::string> none;
  return none;
}

}  // namespace tolvarix
