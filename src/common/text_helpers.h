#pragma once
// Byte-level text helpers shared by every module. Texts are bytes in the system code page.

#include <string>
#include <string_view>

namespace tolvarix {

// True for the bytes that trimming removes: 0x00 to 0x20.
constexpr bool IsBlankByte(unsigned char b) { return b <= 0x20; }

// Removes every byte from 0x00 to 0x20 at both ends.
std::string_view Trim(std::string_view text);

// True when nothing is left after trimming.
bool IsBlank(std::string_view text);

// ASCII letter case, one byte at a time: only a to z and A to Z change. Every ASCII case
// change of the system goes through these, so none of them can disagree with another.
constexpr char FoldByte(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 0x20) : c; }
constexpr char LowerByte(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c;
}

// Raises a to z to A to Z byte by byte; every other byte stays.
std::string Fold(std::string_view text);
void FoldInPlace(std::string& text);

// True when the texts differ at most in the case of ASCII letters.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace tolvarix
