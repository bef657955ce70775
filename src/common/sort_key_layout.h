#pragma once
// The layout of the collator's sort keys that the per-character key tables (AsciiSortKeys,
// TextSortKeys) copy: the primary weights one character after another, a compressible lead
// byte left out while it repeats and ended by a terminator, then the other levels after a
// level separator.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/system_locale.h"

namespace tolvarix::sort_key_layout {

inline constexpr std::uint8_t kLevelSeparator = 0x01;
inline constexpr std::uint8_t kMergeSeparator = 0x02;
inline constexpr std::uint8_t kCompressionLow = 0x03;
inline constexpr std::uint8_t kCompressionHigh = 0xFF;

// The collator's key of `text`, ended by its 0x00.
std::string KeyOf(const Collation& collator, std::u16string_view text);

// The primary weights of a key: the bytes before the first level separator.
std::string_view Primaries(std::string_view key);

// The whole key the sort makes of `text` with the collator: the key of the folded text
// without "-" and "'", the key of the whole folded text, the folded code points.
void WholeKeyOf(std::string_view text, const SystemLocale& locale, std::string& out);

// Appends a character's primary weight bytes `bytes[0, size)` after a character of lead
// byte `previousLead` (0 for none or one not compressible) to out[at, end); returns the
// new end. `previousLead` becomes this character's lead byte when it is compressible.
inline size_t AppendPrimaryWeight(const std::uint8_t* bytes, size_t size,
                                  const std::array<bool, 256>& compressible,
                                  std::uint8_t& previousLead, std::uint8_t* out, size_t at,
                                  size_t end) {
  const std::uint8_t lead = bytes[0];
  size_t from = 0;
  if (lead == previousLead) {
    from = 1;  // the repeated compressible lead byte is left out
  } else {
    if (previousLead != 0 && at < end) {
      if (lead > previousLead) {
        out[at++] = kCompressionHigh;
      } else if (lead > kMergeSeparator) {
        out[at++] = kCompressionLow;
      }
    }
    previousLead = compressible[lead] ? lead : 0;
  }
  for (size_t i = from; i < size && at < end; ++i) out[at++] = bytes[i];
  return at;
}

}  // namespace tolvarix::sort_key_layout
