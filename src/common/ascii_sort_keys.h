#pragma once
// The first bytes of the collator key of an all-ASCII text, made from per-character
// tables instead of the collator, which is slow for the millions of plain addresses of
// a list (about 0.8 us a key).
//
// The collator writes its primary weights one character after another, with a lead byte
// left out while it repeats (for compressible lead bytes, ended by 03 or FF), then the
// other levels, which for ASCII text hold only the common weights and so depend on the
// number of characters alone. The tables are read off the collator and then checked
// against it on every text of up to two characters and many longer ones; where anything
// differs, the tables are not used.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/system_locale.h"

namespace tolvarix {

class AsciiSortKeys {
 public:
  // How many bytes of each key the tables make.
  static constexpr size_t kBytes = 24;

  // Derived from the collator of `locale` and checked against it; a locale keeps its own
  // (SystemLocale::AsciiKeys).
  explicit AsciiSortKeys(const SystemLocale& locale);

  bool Valid() const { return valid_; }
  // The first kBytes of the sort's collator key of an all-ASCII `text` (zero-padded);
  // returns the key's whole length when it is shorter than kBytes, else kBytes.
  size_t Prefix(std::string_view text, std::uint8_t* out) const;
  // True when the prefix `Prefix` made of `text` tells its folded text apart from that of
  // any other text this is true of: every character has a primary weight of its own, none
  // is "-" or "'", and the primary weights end within the prefix. Two such texts with
  // equal prefixes are then equal.
  bool PrefixIsWhole(std::string_view text, const std::uint8_t* prefix) const;

 private:
  struct Weight {
    std::uint8_t bytes[4];
    std::uint8_t size = 0;  // 0: ignored at every level
  };
  // Appends the key of `text` (folded ASCII) to out[at, kBytes); returns the new end.
  size_t AppendKey(std::string_view text, bool withSoft, std::uint8_t* out, size_t at) const;
  bool Derive(const Collation& collator);
  // Reads each character's primary weights; some character that has them, or 0.
  char16_t DerivePrimaries(const Collation& collator);
  // Which lead bytes the collator compresses; false when a pair fits neither form.
  bool DeriveCompression(const Collation& collator);
  bool Check(const SystemLocale& locale) const;

  bool valid_ = false;
  bool distinctPrimaries_ = false;  // no two folded characters share a primary weight
  std::array<Weight, 128> primary_{};
  std::array<bool, 256> compressible_{};
  // What follows the primary weights for n weighed characters: the other levels and the
  // key's 0x00.
  std::vector<std::string> tails_;
};

}  // namespace tolvarix
