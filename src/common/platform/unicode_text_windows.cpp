// The Unicode services on Windows. Where Windows has a service it is used: lower case by
// LCMapStringEx, NFC by NormalizeString, UTS 46 by IdnToAscii and IdnToUnicode, letters,
// marks and digits by GetStringTypeW. Where it has none, the rule is written here:
// - full lower case (of the digests) is the invariant lower case of each character, with
//   the root rules for U+0130 and the final sigma written here;
// - case folding is the invariant locale's lower case (LCMAP_LINGUISTIC_CASING), then the
//   few characters whose simple folding differs from their lower case (final sigma, the
//   Greek symbol forms, long s, micro sign, Cherokee, which folds to capitals); U+0130
//   stays itself, as simple folding leaves it;
// - White_Space, Default_Ignorable_Code_Point, the format (Cf) and control (Cc) characters
//   and the East Asian Wide and Fullwidth ranges come from tables of the Unicode data;
// - UTS 46: each label is lowered and mapped by IdnToAscii and IdnToUnicode, except for
//   "ß", final sigma and the joiners, which nontransitional processing keeps and IDNA 2003
//   maps away: the runs between them are mapped and the label's A-label is made here
//   (Punycode). The STD3 rules, the hyphen rules, the lengths, CONTEXTJ (any joiner is
//   refused) and a simple bidi rule (a label with a right-to-left letter starts with one
//   and holds no left-to-right letter) are checked here, since Windows reports only that
//   a name failed; a label starting "xn--" must decode with IdnToUnicode.

#include "common/platform/unicode_text.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <stdexcept>

#include "common/platform/windows_api.h"

