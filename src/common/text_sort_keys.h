#pragma once
// The first bytes of the collator key of a UTF-8 text, made from per-character tables
// instead of the collator where the text's characters allow it, as AsciiSortKeys does
// for ASCII: the collator costs most of the keying of a list in other scripts.
//
// A character is in the tables when the collator weighs texts of such characters one
// character at a time (Collation::WeighsAlone), its folded form is below 0x10000, and its
// key holds primary weights that repeat as its lead byte's others do; a text with any
// other character goes to the collator whole. The primary weights come first in a key; when a
// text's primary weights fill the bytes asked for, nothing else of the key matters, whatever else
// the characters weigh. When they end sooner, the rest is made only for texts of characters that
// weigh nothing beyond their primary weights but what an ASCII letter weighs (so the other levels
// depend on their number alone), and otherwise the collator keys the text. The tables are checked
// against the collator on many texts before they are used.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/system_locale.h"

namespace tolvarix {

class TextSortKeys {
 public:
  // How many bytes of each key the tables make.
  static constexpr size_t kBytes = 24;

  // Derived from the collator of `locale` and checked against it; a locale keeps its own
  // (SystemLocale::TextKeys). Only for UTF-8 locales.
  explicit TextSortKeys(const SystemLocale& locale);

  bool Valid() const { return valid_; }
  // The first kBytes of the sort's collator key of the UTF-8 `text` into `out`
  // (zero-padded) when the tables know them: every character is in the tables, and the
  // key's primary weights fill the prefix or every weighed character is plain. Returns the
  // key's length when it is shorter than kBytes, else kBytes; 0 when the collator must
  // key the text. `told`, when given, is set when the prefix tells the text's folded form
  // apart from that of every other text it is set for: every character is plain and has
  // a primary weight no other plain character has, none is "-", "'" or ignored, and the
  // primary weights end within the prefix. Two such texts with equal prefixes are then
  // equal.
  size_t Prefix(std::string_view text, std::uint8_t* out, bool* told = nullptr) const;

 private:
  enum class Kind : std::uint8_t { kUnknown, kIgnored, kWeighed, kPlain };
  struct Weight {
    std::uint8_t bytes[4];
    std::uint8_t size = 0;
    Kind kind = Kind::kUnknown;
    char16_t folded = 0;    // the character folded
    bool distinct = false;  // plain, and no other plain character has its weight
  };
  static constexpr size_t kUnknown = SIZE_MAX;
  bool Derive(const Collation& collator);
  bool DeriveTails(const Collation& collator);
  // The weights of folded character `c` alone, and what its repeat says of its lead byte
  // (`vote`: 1 compressible, -1 not, 0 neither: not in the tables).
  Weight WeighOne(const Collation& collator, char16_t c, std::string_view empty, int& vote) const;
  static void MarkDistinct(std::vector<Weight>& folded);
  // True when every character of text[i...] is in the tables.
  bool KnownFrom(std::string_view text, size_t i) const;
  // Appends the key of `text` (without "-" and "'" unless `withSoft`) to out[at, kBytes);
  // returns the new end, or kUnknown when the tables cannot make it.
  // `told` as for Prefix, set only when the primary weights end before kBytes.
  size_t AppendKey(std::string_view text, bool withSoft, std::uint8_t* out, size_t at,
                   bool* told) const;
  // Texts to check the tables on: pairs of characters of every lead byte and random ones.
  std::vector<std::string> Samples() const;
  bool Check(const SystemLocale& locale) const;

  bool valid_ = false;
  std::vector<Weight> weights_;  // by code point before folding, below 0x10000
  std::array<bool, 256> compressible_{};
  // What follows the primary weights of n plain characters: the other levels and 0x00.
  std::vector<std::string> tails_;
};

}  // namespace tolvarix
