#pragma once
// The system ANSI code page of this port: the character set of the user's locale.
// Entries stay bytes; this only answers the double-byte question and decodes for
// comparison and display.

#include <cstdint>
#include <string>
#include <string_view>

namespace tolvarix {

class CodePage {
 public:
  // A code page by its character-set name ("UTF-8", "GBK", "BIG5", "SHIFT_JIS", "EUC-KR",
  // "ISO-8859-1", ...). Names the platform does not know fall back to UTF-8.
  static CodePage FromName(std::string_view charset);
  static CodePage Utf8() { return FromName("UTF-8"); }

  const std::string& Name() const { return name_; }
  bool IsUtf8() const { return kind_ == Kind::kUtf8; }
  bool IsDoubleByte() const { return kind_ == Kind::kDoubleByte; }

  // True when `b` starts a two-byte character; never for UTF-8 or single-byte pages.
  bool IsLeadByte(unsigned char b) const {
    return b >= leadLow1_ && (b <= leadHigh1_ || (b >= leadLow2_ && b <= leadHigh2_));
  }

  // Appends the code points of `bytes` to `out`. Bytes that do not form a valid
  // character each map to U+DC00 plus the byte value, a lone surrogate that no valid
  // text decodes to, so two different byte strings never decode alike.
  void Decode(std::string_view bytes, std::u32string& out) const;
  std::u32string Decode(std::string_view bytes) const;

  // For display: the bytes as UTF-8, invalid bytes shown as U+FFFD.
  std::string ToUtf8(std::string_view bytes) const;
  // For texts written in the sources (UTF-8) that must become code-page bytes.
  // Characters the page lacks become "?".
  std::string FromUtf8(std::string_view utf8) const;

  // The escape code point of an undecodable byte, and back.
  static constexpr char32_t kEscapeBase = 0xDC00;
  static constexpr char32_t Escape(unsigned char b) { return kEscapeBase + b; }
  static constexpr bool IsEscape(char32_t c) { return c >= 0xDC00 && c <= 0xDCFF; }

 private:
  enum class Kind { kUtf8, kDoubleByte, kSingleByte };

  std::string name_;
  std::string converterName_;  // the name the platform's converter knows
  Kind kind_ = Kind::kUtf8;
  // Lead-byte ranges; empty ranges (low > high) for pages without double-byte characters.
  unsigned leadLow1_ = 0x100, leadHigh1_ = 0, leadLow2_ = 0x100, leadHigh2_ = 0;
};

// Appends `c` as UTF-8, surrogates included, so that byte order is code point order.
void AppendUtf8(char32_t c, std::string& out);

// Decodes strict UTF-8 into `out`, invalid bytes escaped as above.
void DecodeUtf8(std::string_view bytes, std::u32string& out);
// The character of strict UTF-8 at `i`, `i` moved past it; an invalid byte gives its escape
// and moves `i` by one.
char32_t NextUtf8(std::string_view bytes, size_t& i);

// Appends `c` as UTF-16; lone surrogates stay single units.
inline void AppendUtf16(char32_t c, std::u16string& out) {
  if (c > 0x10FFFF) return;  // no character; decoding never gives one
  if (c < 0x10000) {
    out += static_cast<char16_t>(c);
  } else {
    out += static_cast<char16_t>(0xD7C0 + (c >> 10));
    out += static_cast<char16_t>(0xDC00 | (c & 0x3FF));
  }
}
// The code points of UTF-16, lone surrogates as they are.
void DecodeUtf16(std::u16string_view units, std::u32string& out);

}  // namespace tolvarix