namespace tolvarix {
namespace {

struct Range {
  char32_t first, last;
};

template <size_t N>
bool InRanges(const std::array<Range, N>& ranges, char32_t c) {
  auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                             [](char32_t v, const Range& r) { return v < r.first; });
  return it != ranges.begin() && c <= (it - 1)->last;
}

constexpr std::array<Range, 10> kWhiteSpace = {{{0x09, 0x0D},
                                                {0x20, 0x20},
                                                {0x85, 0x85},
                                                {0xA0, 0xA0},
                                                {0x1680, 0x1680},
                                                {0x2000, 0x200A},
                                                {0x2028, 0x2029},
                                                {0x202F, 0x202F},
                                                {0x205F, 0x205F},
                                                {0x3000, 0x3000}}};

constexpr std::array<Range, 17> kDefaultIgnorable = {{{0xAD, 0xAD},
                                                      {0x34F, 0x34F},
                                                      {0x61C, 0x61C},
                                                      {0x115F, 0x1160},
                                                      {0x17B4, 0x17B5},
                                                      {0x180B, 0x180F},
                                                      {0x200B, 0x200F},
                                                      {0x202A, 0x202E},
                                                      {0x2060, 0x206F},
                                                      {0x3164, 0x3164},
                                                      {0xFE00, 0xFE0F},
                                                      {0xFEFF, 0xFEFF},
                                                      {0xFFA0, 0xFFA0},
                                                      {0xFFF0, 0xFFF8},
                                                      {0x1BCA0, 0x1BCA3},
                                                      {0x1D173, 0x1D17A},
                                                      {0xE0000, 0xE0FFF}}};

constexpr std::array<Range, 21> kFormat = {
    {{0xAD, 0xAD},       {0x600, 0x605},     {0x61C, 0x61C},     {0x6DD, 0x6DD},
     {0x70F, 0x70F},     {0x890, 0x891},     {0x8E2, 0x8E2},     {0x180E, 0x180E},
     {0x200B, 0x200F},   {0x202A, 0x202E},   {0x2060, 0x2064},   {0x2066, 0x206F},
     {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD}, {0x110CD, 0x110CD},
     {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
     {0xE0020, 0xE007F}}};

constexpr std::array<Range, 19> kWide = {{{0x1100, 0x115F},
                                          {0x231A, 0x231B},
                                          {0x2329, 0x232A},
                                          {0x23E9, 0x23EC},
                                          {0x2E80, 0x303E},
                                          {0x3041, 0x33FF},
                                          {0x3400, 0x4DBF},
                                          {0x4E00, 0x9FFF},
                                          {0xA000, 0xA4CF},
                                          {0xA960, 0xA97F},
                                          {0xAC00, 0xD7A3},
                                          {0xF900, 0xFAFF},
                                          {0xFE10, 0xFE19},
                                          {0xFE30, 0xFE6F},
                                          {0xFF00, 0xFF60},
                                          {0xFFE0, 0xFFE6},
                                          {0x1F300, 0x1F64F},
                                          {0x1F900, 0x1F9FF},
                                          {0x20000, 0x3FFFD}}};

// Right-to-left scripts: Hebrew, Arabic, Syriac, Thaana, NKo, Samaritan, Mandaic and
// their presentation forms, and the historic right-to-left blocks.
constexpr std::array<Range, 5> kRightToLeft = {
    {{0x590, 0x8FF}, {0xFB1D, 0xFDFF}, {0xFE70, 0xFEFF}, {0x10800, 0x10FFF}, {0x1E800, 0x1EFFF}}};

// Simple folding where it differs from the invariant lower case.
constexpr std::array<std::pair<char32_t, char32_t>, 13> kFoldOnly = {{{0xB5, 0x3BC},
                                                                      {0x17F, 0x73},
                                                                      {0x345, 0x3B9},
                                                                      {0x3C2, 0x3C3},
                                                                      {0x3D0, 0x3B2},
                                                                      {0x3D1, 0x3B8},
                                                                      {0x3D5, 0x3C6},
                                                                      {0x3D6, 0x3C0},
                                                                      {0x3F0, 0x3BA},
                                                                      {0x3F1, 0x3C1},
                                                                      {0x3F5, 0x3B5},
                                                                      {0x1E9B, 0x1E61},
                                                                      {0x1FBE, 0x3B9}}};

bool IsSurrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

void PutUtf16(char32_t c, std::wstring& out) {
  if (c < 0x10000) {
    out += static_cast<wchar_t>(c);
  } else {
    out += static_cast<wchar_t>(0xD7C0 + (c >> 10));
    out += static_cast<wchar_t>(0xDC00 | (c & 0x3FF));
  }
}

// The invariant lower case of one character.
char32_t InvariantLower(char32_t c) {
  if (IsSurrogate(c) || c > 0x10FFFF) return c;
  std::wstring in;
  PutUtf16(c, in);
  wchar_t out[4] = {};
  const int n = LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE | LCMAP_LINGUISTIC_CASING,
                              in.c_str(), static_cast<int>(in.size()), out, 4, nullptr, nullptr, 0);
  if (n == 1) return out[0];
  if (n == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF) {
    return 0x10000 + ((char32_t{out[0]} - 0xD800) << 10) + (char32_t{out[1]} - 0xDC00);
  }
  return c;
}

char32_t SimpleFold(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  if (c == 0x130) return c;
  if (c >= 0x13F8 && c <= 0x13FD) return c - 8;
  if (c >= 0x13A0 && c <= 0x13F5) return c;
  if (c >= 0xAB70 && c <= 0xABBF) return c - 0xAB70 + 0x13A0;
  for (const auto& [from, to] : kFoldOnly) {
    if (c == from) return to;
  }
  return InvariantLower(c);
}

std::u32string CodePoints(std::u16string_view units) {
  std::u32string points;
  platform::windows::AppendCodePoints(units, points);
  return points;
}

WORD StringType(DWORD kind, char32_t c) {
  std::wstring in;
  PutUtf16(c, in);
  WORD types[2] = {};
  if (GetStringTypeW(kind, in.c_str(), static_cast<int>(in.size()), types) == FALSE) return 0;
  return types[0];
}

const wchar_t* Chars(std::u16string_view text) {
  return reinterpret_cast<const wchar_t*>(text.data());
}

// Calls `map(source, length, out, room)` into `out`, sized as it asks.
template <typename Map>
bool MapInto(std::u16string_view in, std::u16string& out, Map map) {
  if (in.empty()) {
    out.clear();
    return true;
  }
  const int length = static_cast<int>(in.size());
  const int size = map(Chars(in), length, nullptr, 0);
  if (size <= 0) return false;
  out.resize(static_cast<size_t>(size));
  const int made = map(Chars(in), length, reinterpret_cast<wchar_t*>(out.data()), size);
  if (made <= 0) return false;
  out.resize(static_cast<size_t>(made));
  return true;
}

}  // namespace

char32_t FoldCase(char32_t c) { return IsSurrogate(c) ? c : SimpleFold(c); }

void FoldCaseInPlace(std::u32string& text, size_t from) {
  for (size_t i = from; i < text.size(); ++i) text[i] = FoldCase(text[i]);
}

char32_t LowerCase(char32_t c) {
  if (c < 0x80) return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
  return InvariantLower(c);
}

