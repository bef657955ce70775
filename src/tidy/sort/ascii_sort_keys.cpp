/*
 * Makes the first kBytes bytes of an ASCII text's sort key from small tables, giving the same
 * bytes as the collator without calling it for each text. Derive learns the tables by asking the
 * collator for keys of single characters and pairs, and Check then compares finished prefixes with
 * AppendCollatorKey. Should either fail, valid_ is false and the tables must not be used. For
 * keeps one set of tables per collator.
 */
#include "tidy/sort/ascii_sort_keys.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <random>

#include "common/text_helpers.h"
#include "tidy/sort/collation_keys.h"

namespace tolvarix {
namespace {

constexpr std::uint8_t kLevelSeparator = 0x01;
// These two end a run of characters that share a compressible lead byte: the high one when the
// next lead byte is larger, the low one when it is smaller. The shortened keys thus still compare
// like the full ones.
constexpr std::uint8_t kCompressionLow = 0x03;
constexpr std::uint8_t kCompressionHigh = 0xFF;
constexpr std::uint8_t kMergeSeparator = 0x02;

std::string KeyOf(const icu::Collator& collator, std::u16string_view text) {
  std::string key(text.size() * 8 + 32, '\0');
  for (;;) {
    // getSortKey returns the length it needs even when the buffer is too small, so a second pass
    // with that size succeeds. The length includes the closing zero byte.
    const int32_t len = collator.getSortKey(text.data(), static_cast<int32_t>(text.size()),
                                            reinterpret_cast<std::uint8_t*>(key.data()),
                                            static_cast<int32_t>(key.size()));
    if (len <= 0) return {};
    if (static_cast<size_t>(len) <= key.size()) {
      key.resize(static_cast<size_t>(len));
      return key;
    }
    key.resize(static_cast<size_t>(len));
  }
}

// The primary weights of a key: the bytes before the first level separator.
std::string_view Primaries(std::string_view key) {
  return key.substr(0, std::min(key.find(static_cast<char>(kLevelSeparator)), key.size()));
}

}  // namespace

const AsciiSortKeys& AsciiSortKeys::For(const SystemLocale& locale) {
  // Keyed by the collator; the entry keeps its locale, and so the collator, alive.
  struct Entry {
    SystemLocale locale;
    std::unique_ptr<AsciiSortKeys> keys;
  };
  static std::mutex mutex;
  static std::map<const icu::Collator*, Entry> cache;
  // Held while the tables are built, so a second thread waits instead of building them again.
  // Derive and Check must therefore not call For. Entries are never erased, so the returned
  // reference stays good.
  std::lock_guard<std::mutex> lock(mutex);
  auto it = cache.find(&locale.Collator());
  if (it == cache.end()) {
    it = cache.emplace(&locale.Collator(), Entry{locale, std::make_unique<AsciiSortKeys>(locale)})
             .first;
  }
  return *it->second.keys;
}

AsciiSortKeys::AsciiSortKeys(const SystemLocale& locale) {
  // Check calls Prefix, which reads the tails_ that Derive fills last, so it runs only once Derive
  // has succeeded.
  valid_ = Derive(locale) && Check(locale);
}

bool AsciiSortKeys::Derive(const SystemLocale& locale) {
  const icu::Collator& collator = locale.Collator();
  const std::string empty = KeyOf(collator, u"");
  char16_t weighed = 0;  // some character that has weights
  for (char16_t c = 0; c < 0x80; ++c) {
    // Capitals are given the weights of their small letters below ('A' 0x41 + 0x20 = 'a' 0x61),
    // since the collator is handed folded text.
    if (c >= 'A' && c <= 'Z') continue;
    const std::string key = KeyOf(collator, std::u16string(1, c));
    if (key.empty()) return false;
    if (key == empty) continue;  // ignored at every level
    const std::string_view p = Primaries(key);
    // A character with weights only on later levels, or with more than four primary bytes, does
    // not fit the tables.
    if (p.empty() || p.size() > 4) return false;
    Weight& w = primary_[c];
    std::memcpy(w.bytes, p.data(), p.size());
    w.size = static_cast<std::uint8_t>(p.size());
    if (!weighed) weighed = c;
  }
  for (char c = 'A'; c <= 'Z'; ++c) primary_[static_cast<unsigned char>(c)] = primary_[c + 0x20];
  if (!weighed) return false;

  // Whether a lead byte is compressible shows after it: a character of another lead byte
  // gets a terminator in front.
  std::array<int, 256> seen{};  // 0 unknown, 1 plain, 2 compressible
  for (char16_t c = 0; c < 0x80; ++c) {
    const Weight& wc = primary_[c];
    if (wc.size == 0 || (c >= 'A' && c <= 'Z')) continue;
    for (char16_t d = 0; d < 0x80; ++d) {
      const Weight& wd = primary_[d];
      if (wd.size == 0 || wd.bytes[0] == wc.bytes[0]) continue;
      const std::string key = KeyOf(collator, std::u16string{c, d});
      const std::string_view p = Primaries(key);
      const std::string_view pc(reinterpret_cast<const char*>(wc.bytes), wc.size);
      const std::string_view pd(reinterpret_cast<const char*>(wd.bytes), wd.size);
      int kind = 0;
      // The pair's primaries are either the two weights side by side (plain) or one byte longer,
      // with a terminator between them (compressible). Any other shape means the scheme assumed
      // here does not hold. One partner with another lead byte settles c, but characters sharing a
      // lead byte must agree.
      if (p == std::string(pc) + std::string(pd)) {
        kind = 1;
      } else if (p.size() == pc.size() + 1 + pd.size() && p.starts_with(pc) && p.ends_with(pd)) {
        kind = 2;
      } else {
        return false;
      }
      int& known = seen[wc.bytes[0]];
      if (known && known != kind) return false;
      known = kind;
      break;
    }
  }
  // A lead byte that no pair has tested counts as plain.
  for (int b = 0; b < 256; ++b) compressible_[b] = seen[b] == 2;

  // The other levels after n weighed characters.
  for (size_t n = 0; n <= kBytes; ++n) {
    // One repeated character stands for all: the later levels are taken to depend only on how many
    // weighed characters there are, an assumption that Check puts to the test.
    const std::string key = KeyOf(collator, std::u16string(n, weighed));
    tails_.emplace_back(key.substr(Primaries(key).size()));
  }
  return true;
}

// Writes one collator key from out[at] on, stops at kBytes and returns the new position. `text`
// must be ASCII. Without withSoft, "-" and "'" are skipped, as in the collator's soft input.
size_t AsciiSortKeys::AppendKey(std::string_view text, bool withSoft, std::uint8_t* out,
                                size_t at) const {
  size_t weighed = 0;
  std::uint8_t previousLead = 0;
  for (char c : text) {
    if (!withSoft && (c == '-' || c == '\'')) continue;
    const Weight& w = primary_[static_cast<unsigned char>(c)];
    if (w.size == 0) continue;
    ++weighed;
    const std::uint8_t lead = w.bytes[0];
    size_t from = 0;
    if (lead == previousLead) {
      from = 1;  // the repeated compressible lead byte is left out
    } else {
      if (previousLead != 0) {
        if (lead > previousLead) {
          if (at < kBytes) out[at++] = kCompressionHigh;
        } else if (lead > kMergeSeparator) {
          if (at < kBytes) out[at++] = kCompressionLow;
        }
      }
      // 0 means no run is open, so a plain lead byte is written every time and gets no terminator.
      // For a compressible 2A, the weights 2A 10, 2A 20 and then 50 give 2A 10 20 FF 50.
      previousLead = compressible_[lead] ? lead : 0;
    }
    for (size_t i = from; i < w.size && at < kBytes; ++i) out[at++] = w.bytes[i];
    if (at == kBytes) return at;
  }
  // Every weighed character wrote a byte at least, so fewer than kBytes of them are here.
  const std::string& tail = tails_[weighed];
  for (size_t i = 0; i < tail.size() && at < kBytes; ++i) {
    out[at++] = static_cast<std::uint8_t>(tail[i]);
  }
  return at;
}

// Lays the parts out in the order of AppendCollatorKey: key without soft characters, key of the
// whole text, lowered text. A result below kBytes means the entire key is present; kBytes itself
// may also mean that it was cut.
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
// the collator makes.
bool AsciiSortKeys::Check(const SystemLocale& locale) const {
  std::vector<std::string> samples{""};
  for (int a = 1; a < 0x80; ++a) {
    samples.emplace_back(1, static_cast<char>(a));
    for (int b = 1; b < 0x80; ++b) samples.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  // The fixed seed gives the same samples on every run, so the verdict for a given collator does
  // not vary. Lengths run from 0 to 39, and about one character in eight is drawn from all of 1 to
  // 127.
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
    key.clear();
    AppendCollatorKey(s, KeyPart::kWhole, locale, key);
    std::uint8_t expected[kBytes] = {};
    std::memcpy(expected, key.data(), std::min(key.size(), kBytes));
    std::uint8_t made[kBytes];
    const size_t length = Prefix(s, made);
    if (std::memcmp(made, expected, kBytes) != 0) return false;
    // The bytes alone do not settle it: zero padding could hide a wrong length, and callers rely
    // on the length to tell a whole key from a cut one.
    if (length != std::min(key.size(), kBytes)) return false;
  }
  return true;
}

}  // namespace tolvarix
