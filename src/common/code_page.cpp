/*
 * Turns the bytes of a named character set into code points and back, keeping undecodable UTF-8
 * bytes as escapes so that no byte is lost. FromName fixes the kind, the lead-byte ranges and the
 * converter name, and Decode branches on them: UTF-8 goes through the strict decoder here, other
 * pages go to the platform's converter except for their ASCII runs. ToUtf8 and FromUtf8 build on
 * that decoding and swap escapes for U+FFFD, so only Decode's own output can be traced back to the
 * bytes.
 */
#include "common/code_page.h"

#include <algorithm>
#include <memory>

#include "common/byte_scan.h"
#include "common/platform/code_page_conversion.h"
#include "common/text_helpers.h"

namespace tolvarix {
namespace {

// The length of the well-formed UTF-8 sequence that starts `p[0..n)`, or 0 when none does.
size_t Utf8SequenceLength(const unsigned char* p, size_t n) {
  const unsigned char b = p[0];
  // Testing `k < n` first keeps a sequence cut off by the end of the text from being read past it;
  // `p[0]` itself needs n >= 1.
  auto trail = [&](size_t k, unsigned char low, unsigned char high) {
    return k < n && p[k] >= low && p[k] <= high;
  };
  if (b < 0x80) return 1;
  // 0x80 to 0xBF are trail bytes, and 0xC0 and 0xC1 could only start overlong forms of ASCII.
  if (b < 0xC2) return 0;
  if (b < 0xE0) return trail(1, 0x80, 0xBF) ? 2 : 0;
  if (b < 0xF0) {
    // The bound after 0xE0 refuses overlong forms, the one after 0xED refuses surrogates. Without
    // the latter ED B2 80 would decode to U+DC80, the same as the escape of a lone 0x80; now it
    // gives three escapes.
    const unsigned char low = b == 0xE0 ? 0xA0 : 0x80;
    const unsigned char high = b == 0xED ? 0x9F : 0xBF;
    return trail(1, low, high) && trail(2, 0x80, 0xBF) ? 3 : 0;
  }
  if (b < 0xF5) {
    // These bounds keep the result within U+10000 to U+10FFFF.
    const unsigned char low = b == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = b == 0xF4 ? 0x8F : 0xBF;
    return trail(1, low, high) && trail(2, 0x80, 0xBF) && trail(3, 0x80, 0xBF) ? 4 : 0;
  }
  return 0;
}

}  // namespace

void AppendUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    const char bytes[] = {static_cast<char>(0xC0 | (c >> 6)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 2);
  } else if (c < 0x10000) {
    // U+20AC gives E2 82 AC. A surrogate is written here too, but NextUtf8 reads those three bytes
    // back as three escapes.
    const char bytes[] = {static_cast<char>(0xE0 | (c >> 12)),
                          static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                          static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 3);
  } else {
    const char bytes[] = {
        static_cast<char>(0xF0 | (c >> 18)), static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
        static_cast<char>(0x80 | ((c >> 6) & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    out.append(bytes, 4);
  }
}

char32_t NextUtf8(std::string_view bytes, size_t& i) {
  // `i` must be below bytes.size(), since the first byte is read without a check.
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + i;
  const size_t n = Utf8SequenceLength(p, bytes.size() - i);
  if (n == 0) {
    // Each byte of an ill-formed sequence is escaped alone; the ones after the first may
    // still start a character.
    ++i;
    return CodePage::Escape(p[0]);
  }
  i += n;
  switch (n) {
    case 1:
      return p[0];
    case 2:
      return (char32_t{p[0] & 0x1Fu} << 6) | (p[1] & 0x3Fu);
    case 3:
      return (char32_t{p[0] & 0x0Fu} << 12) | (char32_t{p[1] & 0x3Fu} << 6) | (p[2] & 0x3Fu);
    default:
      return (char32_t{p[0] & 0x07u} << 18) | (char32_t{p[1] & 0x3Fu} << 12) |
             (char32_t{p[2] & 0x3Fu} << 6) | (p[3] & 0x3Fu);
  }
}

void DecodeUtf8(std::string_view bytes, std::u32string& out) {
  size_t i = 0;
  while (i < bytes.size()) out += NextUtf8(bytes, i);
}

void DecodeUtf16(std::u16string_view units, std::u32string& out) {
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
      out += static_cast<char32_t>(0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00));
      ++i;
    } else {
      out += c;
    }
  }
}

