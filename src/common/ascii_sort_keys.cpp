#include "common/ascii_sort_keys.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "common/compare_no_case.h"
#include "common/sort_key_layout.h"
#include "common/text_helpers.h"

namespace tolvarix {
namespace {

using sort_key_layout::AppendPrimaryWeight;
using sort_key_layout::KeyOf;
using sort_key_layout::kLevelSeparator;
using sort_key_layout::Primaries;
using sort_key_layout::WholeKeyOf;

// How a pair of characters of different lead bytes is keyed: their primaries one after
// the other (1), with a terminator between (2: the first lead byte is compressible), or
// otherwise (0: no table can say).
int PairKind(std::string_view pair, std::string_view first, std::string_view second) {
  if (pair.size() == first.size() + second.size() && pair.starts_with(first) &&
      pair.ends_with(second)) {
    return 1;
  }
  if (pair.size() == first.size() + 1 + second.size() && pair.starts_with(first) &&
      pair.ends_with(second)) {
    return 2;
  }
  return 0;
}

bool IsCapital(char16_t c) { return c >= 'A' && c <= 'Z'; }

}  // namespace

AsciiSortKeys::AsciiSortKeys(const SystemLocale& locale) {
  // The tables follow ICU's layout of keys; only a collator that says so may have them.
  valid_ = locale.Collator().WeighsAsciiOneByOne() && Derive(locale.Collator()) && Check(locale);
}

bool AsciiSortKeys::Derive(const Collation& collator) {
  const char16_t weighed = DerivePrimaries(collator);
  if (!weighed || !DeriveCompression(collator)) return false;
  // The other levels after n weighed characters.
  for (size_t n = 0; n <= kBytes; ++n) {
    const std::string key = KeyOf(collator, std::u16string(n, weighed));
    tails_.emplace_back(key.substr(Primaries(key).size()));
  }
  return true;
}

char16_t AsciiSortKeys::DerivePrimaries(const Collation& collator) {
  const std::string empty = KeyOf(collator, u"");
  char16_t weighed = 0;
  for (char16_t c = 0; c < 0x80; ++c) {
    if (IsCapital(c)) continue;
    const std::string key = KeyOf(collator, std::u16string(1, c));
    if (key.empty()) return 0;
    if (key == empty) continue;  // ignored at every level
    const std::string_view p = Primaries(key);
    if (p.empty() || p.size() > 4) return 0;
    Weight& w = primary_[c];
    std::memcpy(w.bytes, p.data(), p.size());
    w.size = static_cast<std::uint8_t>(p.size());
    if (!weighed) weighed = c;
  }
  for (char c = 'A'; c <= 'Z'; ++c) primary_[static_cast<unsigned char>(c)] = primary_[c + 0x20];
  distinctPrimaries_ = true;
  for (char16_t a = 0; a < 0x80; ++a) {
    for (char16_t b = a + 1; b < 0x80; ++b) {
      const Weight &x = primary_[a], &y = primary_[b];
      if (IsCapital(a) || IsCapital(b) || x.size == 0 || x.size != y.size) continue;
      if (std::memcmp(x.bytes, y.bytes, x.size) == 0) distinctPrimaries_ = false;
    }
  }
  return weighed;
}

bool AsciiSortKeys::PrefixIsWhole(std::string_view text, const std::uint8_t* prefix) const {
  if (!distinctPrimaries_) return false;
  for (char c : text) {
    if (c == '-' || c == '\'' || primary_[static_cast<unsigned char>(c)].size == 0) return false;
  }
  // Primary weights hold no level separator: the first one ends them. Equal primary parts
  // are equal primary weights, which here are equal folded characters.
  return std::memchr(prefix, kLevelSeparator, kBytes) != nullptr;
}

bool AsciiSortKeys::DeriveCompression(const Collation& collator) {
  // Whether a lead byte is compressible shows after it: a character of another lead byte
  // gets a terminator in front.
  std::array<int, 256> seen{};  // 0 unknown, 1 plain, 2 compressible
  auto primaries = [this](char16_t c) {
    return std::string_view(reinterpret_cast<const char*>(primary_[c].bytes), primary_[c].size);
  };
  for (char16_t c = 0; c < 0x80; ++c) {
    if (primary_[c].size == 0 || IsCapital(c)) continue;
    // The first character of another lead byte tells.
    char16_t d = 0;
    while (d < 0x80 && (primary_[d].size == 0 || primary_[d].bytes[0] == primary_[c].bytes[0])) ++d;
    if (d == 0x80) continue;
    const std::string key = KeyOf(collator, std::u16string{c, d});
    const int kind = PairKind(Primaries(key), primaries(c), primaries(d));
    int& known = seen[primary_[c].bytes[0]];
    if (kind == 0 || (known && known != kind)) return false;
    known = kind;
  }
  for (int b = 0; b < 256; ++b) compressible_[b] = seen[b] == 2;
  return true;
}

size_t AsciiSortKeys::AppendKey(std::string_view text, bool withSoft, std::uint8_t* out,
                                size_t at) const {
  size_t weighed = 0;
  std::uint8_t previousLead = 0;
  for (char c : text) {
    if (!withSoft && (c == '-' || c == '\'')) continue;
    const Weight& w = primary_[static_cast<unsigned char>(c)];
    if (w.size == 0) continue;
    ++weighed;
    at = AppendPrimaryWeight(w.bytes, w.size, compressible_, previousLead, out, at, kBytes);
    if (at == kBytes) return at;
  }
  // Every weighed character wrote a byte at least, so fewer than kBytes of them are here.
  const std::string& tail = tails_[weighed];
  for (size_t i = 0; i < tail.size() && at < kBytes; ++i) {
    out[at++] = static_cast<std::uint8_t>(tail[i]);
  }
  return at;
}

size_t AsciiSortKeys::Prefix(std::string_view text, std::uint8_t* out) const {
  size_t at = AppendKey(text, false, out, 0);
  if (at < kBytes) at = AppendKey(text, true, out, at);
  for (size_t i = 0; i < text.size() && at < kBytes; ++i) {
    out[at++] = static_cast<std::uint8_t>(LowerByte(text[i]));
  }
  const size_t length = at;
  while (at < kBytes) out[at++] = 0;
  return length;
}

// Every text of up to two characters and a few thousand longer ones, against the keys
// the collator makes of them.
bool AsciiSortKeys::Check(const SystemLocale& locale) const {
  std::vector<std::string> samples{""};
  for (int a = 1; a < 0x80; ++a) {
    samples.emplace_back(1, static_cast<char>(a));
    for (int b = 1; b < 0x80; ++b) samples.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  std::mt19937 random(20261221);
  const std::string common = "abcdefghijklmnopqrstuvwxyzABCZ0123456789.-_'@+ \t";
  for (int i = 0; i < 6000; ++i) {
    std::string s;
    const size_t len = random() % 40;
    for (size_t k = 0; k < len; ++k) {
      s += random() % 8 == 0 ? static_cast<char>(1 + random() % 0x7F)
                             : common[random() % common.size()];
    }
    samples.push_back(std::move(s));
  }
  std::string key;
  for (const std::string& s : samples) {
    WholeKeyOf(s, locale, key);
    std::uint8_t expected[kBytes] = {};
    std::memcpy(expected, key.data(), std::min(key.size(), kBytes));
    std::uint8_t made[kBytes];
    const size_t length = Prefix(s, made);
    if (std::memcmp(made, expected, kBytes) != 0) return false;
    if (length != std::min(key.size(), kBytes)) return false;
  }
  return true;
}

}  // namespace tolvarix
