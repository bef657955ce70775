/*
 * Finds the mail addresses in a line of free text and reports why a piece of it failed. Extract
 * takes a bare address as it stands; otherwise it cuts the line at separators, Group picks
 * bracketed or blank-separated candidates, and Candidate cleans and judges them, adding good ones
 * to the caller's vector and keeping the first failure in the verdict. The longer path steps by
 * whole characters, because the second byte of a double-byte character can equal an ASCII sign.
 * Results are views into the line, which must outlive them.
 */
#include "tidy/mail/address_extractor.h"

#include <array>
#include <cstring>

namespace tolvarix {
namespace {

// Control bytes count as blanks, so a tab, carriage return or NUL at the front of a candidate is
// taken off too.
bool IsBlankByte(unsigned char b) { return b <= 0x20; }

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool IsDomainByte(char c) { return IsAsciiLetter(c) || (c >= '0' && c <= '9') || c == '-'; }

// The bytes of a UTF-8 character that begins with `b`; 1 for a stray byte.
size_t Utf8Length(unsigned char b) {
  // Lead bytes that no well-formed UTF-8 has (0xC0, 0xC1, 0xF5 and up) and lone continuation bytes
  // count as 1, so a walk over broken text still moves on.
  if (b >= 0xF0 && b <= 0xF4) return 4;
  if (b >= 0xE0) return b <= 0xEF ? 3 : 1;
  if (b >= 0xC2) return 2;
  return 1;
}

// What a byte may be in the usual line, a bare address of ASCII letters and digits.
enum PlainClass : std::uint8_t { kOther, kWordByte, kLocalOnly, kDot, kAt };

constexpr std::array<std::uint8_t, 256> PlainClasses() {
  std::array<std::uint8_t, 256> classes{};
  for (int c = 'a'; c <= 'z'; ++c) classes[static_cast<size_t>(c)] = kWordByte;
  for (int c = 'A'; c <= 'Z'; ++c) classes[static_cast<size_t>(c)] = kWordByte;
  for (int c = '0'; c <= '9'; ++c) classes[static_cast<size_t>(c)] = kWordByte;
  classes['-'] = kWordByte;
  for (const char c : std::string_view("_+=!#$%&'*/?^`{|}~")) {
    classes[static_cast<unsigned char>(c)] = kLocalOnly;
  }
  classes['.'] = kDot;
  classes['@'] = kAt;
  return classes;
}

constexpr std::array<std::uint8_t, 256> kPlainClasses = PlainClasses();

// True for a line that is one address and nothing else, so that it is its own answer:
// one "@", a local part of atoms, a domain of two labels or more of letters, digits and
// hyphens, and no dot at either end.
bool IsPlainAddress(std::string_view line) {
  size_t at = std::string_view::npos;
  size_t labels = 0;
  // Starting as if after a dot lets one flag refuse a leading dot, a doubled dot, an empty local
  // part and an empty label.
  bool afterDot = true;  // at the start of a label (or of the local part)
  for (size_t i = 0; i < line.size(); ++i) {
    switch (kPlainClasses[static_cast<unsigned char>(line[i])]) {
      case kWordByte:
        afterDot = false;
        break;
      case kLocalOnly:
        if (at != std::string_view::npos) return false;
        afterDot = false;
        break;
      case kDot:
        if (afterDot) return false;
        afterDot = true;
        if (at != std::string_view::npos) ++labels;
        break;
      case kAt:
        if (at != std::string_view::npos || afterDot) return false;
        at = i;
        afterDot = true;
        break;
      // Non-ASCII bytes, blanks, quotes and brackets end up here. False is no refusal of the line;
      // it only sends it down the longer path in Extract.
      default:
        return false;
    }
  }
  return at != std::string_view::npos && !afterDot && labels >= 1;
}

}  // namespace

std::string_view ExtractReasonName(ExtractReason reason) {
  switch (reason) {
    case ExtractReason::kNone:
      return "address";
    case ExtractReason::kEmpty:
      return "blank";
    case ExtractReason::kNoAddress:
      return "no-address";
    case ExtractReason::kNoLocal:
      return "no-local";
    case ExtractReason::kNoDomain:
      return "no-domain";
    case ExtractReason::kSeveralAt:
      return "several-at";
    case ExtractReason::kBadLocal:
      return "bad-local";
    case ExtractReason::kNoDot:
      return "no-dot";
    case ExtractReason::kBrokenDot:
      return "broken-dot";
    case ExtractReason::kBadDomain:
      return "bad-domain";
    case ExtractReason::kFewFields:
      return "too-few-fields";
    case ExtractReason::kOpenQuote:
      return "unclosed-quote";
  }
  return "address";
}

AddressExtractor::AddressExtractor(const CodePage& page) : page_(page) {
  const struct {
    std::string_view utf8;
    Mark mark;
    bool comma;
  } wide[] = {
      {"\xE3\x80\x81", Mark::kSeparator, true},   // 、
      {"\xEF\xBC\x8C", Mark::kSeparator, true},   // ，
      {"\xEF\xBC\x9B", Mark::kSeparator, false},  // ；
      {"\xEF\xBC\x88", Mark::kOpen, false},       // （
      {"\xEF\xBC\x89", Mark::kClose, false},      // ）
      {"\xE3\x80\x82", Mark::kStop, false},       // 。
      {"\xEF\xBC\x8E", Mark::kStop, false},       // ．
      {"\xEF\xBD\xA1", Mark::kStop, false},       // ｡
      {"\xE3\x80\x80", Mark::kBlank, false},      // the ideographic space
  };
  // `wide_` stays empty for such pages, so WideAt finds no marks there.
  if (!page.IsUtf8() && !page.IsDoubleByte()) return;  // a page without them
  for (const auto& w : wide) {
    std::string bytes = page.IsUtf8() ? std::string(w.utf8) : page.FromUtf8(w.utf8);
    // A page that lacks the character spells it "?".
    if (bytes.size() < 2) continue;
    wide_.push_back({bytes, w.mark, w.comma});
  }
}

// In a double-byte page `from` must be the start of a character; from the middle of one, the walk
// would pair the bytes wrongly.
size_t AddressExtractor::Find(std::string_view text, char c, size_t from) const {
  // In UTF-8 and single-byte pages an ASCII byte is always a character of its own.
  if (!page_.IsDoubleByte()) return text.find(c, from);
  for (size_t i = from; i < text.size();) {
    if (text[i] == c) return i;
    Mark mark;
    i += CharAt(text, i, mark);
  }
  return std::string_view::npos;
}

size_t AddressExtractor::WideAt(std::string_view text, size_t at, Mark& mark, bool* comma) const {
  const auto b = static_cast<unsigned char>(text[at]);
  mark = Mark::kNone;
  size_t length = 1;
  if (page_.IsUtf8()) {
    length = Utf8Length(b);
  } else if (page_.IsLeadByte(b)) {
    length = 2;
  }
  // A character cut off by the end of the text is shortened to what is left, so neither the
  // compare nor the caller's next step runs past the end.
  length = std::min(length, text.size() - at);
  for (const Wide& w : wide_) {
    if (w.bytes.size() == length && std::memcmp(text.data() + at, w.bytes.data(), length) == 0) {
      mark = w.mark;
      // Written only when a character matches, so the caller sets it to false beforehand, as
      // Extract does.
      if (comma) *comma = w.comma;
      break;
    }
  }
  return length;
}

// Blanks, quotes, brackets, "mailto:" and the punctuation after an address taken off its
// ends, until none is left.
std::string_view AddressExtractor::Clean(std::string_view text) const {
  for (;;) {
    const size_t before = text.size();
    while (!text.empty() && IsBlankByte(static_cast<unsigned char>(text.front()))) {
      text.remove_prefix(1);
    }
    if (text.empty()) return text;
    if (const size_t front = FrontToStrip(text); front > 0) {
      text.remove_prefix(front);
      continue;
    }
    text = text.substr(0, KeptEnd(text));
    if (text.size() == before) return text;
  }
}

size_t AddressExtractor::FrontToStrip(std::string_view text) const {
  // A quote that closes before the end begins a quoted local part, which stays.
  const size_t close = text.front() == '"' ? Find(text, '"', 1) : 0;
  if (text.front() == '<' ||
      (text.front() == '"' && (close == std::string_view::npos || close + 1 == text.size()))) {
    return 1;
  }
  Mark mark;
  const size_t first = CharAt(text, 0, mark);
  if (mark == Mark::kOpen || mark == Mark::kBlank) return first;
  constexpr std::string_view kMailto = "mailto:";
  if (text.size() < kMailto.size()) return 0;
  // Setting bit 0x20 folds the six letters to lower case. The colon is compared by itself below,
  // because the same bit would turn the control byte 0x1A into a colon.
  for (size_t i = 0; i + 1 < kMailto.size(); ++i) {
    if ((text[i] | 0x20) != kMailto[i]) return 0;
  }
  return text[kMailto.size() - 1] == ':' ? kMailto.size() : 0;
}

size_t AddressExtractor::KeptEnd(std::string_view text) const {
  // Found walking forwards, so that a double-byte character is never cut.
  size_t keep = 0;
  for (size_t at = 0; at < text.size();) {
    Mark mark;
    const size_t n = CharAt(text, at, mark);
    const char c = text[at];
    const bool strip = mark == Mark::kBlank || mark == Mark::kSeparator || mark == Mark::kClose ||
                       mark == Mark::kStop || c == '"' || c == '>';
    at += n;
    // Moves past each character worth keeping, so strippable ones inside the text survive and only
    // the run at the end is lost. If all are strippable the result is 0 and Clean ends with an
    // empty text.
    if (!strip) keep = at;
  }
  return keep;
}

// The order decides which reason is given when several apply: a missing local part comes before a
// surplus "@", and both come before the contents of either part.
ExtractReason AddressExtractor::Judge(std::string_view address) const {
  size_t ats = 0;
  const size_t at = DomainAt(address, ats);
  if (at == std::string_view::npos) return ExtractReason::kNoDomain;
  if (at == 0) return ExtractReason::kNoLocal;
  if (ats > 1) return ExtractReason::kSeveralAt;
  if (!LocalPartStands(address, at)) return ExtractReason::kBadLocal;
  const std::string_view domain = address.substr(at + 1);
  if (domain.empty()) return ExtractReason::kNoDomain;
  return domain.front() == '[' ? JudgeLiteral(domain) : JudgeDomain(domain);
}

size_t AddressExtractor::DomainAt(std::string_view address, size_t& ats) const {
  // The last "@" outside quotes begins the domain; a quoted local part may hold one.
  size_t at = std::string_view::npos;
  size_t anyAt = std::string_view::npos;
  bool quoted = false;
  for (size_t i = 0; i < address.size();) {
    Mark mark;
    const size_t n = CharAt(address, i, mark);
    if (address[i] == '"') quoted = !quoted;
    if (address[i] == '@') {
      anyAt = i;
      if (!quoted) {
        at = i;
        ++ats;
      }
    }
    i += n;
  }
  return at == std::string_view::npos ? anyAt : at;
}

bool AddressExtractor::LocalPartStands(std::string_view address, size_t at) const {
  // What would part the local part, read again, must stand in quotes.
  bool quoted = false;
  for (size_t i = 0; i < at;) {
    Mark mark;
    const size_t n = CharAt(address, i, mark);
    const char c = address[i];
    if (c == '"') quoted = !quoted;
    if (!quoted && (c == '<' || c == '>' || mark == Mark::kBlank || mark == Mark::kSeparator ||
                    mark == Mark::kOpen || mark == Mark::kClose)) {
      return false;
    }
    i += n;
  }
  // A quote still open at the "@" fails as well. Stops are not among the marks refused above, so
  // dots pass wherever they stand.
  return !quoted;
}

ExtractReason AddressExtractor::JudgeLiteral(std::string_view domain) const {
  // An address literal: the domain's last character closes it.
  size_t last = 0;
  for (size_t i = 0; i < domain.size();) {
    Mark mark;
    last = i;
    i += CharAt(domain, i, mark);
  }
  // The last character must be a single byte, so a double-byte character whose second byte equals
  // "]" does not close the literal. What stands between the brackets is not examined.
  return last + 1 == domain.size() && domain[last] == ']' ? ExtractReason::kNone
                                                          : ExtractReason::kBadDomain;
}

ExtractReason AddressExtractor::JudgeDomain(std::string_view domain) const {
  size_t labels = 1;
  size_t labelLength = 0;
  for (size_t i = 0; i < domain.size();) {
    Mark mark;
    const size_t n = CharAt(domain, i, mark);
    // The wide full stops from the constructor's table part labels too, so "mail。cn" counts as two
    // labels.
    if (mark == Mark::kStop) {
      if (labelLength == 0) return ExtractReason::kBadDomain;
      ++labels;
      // Other characters beyond ASCII are accepted as part of a label; only ASCII is held to
      // letters, digits and hyphens. The length counts characters and serves just to detect empty
      // labels.
      labelLength = 0;
    } else if (mark != Mark::kNone || (n == 1 && static_cast<unsigned char>(domain[i]) < 0x80 &&
                                       !IsDomainByte(domain[i]))) {
      return ExtractReason::kBadDomain;
    } else {
      ++labelLength;
    }
    i += n;
  }
  if (labelLength == 0) return ExtractReason::kBadDomain;
  return labels < 2 ? ExtractReason::kNoDot : ExtractReason::kNone;
}

// `next` is where the line goes on after the separator that ended this candidate, or npos when
// nothing adjoins it; `commaAfter` tells whether that separator was of the comma kind.
void AddressExtractor::Candidate(std::string_view line, size_t begin, size_t end, size_t next,
                                 bool commaAfter, std::vector<std::string_view>& addresses,
                                 ExtractVerdict& verdict) const {
  const std::string_view raw = line.substr(begin, end - begin);
  if (Find(raw, '@') == std::string_view::npos) return;  // a word of the text
  const std::string_view address = Clean(raw);
  // This reason stands if cleaning leaves no "@" to judge.
  ExtractReason reason = ExtractReason::kNoLocal;
  if (Find(address, '@') != std::string_view::npos) reason = Judge(address);
  if (reason == ExtractReason::kNone) {
    addresses.push_back(address);
    return;
  }
  std::string_view fragment = address.empty() ? raw : address;
  // "zs@163、com": the separator stood where a full stop was meant.
  if (reason == ExtractReason::kNoDot && commaAfter && next != std::string_view::npos &&
      next < line.size() && IsAsciiLetter(line[next])) {
    size_t stop = next;
    while (stop < line.size() && IsAsciiLetter(line[stop])) ++stop;
    // The fragment is a view into `line`, so the pointer difference is its offset. For
    // "zs@163、com" the reported fragment runs from "z" to the last letter of "com", across the
    // separator.
    const size_t from = static_cast<size_t>(fragment.data() - line.data());
    fragment = line.substr(from, stop - from);
    reason = ExtractReason::kBrokenDot;
  }
  // A later failure does not replace the first, and a failure is kept even if other candidates of
  // the line succeed, so the caller can receive addresses and a reason together.
  if (verdict.reason == ExtractReason::kNone) verdict = {reason, fragment};
}

void AddressExtractor::Group(std::string_view line, size_t begin, size_t end, size_t next,
                             bool commaAfter, std::vector<std::string_view>& addresses,
                             ExtractVerdict& verdict) const {
  // A piece with an address in angle brackets is a mailbox: what stands outside the
  // brackets is its display name.
  bool angled = false;
  bool quoted = false;
  // Cut at `end` but not at `begin`, so searches stop at the piece's end while their offsets
  // remain valid in `line`.
  const std::string_view piece = line.substr(0, end);
  for (size_t i = begin; i < end;) {
    Mark mark;
    const char c = line[i];
    i += CharAt(piece, i, mark);
    if (c == '"') quoted = !quoted;
    if (quoted || c != '<') continue;
    // Without a closing ">" the candidate runs to the end of the piece. Only then does it touch
    // the separator, so only then is `next` passed on for the broken-dot test.
    const size_t close = std::min(Find(piece, '>', i), end);
    if (Find(piece.substr(0, close), '@', i) != std::string_view::npos) {
      angled = true;
      Candidate(line, i, close, close < end ? std::string_view::npos : next, commaAfter, addresses,
                verdict);
    }
    i = std::min(close + 1, end);
  }
  if (angled) return;
  // Else every blank-separated word outside quotes may be one.
  quoted = false;
  size_t word = begin;
  for (size_t i = begin; i < end;) {
    Mark mark;
    const size_t n = CharAt(line, i, mark);
    if (line[i] == '"') quoted = !quoted;
    if (mark == Mark::kBlank && !quoted) {
      // A word ended by a blank does not adjoin the separator, so it gets no `next`; only the
      // piece's last word does.
      if (i > word) Candidate(line, word, i, std::string_view::npos, false, addresses, verdict);
      word = i + n;
    }
    i += n;
  }
  if (end > word) Candidate(line, word, end, next, commaAfter, addresses, verdict);
}

ExtractVerdict AddressExtractor::Extract(std::string_view line,
                                         std::vector<std::string_view>& addresses) const {
  if (IsPlainAddress(line)) {
    addresses.push_back(line);
    return {};
  }
  ExtractVerdict verdict;
  // The vector is appended to, never cleared, so success is measured against its size on entry.
  const size_t had = addresses.size();
  bool quoted = false;
  bool angled = false;
  size_t group = 0;
  for (size_t i = 0; i < line.size();) {
    const char c = line[i];
    Mark mark;
    bool comma = false;
    const size_t n = CharAt(line, i, mark, &comma);
    // Separators inside quotes or angle brackets do not cut the line. Quotes within brackets are
    // ignored here, so a stray one there cannot hide the closing ">".
    if (c == '"' && !angled) {
      quoted = !quoted;
    } else if (c == '<' && !quoted) {
      angled = true;
    } else if (c == '>' && !quoted) {
      angled = false;
    } else if (mark == Mark::kSeparator && !quoted && !angled) {
      Group(line, group, i, i + n, comma, addresses, verdict);
      group = i + n;
    }
    i += n;
  }
  // The rest after the last separator, or the whole line if there was none; nothing follows it,
  // hence npos.
  Group(line, group, line.size(), std::string_view::npos, false, addresses, verdict);
  // Reached with no reason set only when no candidate held an "@". An empty line counts as blank,
  // since the loop below then has nothing to disprove it.
  if (addresses.size() == had && verdict.reason == ExtractReason::kNone) {
    bool blank = true;
    for (const char c : line) blank = blank && IsBlankByte(static_cast<unsigned char>(c));
    verdict.reason = blank ? ExtractReason::kEmpty : ExtractReason::kNoAddress;
  }
  return verdict;
}

}  // namespace tolvarix
