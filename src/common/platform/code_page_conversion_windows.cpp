// Character sets on Windows: its code pages, by number ("936", "cp936") or by one of the
// usual names, converted with MultiByteToWideChar and WideCharToMultiByte. UTF-16 sources
// are converted here, as the code page functions take no UTF-16 bytes; stateful and
// four-byte sets other than UTF-8 and GB 18030 are not offered, as their characters cannot
// be cut between pieces of a stream.

#include "common/platform/code_page_conversion.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "common/platform/windows_api.h"

namespace tolvarix {
namespace {

constexpr UINT kUtf16Le = 1200;
constexpr UINT kUtf16Be = 1201;
constexpr UINT kUtf16Marked = 1;  // UTF-16 told by its byte order mark, else big-endian
constexpr UINT kGb18030 = 54936;

struct NamedPage {
  const char* name;  // folded: upper case, without "-", "_" and blanks
  UINT page;
};

constexpr std::array<NamedPage, 37> kNames = {{
    {"UTF8", CP_UTF8},
    {"UTF16", kUtf16Marked},
    {"UTF16LE", kUtf16Le},
    {"UTF16BE", kUtf16Be},
    {"UCS2", kUtf16Le},
    {"GBK", 936},
    {"GB2312", 936},
    {"EUCCN", 936},
    {"GB18030", kGb18030},
    {"BIG5", 950},
    {"BIG5HKSCS", 950},
    {"SHIFTJIS", 932},
    {"SJIS", 932},
    {"WINDOWS31J", 932},
    {"MSKANJI", 932},
    {"EUCKR", 949},
    {"UHC", 949},
    {"KSC5601", 949},
    {"EUCJP", 20932},
    {"KOI8R", 20866},
    {"KOI8U", 21866},
    {"ASCII", 20127},
    {"USASCII", 20127},
    {"LATIN1", 28591},
    {"LATIN2", 28592},
    {"LATIN9", 28605},
    {"TIS620", 874},
    {"IBM437", 437},
    {"IBM850", 850},
    {"IBM866", 866},
    {"MACINTOSH", 10000},
    {"MACROMAN", 10000},
    {"ANSIX3.41968", 20127},
    {"WINDOWS874", 874},
    {"ISO88591", 28591},
    {"ISO885915", 28605},
    {"ISO88592", 28592},
}};

std::string Folded(const std::string& name) {
  std::string out;
  for (char c : name) {
    if (c == '-' || c == '_' || c == ' ') continue;
    out += c >= 'a' && c <= 'z' ? static_cast<char>(c - 0x20) : c;
  }
  return out;
}

// "936", "CP936", "WINDOWS1252", "IBM866", "ISO88595": the number in the name, or 0.
UINT NumberIn(const std::string& folded) {
  std::string digits = folded;
  for (const char* prefix : {"CP", "WINDOWS", "IBM", "MS"}) {
    const std::string p(prefix);
    if (digits.starts_with(p)) {
      digits = digits.substr(p.size());
      break;
    }
  }
  if (digits.starts_with("ISO8859")) {
    const std::string part = digits.substr(7);
    if (part.empty() || part.size() > 2 ||
        part.find_first_not_of("0123456789") != std::string::npos)
      return 0;
    return 28590 + static_cast<UINT>(std::atoi(part.c_str()));
  }
  if (digits.empty() || digits.size() > 5 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return 0;
  return static_cast<UINT>(std::atoi(digits.c_str()));
}

bool IsUtf16(UINT page) { return page == kUtf16Le || page == kUtf16Be || page == kUtf16Marked; }

// The largest bytes one character takes, or 0 for a page this port does not convert.
UINT MaxCharSize(UINT page) {
  if (page == CP_UTF8) return 4;
  if (page == kGb18030) return IsValidCodePage(page) != FALSE ? 4 : 0;
  CPINFO info{};
  if (IsValidCodePage(page) == FALSE || GetCPInfo(page, &info) == FALSE) return 0;
  return info.MaxCharSize <= 2 ? info.MaxCharSize : 0;
}

// The code page of `name`, or 0 when there is none.
UINT PageOf(const std::string& name) {
  const std::string folded = Folded(name);
  if (folded.empty()) return 0;
  UINT page = 0;
  for (const NamedPage& named : kNames) {
    if (folded == named.name) page = named.page;
  }
  if (page == 0) page = NumberIn(folded);
  if (page == 0) return 0;
  if (IsUtf16(page)) return page;
  return MaxCharSize(page) != 0 ? page : 0;
}

// The bytes of the character that starts `bytes[0]`, or 0 when the piece ends inside it.
size_t CharLength(UINT page, std::string_view bytes) {
  const auto b = static_cast<unsigned char>(bytes[0]);
  size_t n = 1;
  if (b >= 0x80) {
    if (page == CP_UTF8) {
      n = b >= 0xF0 ? 4 : (b >= 0xE0 ? 3 : (b >= 0xC0 ? 2 : 1));
    } else if (page == kGb18030) {
      n = bytes.size() > 1 && bytes[1] >= '0' && bytes[1] <= '9' ? 4 : 2;
    } else if (IsDBCSLeadByteEx(page, b) != FALSE) {
      n = 2;
    }
  }
  return n <= bytes.size() ? n : 0;
}

constexpr char32_t Escape(unsigned char b) { return 0xDC00 + b; }

// Flags that keep WideCharToMultiByte from best-fit characters, where the page takes them.
DWORD NoBestFit(UINT page) {
  return page == CP_UTF8 || page == kGb18030 ? 0 : WC_NO_BEST_FIT_CHARS;
}

bool ToWide(UINT page, std::string_view bytes, DWORD flags, std::wstring& out) {
  out.clear();
  if (bytes.empty()) return true;
  const int length = static_cast<int>(bytes.size());
  const int units = MultiByteToWideChar(page, flags, bytes.data(), length, nullptr, 0);
  if (units <= 0) return false;
  out.resize(static_cast<size_t>(units));
  return MultiByteToWideChar(page, flags, bytes.data(), length, out.data(), units) == units;
}

// `wide` in `page`; with `exact`, false when any character has no spelling of its own.
bool FromWide(UINT page, std::wstring_view wide, bool exact, std::string& out) {
  out.clear();
  if (wide.empty()) return true;
  const int length = static_cast<int>(wide.size());
  // No best fit either way: a character the page lacks is refused or becomes the default.
  DWORD flags = NoBestFit(page);
  if (exact && page == CP_UTF8) flags = WC_ERR_INVALID_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* used = exact && page != CP_UTF8 && page != kGb18030 ? &usedDefault : nullptr;
  const int bytes =
      WideCharToMultiByte(page, flags, wide.data(), length, nullptr, 0, nullptr, used);
  if (bytes <= 0) return false;
  out.resize(static_cast<size_t>(bytes));
  usedDefault = FALSE;
  if (WideCharToMultiByte(page, flags, wide.data(), length, out.data(), bytes, nullptr, used) !=
      bytes) {
    return false;
  }
  return !usedDefault;
}

}  // namespace

bool IsKnownEncoding(const std::string& name) { return PageOf(name) != 0; }

void DecodeExactly(const std::string& name, std::string_view bytes, std::u32string& out) {
  const UINT page = PageOf(name);
  std::wstring wide;
  std::string back;
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t n = page == 0 || IsUtf16(page) ? 0 : CharLength(page, bytes.substr(i));
    const std::string_view one = bytes.substr(i, n);
    // A character counts when it decodes strictly and encodes back to the same bytes.
    if (n > 0 && ToWide(page, one, MB_ERR_INVALID_CHARS, wide) &&
        FromWide(page, wide, true, back) && back == one) {
      platform::windows::AppendCodePoints(std::wstring_view(wide), out);
      i += n;
    } else {
      out += Escape(static_cast<unsigned char>(bytes[i]));
      ++i;
    }
  }
}

bool EncodeText(const std::string& name, std::u16string_view text, bool exact, std::string& out) {
  const UINT page = PageOf(name);
  if (page == 0 || IsUtf16(page)) return false;
  const std::wstring_view wide(reinterpret_cast<const wchar_t*>(text.data()), text.size());
  return FromWide(page, wide, exact, out) || !exact;
}

// What is left of the stream between pieces: the bytes of a character cut by a piece's end.
struct EncodingConversion::State {
  UINT from = 0;
  UINT to = 0;
  std::string carry;
  bool first = true;
  bool bigEndian = false;
  std::wstring wide;
};

EncodingConversion::EncodingConversion(Key) : state_(std::make_unique<State>()) {}
EncodingConversion::~EncodingConversion() = default;

std::unique_ptr<EncodingConversion> EncodingConversion::Open(const std::string& from,
                                                             const std::string& to) {
  const UINT source = PageOf(from);
  const UINT target = PageOf(to);
  if (source == 0 || target == 0 || IsUtf16(target)) return nullptr;
  auto conversion = std::make_unique<EncodingConversion>(Key{});
  conversion->state_->from = source;
  conversion->state_->to = target;
  conversion->state_->bigEndian = source == kUtf16Be || source == kUtf16Marked;
  return conversion;
}

namespace {

// The UTF-16 units of `bytes` (an even count), in the given byte order.
void Utf16Units(std::string_view bytes, bool bigEndian, std::wstring& out) {
  out.clear();
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto a = static_cast<unsigned char>(bytes[i]);
    const auto b = static_cast<unsigned char>(bytes[i + 1]);
    out += static_cast<wchar_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
  }
}

// How many of `bytes` end on a whole character of `page`.
size_t WholeCharacters(UINT page, std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const size_t n = CharLength(page, bytes.substr(i));
    if (n == 0) break;
    i += n;
  }
  return i;
}

}  // namespace

