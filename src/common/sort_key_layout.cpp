/*
 * Builds sort keys with the collator itself, in the byte layout described in the header.
 */
#include "common/sort_key_layout.h"

#include <algorithm>

#include "common/code_page.h"
#include "common/compare_no_case.h"

namespace tolvarix::sort_key_layout {

std::string KeyOf(const Collation& collator, std::u16string_view text) {
  std::string key;
  collator.AppendSortKey(text, key);
  return key;
}

std::string_view Primaries(std::string_view key) {
  // Without a separator find gives npos, and min then keeps the whole key.
  return key.substr(0, std::min(key.find(static_cast<char>(kLevelSeparator)), key.size()));
}

void WholeKeyOf(std::string_view text, const SystemLocale& locale, std::string& out) {
  std::u32string folded;
  AppendFoldedCodePoints(text, locale.Page(), folded);
  std::u16string withoutSoft, full;
  CollatorInputs(folded, withoutSoft, full);
  out.clear();
  locale.AppendSortKey(withoutSoft, out);
  locale.AppendSortKey(full, out);
  // UTF-8 bytes sort in code point order, so folded texts the collator holds equal still get
  // different keys.
  for (char32_t c : folded) AppendUtf8(c, out);
}

}  // namespace tolvarix::sort_key_layout
