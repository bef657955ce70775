/*
 * Trims, folds and compares texts byte by byte without a locale, so bytes from 0x80 up stay as
 * they are.
 */
#include "common/text_helpers.h"

#include <algorithm>

namespace tolvarix {

// The result points into the caller's buffer. For three spaces `first` reaches 3, `last` stops
// there and the view is empty.
std::string_view Trim(std::string_view text) {
  size_t first = 0;
  while (first < text.size() && IsBlankByte(static_cast<unsigned char>(text[first]))) ++first;
  size_t last = text.size();
  while (last > first && IsBlankByte(static_cast<unsigned char>(text[last - 1]))) --last;
  return text.substr(first, last - first);
}

bool IsBlank(std::string_view text) { return Trim(text).empty(); }

void FoldInPlace(std::string& text) {
  for (char& c : text) c = FoldByte(c);
}

std::string Fold(std::string_view text) {
  std::string result(text);
  FoldInPlace(result);
  return result;
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Given both ends, std::equal returns false for unequal lengths.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return FoldByte(x) == FoldByte(y); });
}

}  // namespace tolvarix
