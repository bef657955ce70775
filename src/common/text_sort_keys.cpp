#include "common/text_sort_keys.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "common/code_page.h"
#include "common/compare_no_case.h"
#include "common/platform/unicode_text.h"
#include "common/sort_key_layout.h"

namespace tolvarix {
namespace {

using sort_key_layout::AppendPrimaryWeight;
using sort_key_layout::KeyOf;
using sort_key_layout::Primaries;
using sort_key_layout::WholeKeyOf;

constexpr char32_t kUnits = 0x10000;

bool IsSoft(char32_t c) { return c == U'-' || c == U'\''; }

}  // namespace

TextSortKeys::TextSortKeys(const SystemLocale& locale) {
  // Prefix serves the check, so the tables are valid while they are checked.
  valid_ = locale.Page().IsUtf8() && Derive(locale.Collator());
  valid_ = valid_ && Check(locale);
  if (!valid_) weights_.clear();
}

bool TextSortKeys::DeriveTails(const Collation& collator) {
  // The other levels after n plain characters, from a character that weighs nothing else.
  if (!collator.WeighsAlone(u'x')) return false;
  for (size_t n = 0; n <= kBytes; ++n) {
    const std::string key = KeyOf(collator, std::u16string(n, u'x'));
    tails_.emplace_back(key.substr(Primaries(key).size()));
  }
  return tails_[1] != tails_[2];  // else the count would not show
}

TextSortKeys::Weight TextSortKeys::WeighOne(const Collation& collator, char16_t c,
                                            std::string_view empty, int& vote) const {
  Weight w;
  vote = 0;
  if ((c >= 0xD800 && c <= 0xDFFF) || !collator.WeighsAlone(c)) return w;
  const std::u16string one(1, c);
  const std::string key = KeyOf(collator, one);
  if (key == empty) {
    w.kind = Kind::kIgnored;
    return w;
  }
  const std::string p(Primaries(key));
  if (p.empty() || p.size() > 4) return w;
  // What the repeat does says whether the lead byte is compressible.
  const std::string twice = KeyOf(collator, one + one);
  const std::string_view pp = Primaries(twice);
  if (pp == p + p) vote = -1;
  if (pp == p + p.substr(1)) vote = 1;
  if (vote == 0) return w;
  std::memcpy(w.bytes, p.data(), p.size());
  w.size = static_cast<std::uint8_t>(p.size());
  w.kind = key.substr(p.size()) == tails_[1] ? Kind::kPlain : Kind::kWeighed;
  return w;
}

void TextSortKeys::MarkDistinct(std::vector<Weight>& folded) {
  // A plain character weighs one primary weight and the common rest; one whose weight no
  // other plain character shares is told by it alone.
  std::vector<std::pair<std::uint64_t, char32_t>> plainWeights;
  for (char32_t f = 0; f < kUnits; ++f) {
    const Weight& w = folded[f];
    if (w.kind != Kind::kPlain) continue;
    std::uint64_t packed = w.size;
    for (size_t i = 0; i < w.size; ++i) packed = packed << 8 | w.bytes[i];
    plainWeights.emplace_back(packed, f);
  }
  std::sort(plainWeights.begin(), plainWeights.end());
  const size_t n = plainWeights.size();
  for (size_t i = 0; i < n; ++i) {
    const std::uint64_t packed = plainWeights[i].first;
    const bool shared = (i > 0 && plainWeights[i - 1].first == packed) ||
                        (i + 1 < n && plainWeights[i + 1].first == packed);
    folded[plainWeights[i].second].distinct = !shared;
  }
}

bool TextSortKeys::Derive(const Collation& collator) {
  if (!DeriveTails(collator)) return false;
  const std::string empty = KeyOf(collator, u"");
  // Each folded character's weights, and what its repeat says of its lead byte.
  std::vector<Weight> folded(kUnits);
  std::vector<int> votes(kUnits);
  std::array<int, 256> byLead{};  // > 0: compressible, < 0: not
  for (char32_t c = 0; c < kUnits; ++c) {
    folded[c] = WeighOne(collator, static_cast<char16_t>(c), empty, votes[c]);
    if (votes[c]) byLead[folded[c].bytes[0]] += votes[c];
  }
  for (int b = 0; b < 256; ++b) compressible_[b] = byLead[b] > 0;
  MarkDistinct(folded);

  // By the character before folding; a character whose repeat disagrees with its lead
  // byte's verdict is left to the collator.
  weights_.assign(kUnits, Weight{});
  for (char32_t c = 0; c < kUnits; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    const char32_t f =
        c < 0x80 ? static_cast<char32_t>(c >= 'A' && c <= 'Z' ? c + 0x20 : c) : FoldCase(c);
    if (f >= kUnits) continue;
    const Weight& w = folded[f];
    if (w.size && (votes[f] > 0) != compressible_[w.bytes[0]]) continue;
    weights_[c] = w;
    weights_[c].folded = static_cast<char16_t>(f);
  }
  return true;
}

bool TextSortKeys::KnownFrom(std::string_view text, size_t i) const {
  while (i < text.size()) {
    const char32_t c = NextUtf8(text, i);
    if (c >= kUnits || weights_[c].kind == Kind::kUnknown) return false;
  }
  return true;
}

size_t TextSortKeys::AppendKey(std::string_view text, bool withSoft, std::uint8_t* out, size_t at,
                               bool* told) const {
  size_t weighed = 0;
  std::uint8_t previousLead = 0;
  bool plain = true, distinct = true;
  for (size_t i = 0; i < text.size();) {
    const char32_t c = NextUtf8(text, i);
    if (!withSoft && IsSoft(c)) {
      distinct = false;
      continue;
    }
    if (c >= kUnits) return kUnknown;
    const Weight& w = weights_[c];
    if (w.kind == Kind::kIgnored) {
      distinct = false;
      continue;
    }
    if (w.kind == Kind::kUnknown) return kUnknown;
    plain = plain && w.kind == Kind::kPlain;
    distinct = distinct && w.distinct;
    ++weighed;
    at = AppendPrimaryWeight(w.bytes, w.size, compressible_, previousLead, out, at, kBytes);
    // The rest must still be known: a character the tables lack may join the ones before
    // it in a way no table shows.
    if (at == kBytes) return KnownFrom(text, i) ? at : kUnknown;
  }
  // Every weighed character wrote a byte at least, so fewer than kBytes of them are here.
  if (!plain) return kUnknown;
  // The primary weights end within the prefix: for characters each told by its weight,
  // with nothing left out, they are the text.
  if (told) *told = distinct;
  const std::string& tail = tails_[weighed];
  for (size_t i = 0; i < tail.size() && at < kBytes; ++i) {
    out[at++] = static_cast<std::uint8_t>(tail[i]);
  }
  return at;
}

size_t TextSortKeys::Prefix(std::string_view text, std::uint8_t* out, bool* told) const {
  if (told) *told = false;
  if (!valid_) return 0;
  size_t at = AppendKey(text, false, out, 0, told);
  if (at == kUnknown) return 0;
  if (at < kBytes) {
    // The whole text was read: every character is known. The key of the whole text
    // follows, the same key again where the text holds no "-" or "'".
    const size_t soft = at;
    if (text.find_first_of("-'") == std::string_view::npos) {
      for (size_t i = 0; i < soft && at < kBytes; ++i) out[at++] = out[i];
    } else {
      at = AppendKey(text, true, out, at, nullptr);
    }
    // Then the folded code points.
    std::string utf8;
    for (size_t i = 0; i < text.size() && at < kBytes;) {
      utf8.clear();
      AppendUtf8(weights_[NextUtf8(text, i)].folded, utf8);
      for (size_t k = 0; k < utf8.size() && at < kBytes; ++k) {
        out[at++] = static_cast<std::uint8_t>(utf8[k]);
      }
    }
  }
  const size_t length = at;
  while (at < kBytes) out[at++] = 0;
  return length;
}

// Pairs of characters of every lead byte and a few thousand longer texts, against the
// keys the collator makes of them.
std::vector<std::string> TextSortKeys::Samples() const {
  std::vector<char32_t> known, byLead;
  std::array<int, 256> seen{};
  for (char32_t c = 0; c < kUnits; ++c) {
    const Weight& w = weights_[c];
    if (w.kind == Kind::kUnknown) continue;
    known.push_back(c);
    const int lead = w.size ? w.bytes[0] : 0;
    if (seen[lead]++ == 0) byLead.push_back(c);
  }
  if (known.empty()) return {};
  std::vector<std::string> samples;
  auto utf8 = [](std::initializer_list<char32_t> cs) {
    std::string s;
    for (char32_t c : cs) AppendUtf8(c, s);
    return s;
  };
  // Each pair of lead bytes meets before, inside and after runs that fill the prefix, and
  // alone, where the other levels follow.
  std::mt19937 random(20261221);
  const std::string filler(20, 'x'), lead(8, 'x');
  for (char32_t a : byLead) {
    for (int k = 0; k < 8; ++k) {
      const std::string pair = utf8({a, byLead[random() % byLead.size()]});
      samples.push_back(pair + filler);
      samples.push_back(lead);
      samples.back() += pair;
      samples.back() += filler;
      samples.push_back(filler.substr(random() % 20) + pair);
    }
  }
  const std::u32string common = U"abcxyz019.-_'@+ ";
  for (int i = 0; i < 6000; ++i) {
    std::string s;
    const size_t len = random() % 32;
    for (size_t k = 0; k < len; ++k) {
      const unsigned pick = random() % 4;
      const char32_t c = pick == 0   ? common[random() % common.size()]
                         : pick == 1 ? byLead[random() % byLead.size()]
                                     : known[random() % known.size()];
      AppendUtf8(c, s);
    }
    samples.push_back(std::move(s));
  }
  return samples;
}

bool TextSortKeys::Check(const SystemLocale& locale) const {
  const std::vector<std::string> samples = Samples();
  if (samples.empty()) return false;
  std::string key;
  for (const std::string& s : samples) {
    std::uint8_t made[kBytes];
    const size_t length = Prefix(s, made);
    if (length == 0) continue;
    WholeKeyOf(s, locale, key);
    std::uint8_t expected[kBytes] = {};
    std::memcpy(expected, key.data(), std::min(key.size(), kBytes));
    if (length != std::min(key.size(), kBytes) || std::memcmp(made, expected, kBytes) != 0)
      return false;
  }
  return true;
}

}  // namespace tolvarix
