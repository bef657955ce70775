/*
 * Keeps the keys sorted in one vector and the texts in another, each key holding the index of its
 * text. Keyed operations go through Find, a binary search that is right only while keys_ is in the
 * order locale_ gives. Texts are appended or overwritten in place, so stored indexes stay valid
 * when an insertion shifts the keys.
 */
#include "LangUnit/te_language.h"

#include <algorithm>

#include "common/compare_no_case.h"

namespace tolvarix {

namespace {

const SystemLocale& RootLocale() {
  static const SystemLocale root = SystemLocale::FromName("C");
  return root;
}

}  // namespace

TeLanguage::TeLanguage() : locale_(RootLocale()) {}

size_t TeLanguage::Find(std::string_view key, bool& found) const {
  // Keys are unique, so the first key not before `key` is the one, if any.
  const auto at = std::lower_bound(keys_.begin(), keys_.end(), key,
                                   [this](const KeyEntry& entry, std::string_view wanted) {
                                     return CompareNoCase(entry.key, wanted, locale_) < 0;
                                   });
  // lower_bound gives only a place: with keys "a" and "c", "b" yields 1 with found false, and "d"
  // yields 2, the end, which must not be read.
  found = at != keys_.end() && CompareNoCase(at->key, key, locale_) == 0;
  return static_cast<size_t>(at - keys_.begin());
}

void TeLanguage::AddText(std::string_view key, std::string_view text) {
  // Appended before the lookup, so a new key's index is size() - 1. For a repeated key the added
  // text stays in texts_ with no key leading to it.
  texts_.emplace_back(text);
  bool found = false;
  size_t at = Find(key, found);
  if (!found) {
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(at),
                 KeyEntry{std::string(key), texts_.size() - 1});
  }
}

std::string TeLanguage::GetText(std::string_view key) const {
  try {
    bool found = false;
    size_t at = Find(key, found);
    // An absent key and a failed lookup both come back as empty text; HasKey tells an absent key
    // from an empty text.
    return found ? texts_[keys_[at].textIndex] : std::string();
  } catch (...) {
    return std::string();
  }
}

bool TeLanguage::HasKey(std::string_view key) const {
  bool found = false;
  Find(key, found);
  return found;
}

bool TeLanguage::ReplaceText(std::string_view key, std::string_view text) {
  bool found = false;
  size_t at = Find(key, found);
  if (!found) return false;
  texts_[keys_[at].textIndex] = std::string(text);
  return true;
}

void TeLanguage::MarkLeftOut(std::string_view key) {
  bool found = false;
  size_t at = Find(key, found);
  if (found) keys_[at].leftOut = true;
}

bool TeLanguage::LeftOut(std::string_view key) const {
  bool found = false;
  size_t at = Find(key, found);
  return found && keys_[at].leftOut;
}

std::vector<std::string> TeLanguage::Keys() const {
  std::vector<std::string> keys;
  keys.reserve(keys_.size());
  for (const auto& k : keys_) keys.push_back(k.key);
  return keys;
}

}  // namespace tolvarix
