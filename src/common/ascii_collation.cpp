/*
 * Builds byte-sized weights for ASCII characters by asking the collator to order them, then orders
 * texts and makes sort prefixes from those tables alone. The constructor ranks the characters,
 * derives the table without "-" and "'", and lets Check decide whether the result is valid.
 * Compare and Prefix go through the same three stages: weights without the soft characters, all
 * weights, then lowered bytes. ComparePlain is a shortcut for texts that IsPlain accepts.
 */
#include "common/ascii_collation.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "common/text_helpers.h"

namespace tolvarix {

namespace {

// The folded ASCII alphabet: every byte below 0x80 but the capitals.
std::vector<char16_t> FoldedAlphabet() {
  std::vector<char16_t> alphabet;
  for (char16_t c = 0; c < 0x80; ++c) {
    if (!(c >= 'A' && c <= 'Z')) alphabet.push_back(c);
  }
  return alphabet;
}

}  // namespace

AsciiCollation::AsciiCollation(const Collation& collator) {
  if (!collator.WeighsAsciiOneByOne()) return;
  const std::vector<char16_t> alphabet = FoldedAlphabet();
  auto order = [&collator](std::u16string_view a, std::u16string_view b) {
    return collator.Compare(a, b);
  };
  // Rank the characters the collator does not ignore by their order as single characters.
  std::vector<char16_t> weighed;
  for (char16_t c : alphabet) {
    // A character that compares equal to the empty text is ignored by the collator; it gets no
    // rank and keeps weight 0.
    if (order(std::u16string_view(&c, 1), u"") != 0) weighed.push_back(c);
  }
  std::stable_sort(weighed.begin(), weighed.end(), [&](char16_t a, char16_t b) {
    return order(std::u16string_view(&a, 1), std::u16string_view(&b, 1)) < 0;
  });
  std::uint8_t rank = 0;
  for (size_t i = 0; i < weighed.size(); ++i) {
    // Characters the collator holds equal share a rank. Ranks start at 1, as 0 means ignored, and
    // the folded alphabet has 128 - 26 = 102 characters, so a byte is enough.
    if (i == 0 ||
        order(std::u16string_view(&weighed[i - 1], 1), std::u16string_view(&weighed[i], 1)) != 0) {
      ++rank;
    }
    full_[weighed[i]] = rank;
  }
  for (char c = 'A'; c <= 'Z'; ++c) full_[static_cast<unsigned char>(c)] = full_[c + 0x20];
  // One rank per weighed character means no ties; with a tie the last rank is below the count.
  distinct_ = rank == weighed.size();
  withoutSoft_ = full_;
  withoutSoft_['-'] = 0;
  withoutSoft_['\''] = 0;
  valid_ = Check(collator);
}

// The weights must order strings exactly as the collator does: every string of up to two
// characters, and a set of longer random ones, sorted by the weights, must stand in the
// collator's order too.
bool AsciiCollation::Check(const Collation& collator) const {
  std::vector<std::string> samples{""};
  std::string alphabet;
  for (int c = 0; c < 0x80; ++c) {
    if (!(c >= 'A' && c <= 'Z')) alphabet += static_cast<char>(c);
  }
  for (char a : alphabet) {
    samples.emplace_back(1, a);
    for (char b : alphabet) samples.push_back(std::string{a, b});
  }
  // The fixed seed gives the same samples on every run, so a given collator gets the same verdict
  // each time.
  std::mt19937 random(20240531);
  const std::string common = "abcdez019.-_'@ +";
  for (int i = 0; i < 20000; ++i) {
    std::string s;
    const size_t len = 3 + random() % 10;
    for (size_t k = 0; k < len; ++k) {
      s += random() % 4 == 0 ? alphabet[random() % alphabet.size()]
                             : common[random() % common.size()];
    }
    samples.push_back(std::move(s));
  }
  auto level = [this](const std::string& a, const std::string& b) {
    return CompareLevel(a, b, full_);
  };
  std::sort(samples.begin(), samples.end(),
            [&](const std::string& a, const std::string& b) { return level(a, b) < 0; });
  auto utf16 = [](const std::string& s) { return std::u16string(s.begin(), s.end()); };
  std::u16string previous = utf16(samples[0]);
  for (size_t i = 1; i < samples.size(); ++i) {
    std::u16string current = utf16(samples[i]);
    // Comparing neighbours is enough, since order carries along the sorted list. Ties must agree
    // too, not only the direction.
    const int expected = collator.Compare(previous, current);
    const int mine = level(samples[i - 1], samples[i]);
    if ((mine == 0) != (expected == 0) || (mine < 0) != (expected < 0)) return false;
    previous = std::move(current);
  }
  return true;
}

// Walks both texts past characters of weight 0. A text that has ended yields 0, below every real
// weight, so "ab" sorts before "abc".
int AsciiCollation::CompareLevel(std::string_view a, std::string_view b,
                                 const std::array<std::uint8_t, 256>& weight) const {
  size_t i = 0, j = 0;
  for (;;) {
    std::uint8_t wa = 0, wb = 0;
    while (i < a.size() && (wa = weight[static_cast<unsigned char>(a[i])]) == 0) ++i;
    while (j < b.size() && (wb = weight[static_cast<unsigned char>(b[j])]) == 0) ++j;
    if (wa != wb) return wa < wb ? -1 : 1;
    if (wa == 0) return 0;  // both ended
    ++i;
    ++j;
  }
}

// Both texts must be ASCII: bytes from 0x80 up have weight 0 and would be skipped. "co-op" and
// "coop" tie in the first pass; the second sets "-" against "o" if "-" has a weight, otherwise the
// byte loop does.
int AsciiCollation::Compare(std::string_view a, std::string_view b) const {
  if (int c = CompareLevel(a, b, withoutSoft_)) return c;
  if (int c = CompareLevel(a, b, full_)) return c;
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = static_cast<unsigned char>(LowerByte(a[i]));
    const unsigned char cb = static_cast<unsigned char>(LowerByte(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

bool AsciiCollation::IsPlain(std::string_view text) const {
  if (!distinct_) return false;
  for (char c : text) {
    if (withoutSoft_[static_cast<unsigned char>(c)] == 0) return false;
  }
  return true;
}

int AsciiCollation::ComparePlain(std::string_view a, std::string_view b, size_t skip) const {
  const size_t n = std::min(a.size(), b.size());
  size_t i = std::min(skip, n);
  // Identical bytes are equal folded too: skip them a word at a time.
  while (i + 8 <= n && std::memcmp(a.data() + i, b.data() + i, 8) == 0) i += 8;
  for (; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[i]);
    // Different bytes of equal weight are here the two cases of one letter, such as "A" and "a",
    // so the scan goes on.
    if (ca != cb && full_[ca] != full_[cb]) return full_[ca] < full_[cb] ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Lays the stages of Compare out one after another, so comparing two prefixes bytewise agrees with
// Compare wherever they differ. "a-b", with all three characters weighed, gives the weights of a
// and b, 0, the weights of a, "-" and b, 0, then the bytes "a-b". Equal prefixes settle nothing
// when the key was cut at n.
void AsciiCollation::Prefix(std::string_view text, std::uint8_t* out, size_t n) const {
  size_t k = 0;
  for (const auto* weight : {&withoutSoft_, &full_}) {
    for (size_t i = 0; i < text.size() && k < n; ++i) {
      if (std::uint8_t w = (*weight)[static_cast<unsigned char>(text[i])]) out[k++] = w;
    }
    // The 0 is below every weight, so a text whose weights end first sorts first, as in
    // CompareLevel.
    if (k < n) out[k++] = 0;
  }
  for (size_t i = 0; i < text.size() && k < n; ++i) {
    out[k++] = static_cast<std::uint8_t>(LowerByte(text[i]));
  }
  while (k < n) out[k++] = 0;
}

}  // namespace tolvarix
