#pragma once
// TeLanguage: a window's keyed table of display texts. Keys compare with CompareNoCase
// (so letter case does not matter); the first registration of a key stays in force.

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/system_locale.h"
#include "common/text_source.h"

namespace tolvarix {

class TeLanguage : public ITextSource {
 public:
  // Keys are ordered by the locale's collator. Whether two keys are the same does not
  // depend on the locale, so the table without one orders by the root collation.
  TeLanguage();
  explicit TeLanguage(SystemLocale locale) : locale_(std::move(locale)) {}

  // Registers `text` under `key`; a key already present keeps its first text.
  void AddText(std::string_view key, std::string_view text);
  // The text of `key`, or the empty text when the table lacks it.
  std::string GetText(std::string_view key) const override;
  // True when the table holds `key`.
  bool HasKey(std::string_view key) const;
  // Replaces the text `key` reaches, in place; false when the key is absent.
  bool ReplaceText(std::string_view key, std::string_view text);
  // A translation file was applied but gave no text for `key`: the text stays as
  // registered and the control behind it is left as designed.
  void MarkLeftOut(std::string_view key);
  bool LeftOut(std::string_view key) const;

  // The keys in their sorted order, for the translation file reader.
  std::vector<std::string> Keys() const;
  size_t KeyCount() const { return keys_.size(); }
  // The locale the keys are ordered by, in whose code page the texts are written.
  const SystemLocale& Locale() const { return locale_; }

 private:
  struct KeyEntry {
    std::string key;
    size_t textIndex;
    bool leftOut = false;
  };
  // Position of `key` in keys_, or where it would be inserted; `found` tells which.
  size_t Find(std::string_view key, bool& found) const;

  SystemLocale locale_;
  std::vector<KeyEntry> keys_;      // kept sorted by CompareNoCase
  std::vector<std::string> texts_;  // in order of registration, never removed
};

}  // namespace tolvarix