namespace {

bool IsCased(char32_t c) {
  const WORD type = StringType(CT_CTYPE1, c);
  return (type & C1_ALPHA) != 0 && (type & (C1_UPPER | C1_LOWER)) != 0;
}

bool IsCaseIgnorable(char32_t c) {
  if (c == '\'' || c == '.' || c == ':' || c == '^' || c == '`' || c == 0xB7 || c == 0x2019) {
    return true;
  }
  return c >= 0x300 && (StringType(CT_CTYPE3, c) & C3_NONSPACING) != 0;
}

// Unicode's Final_Sigma: a cased letter before (past case-ignorables), none after.
bool IsFinalSigma(const std::u32string& points, size_t at) {
  size_t i = at;
  while (i > 0 && IsCaseIgnorable(points[i - 1])) --i;
  if (i == 0 || !IsCased(points[i - 1])) return false;
  size_t j = at + 1;
  while (j < points.size() && IsCaseIgnorable(points[j])) ++j;
  return j == points.size() || !IsCased(points[j]);
}

}  // namespace

bool LowerCaseUtf8(std::string_view utf8, std::string& out) {
  out.clear();
  if (utf8.empty()) return true;
  const int length = static_cast<int>(utf8.size());
  const int units =
      MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, nullptr, 0);
  if (units <= 0) return false;
  std::wstring wide(static_cast<size_t>(units), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), length, wide.data(), units);
  const std::u32string points =
      CodePoints(std::u16string_view(reinterpret_cast<const char16_t*>(wide.data()), wide.size()));
  // The root rules of full lower case: the invariant lower case of each character, with
  // U+0130 lowered to "i" and a combining dot, and capital sigma final where it ends a word.
  std::wstring lower;
  for (size_t i = 0; i < points.size(); ++i) {
    const char32_t c = points[i];
    if (c == 0x130) {
      lower += L"i\u0307";
    } else if (c == 0x3A3) {
      lower += IsFinalSigma(points, i) ? L'\u03C2' : L'\u03C3';
    } else {
      PutUtf16(LowerCase(c), lower);
    }
  }
  const int count = static_cast<int>(lower.size());
  const int bytes =
      WideCharToMultiByte(CP_UTF8, 0, lower.data(), count, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  out.assign(static_cast<size_t>(bytes), '\0');
  WideCharToMultiByte(CP_UTF8, 0, lower.data(), count, out.data(), bytes, nullptr, nullptr);
  return true;
}

bool NormalizeNfc(std::u32string_view text, std::u16string& out) {
  std::wstring in;
  for (char32_t c : text) {
    if (c > 0x10FFFF) return false;
    PutUtf16(c, in);
  }
  const std::u16string_view units(reinterpret_cast<const char16_t*>(in.data()), in.size());
  return MapInto(units, out, [](const wchar_t* source, int n, wchar_t* to, int room) {
    return NormalizeString(NormalizationC, source, n, to, room);
  });
}

bool IsWhiteSpace(char32_t c) { return InRanges(kWhiteSpace, c); }

bool IsDefaultIgnorable(char32_t c) { return InRanges(kDefaultIgnorable, c); }

bool IsFormatChar(char32_t c) { return InRanges(kFormat, c); }

bool IsControlChar(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

bool IsLetterMarkOrDigit(char32_t c) {
  if (IsSurrogate(c) || c > 0x10FFFF) return false;
  if ((StringType(CT_CTYPE1, c) & (C1_ALPHA | C1_DIGIT)) != 0) return true;
  return (StringType(CT_CTYPE3, c) & (C3_NONSPACING | C3_VOWELMARK)) != 0;
}

bool TakesNoColumn(char32_t c) {
  if (IsFormatChar(c)) return true;
  if (IsSurrogate(c) || c > 0x10FFFF || c < 0x300) return false;
  return (StringType(CT_CTYPE3, c) & C3_NONSPACING) != 0;
}

bool IsWide(char32_t c) { return InRanges(kWide, c); }

struct Uts46::Impl {
  bool strict = false;
};

namespace {

bool IsDot(char16_t c) { return c == u'.' || c == 0x3002 || c == 0xFF0E || c == 0xFF61; }

bool IsLdh(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'-'; }

bool StartsWithAce(std::u16string_view label) {
  return label.size() >= 4 && (label[0] | 0x20) == u'x' && (label[1] | 0x20) == u'n' &&
         label[2] == u'-' && label[3] == u'-';
}

// A left-to-right letter: one outside the right-to-left scripts.
bool IsLeftToRightLetter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return !InRanges(kRightToLeft, c) && (StringType(CT_CTYPE1, c) & C1_ALPHA) != 0;
}

std::uint32_t BidiErrors(std::u16string_view unicodeLabel) {
  const std::u32string points = CodePoints(unicodeLabel);
  bool rightToLeft = false, leftToRight = false;
  for (char32_t c : points) {
    rightToLeft = rightToLeft || InRanges(kRightToLeft, c);
    leftToRight = leftToRight || IsLeftToRightLetter(c);
  }
  if (!rightToLeft) return 0;
  return leftToRight || !InRanges(kRightToLeft, points.front()) ? kIdnaBidi : 0;
}

std::uint32_t HyphenErrors(std::u16string_view label) {
  std::uint32_t errors = 0;
  if (label.front() == u'-') errors |= kIdnaLeadingHyphen;
  if (label.back() == u'-') errors |= kIdnaTrailingHyphen;
  if (label.size() >= 4 && label[2] == u'-' && label[3] == u'-' && !StartsWithAce(label)) {
    errors |= kIdnaHyphen34;
  }
  return errors;
}

// The lower case of `text` in the invariant locale; `text` itself when that fails.
std::u16string Lowered(std::u16string_view text) {
  std::u16string out;
  const bool mapped = MapInto(text, out, [](const wchar_t* in, int n, wchar_t* to, int room) {
    return LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_LOWERCASE, in, n, to, room, nullptr, nullptr,
                         0);
  });
  return mapped ? out : std::u16string(text);
}

