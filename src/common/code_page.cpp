#include "common/code_page.h"

#include <algorithm>
#include <memory>

#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "common/byte_scan.h"
#include "common/icu_converter.h"
#include "common/text_helpers.h"

namespace tolvarix {
void AppendUtf8(char32_t c, std::string& out) {
  std::uint8_t bytes[U8_MAX_LENGTH];
  size_t n = 0;
  U8_APPEND_UNSAFE(bytes, n, c);
  out.append(reinterpret_cast<const char*>(bytes), n);
}

void DecodeUtf8(std::string_view bytes, std::u32string& out) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(bytes.data());
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    const size_t start = i;
    UChar32 c = 0;
    U8_NEXT(p, i, n, c);
    if (c >= 0) {
      out += static_cast<char32_t>(c);
    } else {
      // U8_NEXT skips the whole ill-formed prefix; each of its bytes is escaped alone,
      // and the bytes after the first may still start a character.
      out += CodePage::Escape(p[start]);
      i = start + 1;
    }
  }
}

CodePage CodePage::FromName(std::string_view charset) {
  CodePage cp;
  std::string up = Fold(charset);
  up.erase(std::remove(up.begin(), up.end(), '_'), up.end());
  up.erase(std::remove(up.begin(), up.end(), '-'), up.end());
  if (up.empty() || up == "UTF8" || up == "ANSIX3.41968" || up == "ASCII" || up == "USASCII") {
    // The C locale's ASCII is read as UTF-8, as Linux users expect.
    cp.name_ = "UTF-8";
    cp.kind_ = Kind::kUtf8;
    return cp;
  }
  cp.name_ = std::string(charset);
  cp.icuName_ = std::string(charset);
  if (up == "GBK" || up == "GB2312" || up == "CP936" || up == "GB18030" || up == "EUCCN" ||
      up == "BIG5" || up == "BIG5HKSCS" || up == "CP950" || up == "EUCKR" || up == "CP949" ||
      up == "UHC") {
    cp.kind_ = Kind::kDoubleByte;
    cp.leadLow1_ = 0x81, cp.leadHigh1_ = 0xFE;
  } else if (up == "SHIFTJIS" || up == "SJIS" || up == "CP932" || up == "WINDOWS31J") {
    cp.kind_ = Kind::kDoubleByte;
    cp.leadLow1_ = 0x81, cp.leadHigh1_ = 0x9F, cp.leadLow2_ = 0xE0, cp.leadHigh2_ = 0xFC;
  } else {
    cp.kind_ = Kind::kSingleByte;
  }
  if (up == "GB2312" || up == "EUCCN" || up == "CP936") cp.icuName_ = "GBK";
  if (!OpenConverter(cp.icuName_)) {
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
    if (k > j) DecodeWithIcu(bytes.substr(j, k - j), out);
    i = k;
  }
}

void CodePage::DecodeWithIcu(std::string_view bytes, std::u32string& out) const {
  ConverterPtr cnv = OpenConverter(icuName_);
  ConverterPtr back = OpenConverter(icuName_);
  if (!cnv || !back) {
    for (char c : bytes) out += Escape(static_cast<unsigned char>(c));
    return;
  }
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setToUCallBack(cnv.get(), UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
  const char* src = bytes.data();
  const char* const end = bytes.data() + bytes.size();
  while (src < end) {
    const char* start = src;
    status = U_ZERO_ERROR;
    UChar32 c = ucnv_getNextUChar(cnv.get(), &src, end, &status);
    bool ok = U_SUCCESS(status) && src > start;
    if (ok) {
      // Only characters that encode back to the very same bytes are taken, so that
      // fallback mappings cannot make two byte strings decode alike.
      UChar units[2];
      int32_t nunits = 0;
      U16_APPEND_UNSAFE(units, nunits, c);
      char buf[16];
      UErrorCode st2 = U_ZERO_ERROR;
      ucnv_reset(back.get());
      int32_t len = ucnv_fromUChars(back.get(), buf, sizeof buf, units, nunits, &st2);
      ok = U_SUCCESS(st2) && len == src - start && std::equal(buf, buf + len, start);
    }
    if (ok) {
      out += static_cast<char32_t>(c);
    } else {
      ucnv_reset(cnv.get());
      src = start + 1;
      out += Escape(static_cast<unsigned char>(*start));
    }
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
  for (char32_t c : Decode(bytes)) AppendUtf8(IsEscape(c) ? char32_t{0xFFFD} : c, out);
  return out;
}

std::string CodePage::FromUtf8(std::string_view utf8) const {
  if (kind_ == Kind::kUtf8) return std::string(utf8);
  ConverterPtr cnv = OpenConverter(icuName_);
  if (!cnv) return std::string(utf8);
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(
      icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())));
  UErrorCode status = U_ZERO_ERROR;
  ucnv_setFromUCallBack(cnv.get(), UCNV_FROM_U_CALLBACK_SUBSTITUTE, nullptr, nullptr, nullptr,
                        &status);
  std::string out(static_cast<size_t>(u.length()) * 4 + 4, '\0');
  status = U_ZERO_ERROR;
  int32_t len = ucnv_fromUChars(cnv.get(), out.data(), static_cast<int32_t>(out.size()),
                                u.getBuffer(), u.length(), &status);
  if (U_FAILURE(status)) return std::string(utf8);
  out.resize(static_cast<size_t>(len));
  return out;
}

}  // namespace tolvarix
