#include "tidy/mail/address_check.h"

#include <array>
#include <cstdio>
#include <stdexcept>

#include "common/text_helpers.h"
#include "tidy/mail/mailbox_form.h"

namespace tolvarix {
namespace {

constexpr size_t kMaxAddress = 254;
constexpr size_t kMaxLocal = 64;
constexpr size_t kMaxDomain = 253;
constexpr size_t kMaxLabel = 63;

constexpr std::string_view kReasonNames[kCheckReasons] = {
    "valid",          "address-literal", "empty",          "bad-encoding",    "blank-around",
    "control-char",   "invisible-char",  "too-long",       "no-at",           "empty-local",
    "local-too-long", "unclosed-quote",  "dot-misplaced",  "bad-local-char",  "empty-domain",
    "bad-literal",    "empty-label",     "label-too-long", "domain-too-long", "domain-idna",
    "one-label",      "numeric-tld",
};

constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool IsAlnum(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// The ASCII classes of the plain test, by byte: one look-up per byte on the hot path.
enum : std::uint8_t { kAtextByte = 1, kLabelByte = 2, kDigitByte = 4 };
constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (unsigned b = 0; b < 0x80; ++b) {
    const char c = static_cast<char>(b);
    if (IsAlnum(c) || std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos) {
      classes[b] |= kAtextByte;
    }
    if (IsAlnum(c) || c == '-') classes[b] |= kLabelByte;
    if (IsDigit(c)) classes[b] |= kDigitByte;
  }
  return classes;
}();
constexpr bool HasClass(char c, std::uint8_t cls) {
  return (kByteClasses[static_cast<unsigned char>(c)] & cls) != 0;
}

// RFC 5322 atext: the ASCII a dot-atom may hold besides its dots.
constexpr bool IsAtext(char32_t c) {
  return c < 0x80 && HasClass(static_cast<char>(c), kAtextByte);
}

size_t Utf8Octets(char32_t c) { return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4; }
size_t Utf8Octets(std::u32string_view text) {
  size_t n = 0;
  for (char32_t c : text) n += Utf8Octets(c);
  return n;
}

// "U+00A0 at 18": a character and its place in the entry, counted from 1.
std::string CharAt(char32_t c, size_t index) {
  char text[48];
  std::snprintf(text, sizeof text, "U+%04X at %zu", static_cast<unsigned>(c), index + 1);
  return text;
}

AddressVerdict Verdict(CheckReason reason, std::string detail = {}) {
  return {reason, std::move(detail)};
}

bool IsInvisible(char32_t c) { return IsFormatChar(c) || IsDefaultIgnorable(c); }

// The local part as a quoted string: an opening quote, qtext or quoted pairs, and the
// closing quote as its last character.
AddressVerdict JudgeQuoted(std::u32string_view local) {
  for (size_t i = 1; i < local.size(); ++i) {
    const char32_t c = local[i];
    if (c == '\\') {
      if (i + 1 == local.size()) break;
      const char32_t next = local[i + 1];
      if (next < 0x20 || next > 0x7E)
        return Verdict(CheckReason::kBadLocalChar, CharAt(next, i + 1));
      ++i;
    } else if (c == '"') {
      if (i + 1 == local.size()) return {};
      return Verdict(CheckReason::kBadLocalChar, CharAt(local[i + 1], i + 1));
    }
  }
  return Verdict(CheckReason::kUnclosedQuote, "quote at 1");
}

AddressVerdict JudgeDotAtom(std::u32string_view local) {
  for (size_t i = 0; i < local.size(); ++i) {
    const char32_t c = local[i];
    if (c == '.') {
      if (i == 0 || i + 1 == local.size() || local[i - 1] == '.') {
        return Verdict(CheckReason::kDotMisplaced, "dot at " + std::to_string(i + 1));
      }
    } else if (c < 0x80 ? !IsAtext(c) : !IsLetterMarkOrDigit(c)) {
      return Verdict(CheckReason::kBadLocalChar, CharAt(c, i));
    }
  }
  return {};
}

bool IsDottedQuad(std::string_view text) {
  int parts = 0;
  while (true) {
    size_t digits = 0;
    unsigned value = 0;
    while (digits < text.size() && IsDigit(text[digits])) {
      value = value * 10 + static_cast<unsigned>(text[digits] - '0');
      ++digits;
    }
    if (digits == 0 || digits > 3 || value > 255) return false;
    ++parts;
    text.remove_prefix(digits);
    if (text.empty()) return parts == 4;
    if (text.front() != '.' || parts == 4) return false;
    text.remove_prefix(1);
  }
}

// A dotted quad as the last 32 bits of an IPv6 address: four decimal numbers of at most
// 255, without leading zeros, to the end of the text.
bool IsEmbeddedQuad(std::string_view text) {
  int octets = 0;
  int value = 0;
  bool sawDigit = false;
  for (const char c : text) {
    if (IsDigit(c)) {
      if (sawDigit && value == 0) return false;  // a leading zero
      value = value * 10 + (c - '0');
      if (value > 255) return false;
      if (!sawDigit && ++octets > 4) return false;
      sawDigit = true;
    } else if (c == '.' && sawDigit && octets < 4) {
      value = 0;
      sawDigit = false;
    } else {
      return false;
    }
  }
  return octets == 4;
}

constexpr bool IsHexDigit(char c) {
  return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// What an IPv6 text has given so far, read from the front.
struct IPv6Reading {
  size_t digits = 0;  // of the group being read
  size_t bytes = 0;   // of the sixteen
  bool compressed = false;

  // A ":" (the text's last character when `atEnd`); false where none may stand.
  bool Colon(bool atEnd) {
    if (digits == 0) {
      if (compressed) return false;
      compressed = true;  // the second ":" of "::"
      return true;
    }
    if (atEnd || bytes + 2 > 16) return false;
    bytes += 2;
    digits = 0;
    return true;
  }
};

// The text form of an IPv6 address (RFC 4291 2.2): groups of one to four hex digits for
// the sixteen bytes, one "::" for a run of zero groups, a dotted quad in place of the last
// two groups. The text ends at a NUL, as a C string would.
bool IsIPv6Text(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  if (text.empty()) return false;
  size_t i = 0;
  // A leading ":" is only the first of "::".
  if (text[0] == ':' && (text.size() < 2 || text[++i] != ':')) return false;
  size_t group = i;  // where the current group starts
  IPv6Reading r;
  while (i < text.size()) {
    const char c = text[i++];
    if (IsHexDigit(c)) {
      if (++r.digits > 4) return false;
    } else if (c == ':') {
      group = i;
      if (!r.Colon(i == text.size())) return false;
    } else if (c == '.' && r.bytes + 4 <= 16 && IsEmbeddedQuad(text.substr(group))) {
      r.bytes += 4;
      r.digits = 0;
      break;
    } else {
      return false;
    }
  }
  if (r.digits > 0) r.bytes += 2;
  if (r.bytes > 16) return false;
  return r.compressed ? r.bytes < 16 : r.bytes == 16;
}

AddressVerdict JudgeLiteral(std::u32string_view domain) {
  if (domain.size() < 2 || domain.back() != ']') {
    return Verdict(CheckReason::kBadLiteral, "no closing bracket");
  }
  std::string inner;
  for (char32_t c : domain.substr(1, domain.size() - 2)) {
    if (c >= 0x80 || c == '[' || c == ']') return Verdict(CheckReason::kBadLiteral, "not ASCII");
    inner += static_cast<char>(c);
  }
  if (inner.size() > 5 && EqualsIgnoringAsciiCase(std::string_view(inner).substr(0, 5), "IPv6:")) {
    if (IsIPv6Text(std::string_view(inner).substr(5))) {
      return Verdict(CheckReason::kAddressLiteral, "IPv6");
    }
    return Verdict(CheckReason::kBadLiteral, "not an IPv6 address");
  }
  if (IsDottedQuad(inner)) return Verdict(CheckReason::kAddressLiteral, "IPv4");
  return Verdict(CheckReason::kBadLiteral, "not an IPv4 address");
}

// The length of the ASCII dot-atom `entry` begins with (atext, no dot first, last or
// doubled), up to the first byte that is neither; npos when its dots are misplaced.
size_t PlainDotAtomLength(std::string_view entry) {
  size_t i = 0;
  char last = '.';  // so that a dot first is misplaced
  for (; i < entry.size(); ++i) {
    const char c = entry[i];
    if (!HasClass(c, kAtextByte) && (c != '.' || last == '.')) break;
    last = c;
  }
  return last == '.' ? std::string_view::npos : i;
}

// Whether a label whose bytes' classes and-ed are `all` is one of letters, digits and
// inner hyphens, without hyphens in the third and fourth places (an A-label, or what
// UTS 46 refuses: either way UTS 46 decides).
bool IsPlainLabel(std::string_view label, std::uint8_t all) {
  if (label.empty() || label.size() > kMaxLabel || label.front() == '-' || label.back() == '-') {
    return false;
  }
  if (label.size() >= 4 && label[2] == '-' && label[3] == '-') return false;
  return (all & kLabelByte) != 0;
}

// An ASCII domain UTS 46 leaves as it is and the rules accept: two labels or more, the
// last not all digits. One pass, the labels' classes gathered as it goes.
bool IsPlainDomain(std::string_view domain) {
  if (domain.size() > kMaxDomain) return false;
  size_t labels = 0;
  size_t start = 0;
  std::uint8_t all = kLabelByte | kDigitByte;
  for (size_t i = 0; i < domain.size(); ++i) {
    if (domain[i] != '.') {
      all &= kByteClasses[static_cast<unsigned char>(domain[i])];
      continue;
    }
    if (!IsPlainLabel(domain.substr(start, i - start), all)) return false;
    ++labels;
    start = i + 1;
    all = kLabelByte | kDigitByte;
  }
  return IsPlainLabel(domain.substr(start), all) && labels >= 1 && (all & kDigitByte) == 0;
}

// The names of the UTS 46 errors in `errors`, comma-separated.
std::string IdnaErrorNames(std::uint32_t errors) {
  std::string names;
  for (size_t bit = 0; bit < std::size(kIdnaErrorNames); ++bit) {
    if ((errors >> bit) & 1) {
      names += (names.empty() ? "" : ",") + std::string(kIdnaErrorNames[bit]);
    }
  }
  return names;
}

// The checks after UTS 46 has mapped a domain to its A-labels.
AddressVerdict JudgeMappedDomain(std::u16string_view ascii) {
  std::u32string points;
  DecodeUtf16(ascii, points);
  std::string mapped;
  for (char32_t c : points) AppendUtf8(c, mapped);
  if (mapped.ends_with('.')) return Verdict(CheckReason::kEmptyLabel, "trailing dot");
  if (mapped.size() > kMaxDomain) {
    return Verdict(CheckReason::kDomainTooLong, std::to_string(mapped.size()) + " octets");
  }
  const size_t lastDot = mapped.rfind('.');
  if (lastDot == std::string::npos) return Verdict(CheckReason::kOneLabel);
  const std::string_view last = std::string_view(mapped).substr(lastDot + 1);
  if (last.find_first_not_of("0123456789") == std::string_view::npos) {
    return Verdict(CheckReason::kNumericTld, std::string(last));
  }
  return {};
}

bool IsAsciiText(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// The rules on single characters, anywhere in the entry: bytes the page does not decode,
// blanks at the ends, control and invisible characters. Valid when none applies. ASCII
// holds no format character and nothing default-ignorable, and its controls are < 0x20
// and 0x7F, so it needs no look-up of properties but at the ends.
AddressVerdict JudgeCharacters(std::u32string_view points, bool ascii) {
  for (size_t i = 0; !ascii && i < points.size(); ++i) {
    if (CodePage::IsEscape(points[i])) {
      char text[40];
      std::snprintf(text, sizeof text, "byte 0x%02X at %zu",
                    static_cast<unsigned>(points[i] - CodePage::kEscapeBase), i + 1);
      return Verdict(CheckReason::kBadEncoding, text);
    }
  }
  if (IsTrimmedAtEnds(points.front())) {
    return Verdict(CheckReason::kBlankAround, CharAt(points.front(), 0));
  }
  if (IsTrimmedAtEnds(points.back())) {
    return Verdict(CheckReason::kBlankAround, CharAt(points.back(), points.size() - 1));
  }
  for (size_t i = 0; i < points.size(); ++i) {
    const char32_t c = points[i];
    const bool control = ascii ? c < 0x20 || c == 0x7F : IsControlChar(c);
    if (control) return Verdict(CheckReason::kControlChar, CharAt(c, i));
  }
  for (size_t i = 0; !ascii && i < points.size(); ++i) {
    if (IsInvisible(points[i])) return Verdict(CheckReason::kInvisibleChar, CharAt(points[i], i));
  }
  return {};
}

}  // namespace

std::string_view ReasonName(CheckReason reason) {
  return kReasonNames[static_cast<size_t>(reason)];
}

bool IsPlainValidAddress(std::string_view entry) {
  if (entry.empty() || entry.size() > kMaxAddress) return false;
  // The local part ends at the first byte that is no atext nor dot: it must be the "@".
  // A later "@" is no label byte, so the domain test refuses it.
  const size_t at = PlainDotAtomLength(entry);
  if (at == std::string_view::npos || at == 0 || at > kMaxLocal || at >= entry.size() ||
      entry[at] != '@') {
    return false;
  }
  return IsPlainDomain(entry.substr(at + 1));
}

AddressCheck::AddressCheck(const CodePage& page) : page_(page), idna_(true) {}

AddressCheck::~AddressCheck() = default;

AddressVerdict AddressCheck::Judge(std::string_view entry) const {
  if (IsPlainValidAddress(entry)) return {};
  return JudgeFully(entry);
}

AddressVerdict AddressCheck::JudgeFully(std::string_view entry) const {
  if (entry.empty()) return Verdict(CheckReason::kEmpty);
  // One buffer per thread: most entries that come here are refused, and are many.
  thread_local std::u32string points;
  points.clear();
  const bool ascii = IsAsciiText(entry);
  if (ascii) {
    for (const char c : entry) points += static_cast<unsigned char>(c);
  } else {
    page_.Decode(entry, points);
  }
  AddressVerdict verdict = JudgeCharacters(points, ascii);
  if (verdict.reason != CheckReason::kValid) return verdict;
  return JudgeParts(points);
}

AddressVerdict AddressCheck::JudgeParts(std::u32string_view whole) const {
  if (const size_t octets = Utf8Octets(whole); octets > kMaxAddress) {
    return Verdict(CheckReason::kTooLong, std::to_string(octets) + " octets");
  }
  const size_t at = whole.rfind(U'@');
  if (at == std::u32string_view::npos) return Verdict(CheckReason::kNoAt);
  const std::u32string_view local = whole.substr(0, at);
  const std::u32string_view domain = whole.substr(at + 1);
  if (local.empty()) return Verdict(CheckReason::kEmptyLocal);
  if (const size_t octets = Utf8Octets(local); octets > kMaxLocal) {
    return Verdict(CheckReason::kLocalTooLong, std::to_string(octets) + " octets");
  }
  AddressVerdict verdict = local.front() == '"' ? JudgeQuoted(local) : JudgeDotAtom(local);
  if (!IsAccepted(verdict.reason)) return verdict;
  if (domain.empty()) return Verdict(CheckReason::kEmptyDomain);
  if (domain.front() == '[') return JudgeLiteral(domain);
  return JudgeDomain(domain, at + 1);
}

AddressVerdict AddressCheck::JudgeDomain(std::u32string_view domain, size_t offset) const {
  std::u16string text, ascii;
  for (char32_t c : domain) AppendUtf16(c, text);
  const IdnaResult result = idna_.NameToAscii(text, ascii);
  if (!result.failure.empty()) return Verdict(CheckReason::kDomainIdna, result.failure);
  const std::uint32_t errors = result.errors;
  if (errors & kIdnaEmptyLabel) return Verdict(CheckReason::kEmptyLabel);
  if (errors & kIdnaLabelTooLong) return Verdict(CheckReason::kLabelTooLong);
  if (errors & kIdnaDomainNameTooLong) return Verdict(CheckReason::kDomainTooLong);
  if (errors == 0) return JudgeMappedDomain(ascii);
  std::string names = IdnaErrorNames(errors);
  // UTS 46 does not say where: the first character that is refused alone is named.
  if (errors & kIdnaDisallowed) names += FirstDisallowed(domain, offset);
  return Verdict(CheckReason::kDomainIdna, names);
}

std::string AddressCheck::FirstDisallowed(std::u32string_view domain, size_t offset) const {
  for (size_t i = 0; i < domain.size(); ++i) {
    std::u16string one, out;
    AppendUtf16(domain[i], one);
    const IdnaResult alone = idna_.LabelToAscii(one, out);
    if (alone.failure.empty() && (alone.errors & kIdnaDisallowed)) {
      return " " + CharAt(domain[i], offset + i);
    }
  }
  return {};
}

}  // namespace tolvarix