bool IdnCall(bool toAscii, std::u16string_view in, std::u16string& out) {
  return MapInto(in, out, [toAscii](const wchar_t* source, int n, wchar_t* to, int room) {
    return toAscii ? IdnToAscii(0, source, n, to, room) : IdnToUnicode(0, source, n, to, room);
  });
}

bool IsAsciiText(std::u16string_view text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

// Characters that UTS 46 keeps in nontransitional processing where IDNA 2003 maps them.
bool IsDeviation(char16_t c) { return c == 0xDF || c == 0x3C2 || c == 0x200C || c == 0x200D; }

// The bias adaptation of RFC 3492.
std::uint64_t Adapt(std::uint64_t delta, std::uint64_t points, bool first) {
  delta = first ? delta / 700 : delta / 2;
  delta += delta / points;
  std::uint64_t k = 0;
  while (delta > 35 * 26 / 2) {
    delta /= 35;
    k += 36;
  }
  return k + 36 * delta / (delta + 38);
}

char16_t PunycodeDigit(std::uint64_t d) {
  return static_cast<char16_t>(d < 26 ? u'a' + d : u'0' + d - 26);
}

// Appends the variable-length number `q` of RFC 3492 under `bias`.
void AppendNumber(std::uint64_t q, std::uint64_t bias, std::u16string& out) {
  for (std::uint64_t k = 36;; k += 36) {
    const std::uint64_t t = k <= bias ? 1 : (k >= bias + 26 ? 26 : k - bias);
    if (q < t) break;
    out += PunycodeDigit(t + (q - t) % (36 - t));
    q = (q - t) / (36 - t);
  }
  out += PunycodeDigit(q);
}

// The smallest code point of `points` at or above `n`.
char32_t SmallestFrom(const std::u32string& points, std::uint64_t n) {
  char32_t next = 0x110000;
  for (char32_t c : points) {
    if (c >= n && c < next) next = c;
  }
  return next;
}

// The Punycode (RFC 3492) of `label`'s code points, after "xn--"; empty when it overflows.
std::u16string Punycode(std::u16string_view label) {
  const std::u32string points = CodePoints(label);
  std::u16string out;
  for (char32_t c : points) {
    if (c < 0x80) out += static_cast<char16_t>(c);
  }
  const std::uint64_t basic = out.size();
  if (basic > 0) out += u'-';
  std::uint64_t n = 0x80, delta = 0, bias = 72, handled = basic;
  while (handled < points.size()) {
    const char32_t next = SmallestFrom(points, n);
    delta += (next - n) * (handled + 1);
    n = next;
    for (char32_t c : points) {
      if (c < n) ++delta;
      if (c != n) continue;
      AppendNumber(delta, bias, out);
      bias = Adapt(delta, handled + 1, handled == basic);
      delta = 0;
      ++handled;
    }
    ++delta;
    ++n;
    if (delta > 0xFFFFFFFFu || out.size() > 1024) return {};
  }
  return out;
}

// The Unicode form of a lowered label that is not all ASCII, mapped by the platform run by
// run, with the deviation characters kept between the runs and the whole in NFC; false
// when the platform refuses a run.
bool MapUnicode(std::u16string_view lowered, std::u16string& unicode) {
  std::u16string joined, ascii, mapped;
  size_t start = 0;
  for (size_t i = 0; i <= lowered.size(); ++i) {
    if (i < lowered.size() && !IsDeviation(lowered[i])) continue;
    const std::u16string_view run = lowered.substr(start, i - start);
    if (!run.empty()) {
      if (!IdnCall(true, run, ascii) || !IdnCall(false, ascii, mapped)) return false;
      joined += mapped;
    }
    if (i < lowered.size()) joined += lowered[i];
    start = i + 1;
  }
  return MapInto(joined, unicode, [](const wchar_t* source, int n, wchar_t* to, int room) {
    return NormalizeString(NormalizationC, source, n, to, room);
  });
}

struct LabelForms {
  std::u16string ascii, unicode;
};

// The Unicode and ASCII forms of one lowered label; the errors when it has none.
std::uint32_t MapLabel(const std::u16string& lowered, LabelForms& forms) {
  forms.ascii = lowered;
  forms.unicode = lowered;
  if (IsAsciiText(lowered)) {
    if (StartsWithAce(lowered) && !IdnCall(false, lowered, forms.unicode)) {
      forms.unicode = lowered;
      return kIdnaPunycode;
    }
    return 0;
  }
  if (!MapUnicode(lowered, forms.unicode)) {
    forms.unicode = lowered;
    const std::uint32_t errors = HyphenErrors(lowered);
    if (errors) return errors;
    return Punycode(lowered).size() + 4 > 63 ? kIdnaLabelTooLong : kIdnaDisallowed;
  }
  forms.ascii = IsAsciiText(forms.unicode) ? forms.unicode : u"xn--" + Punycode(forms.unicode);
  return 0;
}

// One label, mapped and judged; `forms` holds its ASCII and Unicode forms.
std::uint32_t JudgeLabel(std::u16string_view label, bool strict, LabelForms& forms) {
  if (const std::uint32_t refused = MapLabel(Lowered(label), forms)) return refused;
  std::uint32_t errors = HyphenErrors(forms.unicode);
  for (char16_t c : forms.unicode) {
    if (c < 0x80 && !IsLdh(c)) errors |= kIdnaDisallowed;
    if (strict && (c == 0x200C || c == 0x200D)) errors |= kIdnaContextJ;
  }
  if (forms.ascii.size() > 63) errors |= kIdnaLabelTooLong;
  if (strict) errors |= BidiErrors(forms.unicode);
  return errors;
}

// Splits `name` at its dots and maps each label; the trailing dot of a rooted name is kept.
IdnaResult MapName(std::u16string_view name, bool strict, bool toAscii, std::u16string& out) {
  IdnaResult result;
  out.clear();
  size_t start = 0;
  size_t asciiLength = 0;
  for (;;) {
    size_t end = start;
    while (end < name.size() && !IsDot(name[end])) ++end;
    const std::u16string_view label = name.substr(start, end - start);
    const bool last = end == name.size();
    if (label.empty()) {
      // Only the root label, after a final dot, may be empty.
      if (!(last && start > 0)) result.errors |= kIdnaEmptyLabel;
    } else {
      LabelForms forms;
      result.errors |= JudgeLabel(label, strict, forms);
      out += toAscii ? forms.ascii : forms.unicode;
      asciiLength += forms.ascii.size();
    }
    if (last) break;
    out += u'.';
    ++asciiLength;
    start = end + 1;
  }
  const size_t rooted = !name.empty() && IsDot(name.back()) ? 1 : 0;
  if (asciiLength - rooted > 253) result.errors |= kIdnaDomainNameTooLong;
  return result;
}

}  // namespace

Uts46::Uts46(bool strict) {
  auto impl = std::make_unique<Impl>();
  impl->strict = strict;
  impl_ = std::move(impl);
}

Uts46::~Uts46() = default;

IdnaResult Uts46::NameToAscii(std::u16string_view name, std::u16string& out) const {
  return MapName(name, impl_->strict, true, out);
}

IdnaResult Uts46::NameToUnicode(std::u16string_view name, std::u16string& out) const {
  return MapName(name, impl_->strict, false, out);
}

IdnaResult Uts46::LabelToAscii(std::u16string_view label, std::u16string& out) const {
  IdnaResult result;
  if (label.empty()) {
    result.errors = kIdnaEmptyLabel;
    return result;
  }
  if (std::any_of(label.begin(), label.end(), IsDot)) {
    result.errors = kIdnaLabelHasDot;
    return result;
  }
  LabelForms forms;
  result.errors = JudgeLabel(label, impl_->strict, forms);
  out = forms.ascii;
  return result;
}

}  // namespace tolvarix
