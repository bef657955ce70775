#pragma once
// The collator's weights of the ASCII characters, so that all-ASCII texts (most
// addresses) can be ordered without calling the collator.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/platform/collation.h"

namespace tolvarix {

// Weights of the folded ASCII characters, taken from the collator and checked against
// it. When the collator does anything a per-character table cannot express (a
// contraction of ASCII letters, a tailoring that weighs a character at two levels, ...)
// the table is not valid and every entry goes through the collator. A locale derives its
// table on first use and keeps it (SystemLocale::AsciiWeights).
class AsciiCollation {
 public:
  explicit AsciiCollation(const Collation& collator);

  bool Valid() const { return valid_; }
  // Order of two all-ASCII texts, as CompareNoCase orders them.
  int Compare(std::string_view a, std::string_view b) const;
  // The first bytes of the key of an all-ASCII text, zero-padded.
  void Prefix(std::string_view text, std::uint8_t* out, size_t n) const;

  // A plain text holds no "-", "'" or ignored character, and every character weighs
  // differently: then the first differing (folded) character alone decides the order.
  bool IsPlain(std::string_view text) const;
  // Compare for two plain texts whose first `skip` characters are known to be equal.
  int ComparePlain(std::string_view a, std::string_view b, size_t skip) const;

 private:
  int CompareLevel(std::string_view a, std::string_view b,
                   const std::array<std::uint8_t, 256>& weight) const;
  bool Check(const Collation& collator) const;

  bool valid_ = false;
  bool distinct_ = false;  // no two characters weigh alike
  // 0: ignored at this level. Capital letters weigh as their small letters.
  std::array<std::uint8_t, 256> withoutSoft_{};  // "-" and "'" ignored
  std::array<std::uint8_t, 256> full_{};
};

}  // namespace tolvarix