CodePage CodePage::FromName(std::string_view charset) {
  CodePage cp;
  std::string up = Fold(charset);
  // With separators gone, "EUC-KR" and "EUC_KR" both compare as "EUCKR"; the converter is still
  // given the caller's spelling.
  up.erase(std::remove(up.begin(), up.end(), '_'), up.end());
  up.erase(std::remove(up.begin(), up.end(), '-'), up.end());
  if (up.empty() || up == "UTF8" || up == "CP65001" || up == "ANSIX3.41968" || up == "ASCII" ||
      up == "USASCII") {
    // The C locale's ASCII is read as UTF-8, as Linux users expect.
    cp.name_ = "UTF-8";
    cp.kind_ = Kind::kUtf8;
    return cp;
  }
  cp.name_ = std::string(charset);
  cp.converterName_ = std::string(charset);
  if (up == "GBK" || up == "GB2312" || up == "CP936" || up == "GB18030" || up == "EUCCN" ||
      up == "BIG5" || up == "BIG5HKSCS" || up == "CP950" || up == "EUCKR" || up == "CP949" ||
      up == "UHC" || up == "CP54936") {
    cp.kind_ = Kind::kDoubleByte;
    cp.leadLow1_ = 0x81, cp.leadHigh1_ = 0xFE;
  } else if (up == "SHIFTJIS" || up == "SJIS" || up == "CP932" || up == "WINDOWS31J") {
    cp.kind_ = Kind::kDoubleByte;
    // The gap from 0xA0 to 0xDF holds the single-byte katakana, which must not swallow the byte
    // after them.
    cp.leadLow1_ = 0x81, cp.leadHigh1_ = 0x9F, cp.leadLow2_ = 0xE0, cp.leadHigh2_ = 0xFC;
  } else {
    cp.kind_ = Kind::kSingleByte;
  }
  // GBK contains GB2312, so its converter reads both; Name() keeps the name asked for.
  if (up == "GB2312" || up == "EUCCN" || up == "CP936") cp.converterName_ = "GBK";
  if (!IsKnownEncoding(cp.converterName_)) {
    // Starting afresh also clears the lead-byte ranges set above, so IsLeadByte stays false for
    // the fallback.
    cp = CodePage();
    cp.name_ = "UTF-8";
  }
  return cp;
}

void CodePage::Decode(std::string_view bytes, std::u32string& out) const {
  if (kind_ == Kind::kUtf8) {
    DecodeUtf8(bytes, out);
    return;
  }
  // ASCII runs decode the same in every page this port supports.
  size_t i = 0;
  while (i < bytes.size()) {
    size_t j = i;
    while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80) {
      out += static_cast<char32_t>(static_cast<unsigned char>(bytes[j]));
      ++j;
    }
    size_t k = j;
    while (k < bytes.size() && static_cast<unsigned char>(bytes[k]) >= 0x80) {
      // Keep a double-byte pair together even when its trail byte is ASCII.
      k += (IsLeadByte(static_cast<unsigned char>(bytes[k])) && k + 1 < bytes.size()) ? 2 : 1;
    }
    k = std::min(k, bytes.size());
    // The run is empty only when ASCII reached the end of the text, so each round moves `i`
    // forward.
    if (k > j) DecodeExactly(converterName_, bytes.substr(j, k - j), out);
    i = k;
  }
}

std::u32string CodePage::Decode(std::string_view bytes) const {
  std::u32string out;
  out.reserve(bytes.size());
  Decode(bytes, out);
  return out;
}

std::string CodePage::ToUtf8(std::string_view bytes) const {
  if (kind_ == Kind::kUtf8 && IsAscii(bytes)) {
    return std::string(bytes);
  }
  std::string out;
  out.reserve(bytes.size());
  // Each escaped byte becomes its own U+FFFD, three bytes long, so `out` may outgrow what was
  // reserved.
  for (char32_t c : Decode(bytes)) AppendUtf8(IsEscape(c) ? char32_t{0xFFFD} : c, out);
  return out;
}

std::string CodePage::FromUtf8(std::string_view utf8) const {
  if (kind_ == Kind::kUtf8) return std::string(utf8);
  std::u32string points;
  DecodeUtf8(utf8, points);
  std::u16string units;
  // An escape left as it is would reach the converter as an unpaired surrogate.
  for (char32_t c : points) AppendUtf16(IsEscape(c) ? char32_t{0xFFFD} : c, units);
  std::string out;
  // When the conversion fails the caller gets the UTF-8 input back, not code-page bytes, with no
  // sign of the failure.
  if (!EncodeText(converterName_, units, false, out)) return std::string(utf8);
  return out;
}

}  // namespace tolvarix