void EncodingConversion::Feed(std::string_view bytes, bool last, std::string& out) {
  State& s = *state_;
  s.carry.append(bytes);
  std::string_view text = s.carry;
  if (IsUtf16(s.from) && s.first && text.size() >= 2) {
    const auto a = static_cast<unsigned char>(text[0]);
    const auto b = static_cast<unsigned char>(text[1]);
    if (s.from == kUtf16Marked && ((a == 0xFE && b == 0xFF) || (a == 0xFF && b == 0xFE))) {
      s.bigEndian = a == 0xFE;
      text.remove_prefix(2);
    }
    s.first = false;
  }
  size_t whole = 0;
  if (IsUtf16(s.from)) {
    whole = text.size() & ~size_t{1};
    // A high surrogate at the end waits for its pair.
    if (!last && whole >= 2) {
      const auto hi = static_cast<unsigned char>(text[whole - (s.bigEndian ? 2 : 1)]);
      if (hi >= 0xD8 && hi <= 0xDB) whole -= 2;
    }
    Utf16Units(text.substr(0, whole), s.bigEndian, s.wide);
  } else {
    whole = last ? text.size() : WholeCharacters(s.from, text);
    ToWide(s.from, text.substr(0, whole), 0, s.wide);
  }
  if (last) whole = text.size();
  std::string converted;
  FromWide(s.to, s.wide, false, converted);
  out += converted;
  s.carry.erase(0, s.carry.size() - (text.size() - whole));
}

}  // namespace tolvarix
