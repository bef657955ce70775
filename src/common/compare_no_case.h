#pragma once
// CompareNoCase: the one comparison of every sort, sorted lookup and duplicate test, and
// of the language table's keys.
//
// Both entries are decoded from the code page and case-folded (simple folding, code point
// by code point). They are ordered by the locale's collator first with hyphen and
// apostrophe removed, then with them, so that "co-op" sorts next to "coop"; what the
// collator still finds equal is ordered by the folded code points. So two entries are
// equal exactly when their folded code points are identical: distinct addresses never
// merge.

#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

#include "common/byte_scan.h"
#include "common/system_locale.h"

namespace tolvarix {

// The longest collator input, in UTF-16 units, that an entry may give: the keys of longer
// ones could pass the collator's 32-bit lengths (one character may weigh a hundred bytes).
// A longer entry is never given to the collator: it orders after every other entry, and
// among such entries by its folded code points, so its place does not depend on what
// else a list holds.
inline constexpr size_t kMaxCollatorUnits = size_t{1} << 23;

// True when `text` gives more than kMaxCollatorUnits UTF-16 units in any code page, told
// by its length alone before any copy of it is made: an ASCII byte gives one unit, and no
// character takes more than four bytes.
bool SurelyTooLongToCollate(std::string_view text);

// Thrown where an entry too long for the collator needs the collator's key (the keys
// operation): refused rather than keyed wrongly.
class EntryTooLong : public std::length_error {
 public:
  explicit EntryTooLong(size_t bytes);
  size_t Bytes() const { return bytes_; }

 private:
  size_t bytes_;
};

// Negative, zero or positive, like strcmp.
int CompareNoCase(std::string_view a, std::string_view b, const SystemLocale& locale);

// The folded code points of an entry, the last tie-break of the comparison.
std::u32string FoldedCodePoints(std::string_view entry, const CodePage& page);
// The same, appended to `out` (for loops that reuse one buffer).
void AppendFoldedCodePoints(std::string_view entry, const CodePage& page, std::u32string& out);

// The order of the folded code points of two entries: the same as comparing
// FoldedCodePoints of each, without copies of them where the page is UTF-8.
int CompareFoldedCodePoints(std::string_view a, std::string_view b, const CodePage& page);

// The folded code points of an entry as UTF-16, appended to `out`: the collator's input
// for the whole text, made in one pass where the page is UTF-8. True when it holds "-" or
// "'", so that the input without them differs.
bool AppendFoldedUnits(std::string_view entry, const CodePage& page, std::u16string& out);

// What the collator is given for folded code points: the text without "-" and "'", and
// the whole text. Escaped bytes (lone surrogates) stay single UTF-16 units, so they stay
// distinct.
void CollatorInputs(std::u32string_view folded, std::u16string& withoutSoft, std::u16string& full);

}  // namespace tolvarix
