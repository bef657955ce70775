#include "collation_keys.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <random>
#include <stdexcept>

#include <unicode/tblcoll.h>
#include <unicode/ucol.h>
#include <unicode/uniset.h>
#include <unicode/usetiter.h>

#include "compare_no_case.h"
#include "frame_host.h"
#include "parallel_work.h"
#include "text_helpers.h"

namespace tolvarix {
namespace {

constexpr size_t kBlock = kYieldInterval;

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 0x20) : c; }

// Appends the collator's sort key of `text`, terminator included.
void AppendSortKey(const icu::Collator& collator, const std::u16string& text, std::string& out) {
  const size_t at = out.size();
  size_t room = text.size() * 4 + 16;
  for (;;) {
    out.resize(at + room);
    int32_t len = collator.getSortKey(text.data(), static_cast<int32_t>(text.size()),
                                      reinterpret_cast<std::uint8_t*>(out.data() + at),
                                      static_cast<int32_t>(room));
    if (len <= 0) {
      out.resize(at);
      break;
    }
    if (static_cast<size_t>(len) <= room) {
      out.resize(at + static_cast<size_t>(len));
      break;
    }
    room = static_cast<size_t>(len);
  }
  // The key must end in its 0x00 so that the next part cannot run into it.
  if (out.size() == at || out.back() != '\0') out += '\0';
}

void LoadPrefix(const std::uint8_t* bytes, SortRecord& record) {
  for (size_t w = 0; w < kPrefixWords; ++w) {
    std::uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i) v = (v << 8) | bytes[w * 8 + i];
    record.prefix[w] = v;
  }
}

void KeyPrefix(std::string_view key, SortRecord& record) {
  std::uint8_t bytes[kPrefixBytes] = {};
  std::memcpy(bytes, key.data(), std::min(key.size(), kPrefixBytes));
  LoadPrefix(bytes, record);
}

int CompareBytes(const std::uint8_t* a, size_t na, const std::uint8_t* b, size_t nb) {
  int c = std::memcmp(a, b, std::min(na, nb));
  if (c != 0) return c < 0 ? -1 : 1;
  return na < nb ? -1 : (na > nb ? 1 : 0);
}

bool BothPlain(std::uint32_t a, std::uint32_t b) {
  return (a == kPlainSlot || a == kShortPlainSlot) && (b == kPlainSlot || b == kShortPlainSlot);
}

}  // namespace

// ---- AsciiCollation ------------------------------------------------------------------

const AsciiCollation& AsciiCollation::For(const SystemLocale& locale) {
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<AsciiCollation>> cache;
  std::lock_guard<std::mutex> lock(mutex);
  auto& slot = cache[locale.CollationLocale()];
  if (!slot) slot = std::make_unique<AsciiCollation>(locale.Collator());
  return *slot;
}

AsciiCollation::AsciiCollation(const icu::Collator& collator) {
  // The folded ASCII alphabet: every byte below 0x80 but the capitals.
  std::vector<char16_t> alphabet;
  for (char16_t c = 0; c < 0x80; ++c) {
    if (!(c >= 'A' && c <= 'Z')) alphabet.push_back(c);
  }
  // Contractions or expansions among these characters cannot be weighed one by one.
  if (const auto* rules = dynamic_cast<const icu::RuleBasedCollator*>(&collator)) {
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeSet contractions, expansions;
    ucol_getContractionsAndExpansions(rules->toUCollator(), contractions.toUSet(),
                                      expansions.toUSet(), true, &status);
    if (U_FAILURE(status)) return;
    for (icu::UnicodeSetIterator it(contractions); it.next();) {
      const icu::UnicodeString& s = it.getString();
      bool ascii = true;
      for (int32_t i = 0; i < s.length(); ++i) ascii = ascii && s[i] < 0x80;
      if (ascii) return;
    }
    for (char16_t c : alphabet) {
      if (expansions.contains(c)) return;
    }
  } else {
    return;
  }
  UErrorCode status = U_ZERO_ERROR;
  if (collator.getAttribute(UCOL_ALTERNATE_HANDLING, status) != UCOL_NON_IGNORABLE ||
      collator.getAttribute(UCOL_NUMERIC_COLLATION, status) != UCOL_OFF || U_FAILURE(status)) {
    return;
  }

  auto order = [&collator](const icu::UnicodeString& a, const icu::UnicodeString& b) {
    UErrorCode st = U_ZERO_ERROR;
    return collator.compare(a, b, st);
  };
  // Rank the characters the collator does not ignore by their order as single characters.
  const icu::UnicodeString empty;
  std::vector<char16_t> weighed;
  for (char16_t c : alphabet) {
    if (order(icu::UnicodeString(c), empty) != UCOL_EQUAL) weighed.push_back(c);
  }
  std::stable_sort(weighed.begin(), weighed.end(), [&](char16_t a, char16_t b) {
    return order(icu::UnicodeString(a), icu::UnicodeString(b)) == UCOL_LESS;
  });
  std::uint8_t rank = 0;
  for (size_t i = 0; i < weighed.size(); ++i) {
    if (i == 0 ||
        order(icu::UnicodeString(weighed[i - 1]), icu::UnicodeString(weighed[i])) != UCOL_EQUAL) {
      ++rank;
    }
    full_[weighed[i]] = rank;
  }
  for (char c = 'A'; c <= 'Z'; ++c) full_[static_cast<unsigned char>(c)] = full_[c + 0x20];
  distinct_ = rank == weighed.size();
  withoutSoft_ = full_;
  withoutSoft_['-'] = 0;
  withoutSoft_['\''] = 0;
  valid_ = Check(collator);
}

// The weights must order strings exactly as the collator does: every string of up to two
// characters, and a set of longer random ones, sorted by the weights, must stand in the
// collator's order too.
bool AsciiCollation::Check(const icu::Collator& collator) const {
  std::vector<std::string> samples{""};
  std::string alphabet;
  for (int c = 0; c < 0x80; ++c) {
    if (!(c >= 'A' && c <= 'Z')) alphabet += static_cast<char>(c);
  }
  for (char a : alphabet) {
    samples.emplace_back(1, a);
    for (char b : alphabet) samples.push_back(std::string{a, b});
  }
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
  auto utf16 = [](const std::string& s) {
    icu::UnicodeString u;
    for (char c : s) u.append(static_cast<char16_t>(c));
    return u;
  };
  icu::UnicodeString previous = utf16(samples[0]);
  for (size_t i = 1; i < samples.size(); ++i) {
    icu::UnicodeString current = utf16(samples[i]);
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult expected = collator.compare(previous, current, status);
    const int mine = level(samples[i - 1], samples[i]);
    if (U_FAILURE(status)) return false;
    if ((mine == 0) != (expected == UCOL_EQUAL) || (mine < 0) != (expected == UCOL_LESS)) {
      return false;
    }
    previous = current;
  }
  return true;
}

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

int AsciiCollation::Compare(std::string_view a, std::string_view b) const {
  if (int c = CompareLevel(a, b, withoutSoft_)) return c;
  if (int c = CompareLevel(a, b, full_)) return c;
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const unsigned char ca = static_cast<unsigned char>(LowerAscii(a[i]));
    const unsigned char cb = static_cast<unsigned char>(LowerAscii(b[i]));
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
    if (ca != cb && full_[ca] != full_[cb]) return full_[ca] < full_[cb] ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

void AsciiCollation::Prefix(std::string_view text, std::uint8_t* out, size_t n) const {
  size_t k = 0;
  for (const auto* weight : {&withoutSoft_, &full_}) {
    for (size_t i = 0; i < text.size() && k < n; ++i) {
      if (std::uint8_t w = (*weight)[static_cast<unsigned char>(text[i])]) out[k++] = w;
    }
    if (k < n) out[k++] = 0;
  }
  for (size_t i = 0; i < text.size() && k < n; ++i) {
    out[k++] = static_cast<std::uint8_t>(LowerAscii(text[i]));
  }
  while (k < n) out[k++] = 0;
}

// ---- keys -------------------------------------------------------------------------------

std::string_view KeyText(std::string_view entry, KeyPart part) {
  if (part == KeyPart::kWhole) return entry;
  const size_t at = entry.find('@');
  return at == std::string_view::npos ? entry : entry.substr(at + 1);
}

void AppendCollatorKey(std::string_view text, KeyPart part, const SystemLocale& locale,
                       std::string& out) {
  struct Scratch {
    std::string raised;
    std::u32string folded;
    std::u16string withoutSoft, full;
  };
  thread_local Scratch s;
  if (part == KeyPart::kDomain) {
    s.raised.assign(text);
    FoldInPlace(s.raised);
    text = s.raised;
  }
  s.folded.clear();
  AppendFoldedCodePoints(text, locale.Page(), s.folded);
  s.withoutSoft.clear();
  s.full.clear();
  CollatorInputs(s.folded, s.withoutSoft, s.full);
  AppendSortKey(locale.Collator(), s.withoutSoft, out);
  AppendSortKey(locale.Collator(), s.full, out);
  for (char32_t c : s.folded) AppendUtf8(c, out);
}

struct CollationKeySet::Block {
  std::string arena;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;  // offset, size in arena
};

CollationKeySet::CollationKeySet(std::span<const AddressList::Entry> entries, KeyPart part,
                                 const SystemLocale& locale, WorkerPool& pool,
                                 const std::function<void(size_t)>& beforeBlock)
    : entries_(entries), part_(part), locale_(locale), ascii_(AsciiCollation::For(locale)) {
  const size_t n = entries.size();
  if (n >= kShortPlainSlot) throw std::length_error("too many entries to sort");
  records_.resize(n);
  const size_t blocks = (n + kBlock - 1) / kBlock;
  std::vector<Block> built(blocks);
  ForEachBlock(pool, n, kBlock, false, beforeBlock, [&](size_t begin, size_t end) {
    Block& block = built[begin / kBlock];
    for (size_t i = begin; i < end; ++i) {
      SortRecord& r = records_[i];
      r.index = static_cast<std::uint32_t>(i);
      const size_t at = block.arena.size();
      if (!KeyOf(KeyText(entries[i].View(), part), r, block.arena)) continue;
      r.slot = static_cast<std::uint32_t>(block.keys.size());
      block.keys.emplace_back(static_cast<std::uint32_t>(at),
                              static_cast<std::uint32_t>(block.arena.size() - at));
    }
  });

  // Number the collator keys across blocks.
  size_t total = 0;
  for (const Block& block : built) total += block.keys.size();
  keys_.reserve(total);
  arenas_.reserve(blocks);
  for (size_t b = 0; b < blocks; ++b) {
    Block& block = built[b];
    if (block.keys.empty()) continue;
    const auto base = static_cast<std::uint32_t>(keys_.size());
    arenas_.push_back(std::move(block.arena));
    const auto* data = reinterpret_cast<const std::uint8_t*>(arenas_.back().data());
    for (const auto& [offset, size] : block.keys) keys_.push_back({data + offset, size});
    const size_t end = std::min(n, (b + 1) * kBlock);
    for (size_t i = b * kBlock; i < end; ++i) {
      if (!IsAsciiSlot(records_[i].slot)) records_[i].slot += base;
    }
  }
}

int CollationKeySet::CompareTexts(std::string_view ta, const KeyRef* ka, std::string_view tb,
                                  const KeyRef* kb) const {
  if (!ka && !kb) return ascii_.Compare(ta, tb);
  // One side is keyed by the ASCII table: build its collator key to compare like with like.
  thread_local std::string built;
  built.clear();
  KeyRef made{};
  if (!ka || !kb) {
    AppendCollatorKey(ka ? tb : ta, part_, locale_, built);
    made = {reinterpret_cast<const std::uint8_t*>(built.data()), built.size()};
  }
  const KeyRef& a = ka ? *ka : made;
  const KeyRef& b = kb ? *kb : made;
  return CompareBytes(a.data, a.size, b.data, b.size);
}

// Called when the prefixes tie or are of different kinds.
int CollationKeySet::CompareFull(const SortRecord& a, const SortRecord& b) const {
  if (BothPlain(a.slot, b.slot)) {
    // Two plain texts with equal prefixes share their first kPrefixBytes characters.
    return ascii_.ComparePlain(TextOf(a), TextOf(b), kPrefixBytes);
  }
  const KeyRef* ka = IsAsciiSlot(a.slot) ? nullptr : &keys_[a.slot];
  const KeyRef* kb = IsAsciiSlot(b.slot) ? nullptr : &keys_[b.slot];
  return CompareTexts(TextOf(a), ka, TextOf(b), kb);
}

bool CollationKeySet::KeyOf(std::string_view text, SortRecord& record, std::string& keyOut) const {
  if (ascii_.Valid() && IsAscii(text)) {
    std::uint8_t bytes[kPrefixBytes];
    ascii_.Prefix(text, bytes, kPrefixBytes);
    LoadPrefix(bytes, record);
    record.slot = !ascii_.IsPlain(text)        ? kAsciiSlot
                  : text.size() < kPrefixBytes ? kShortPlainSlot
                                               : kPlainSlot;
    return false;
  }
  const size_t at = keyOut.size();
  AppendCollatorKey(text, part_, locale_, keyOut);
  KeyPrefix(std::string_view(keyOut).substr(at), record);
  record.slot = 0;
  return true;
}

void CollationKeySet::FillProbe(std::string_view entry, Probe& probe) const {
  probe.text = KeyText(entry, part_);
  probe.key.clear();
  KeyOf(probe.text, probe.record, probe.key);
}

int CollationKeySet::Compare(const Probe& probe, const SortRecord& b) const {
  const SortRecord& a = probe.record;
  if (IsAsciiSlot(a.slot) == IsAsciiSlot(b.slot)) {
    if (int c = PrefixOrder(a, b)) return c;
  }
  if (BothPlain(a.slot, b.slot)) {
    return ascii_.ComparePlain(probe.text, TextOf(b), kPrefixBytes);
  }
  KeyRef own{reinterpret_cast<const std::uint8_t*>(probe.key.data()), probe.key.size()};
  const KeyRef* ka = IsAsciiSlot(a.slot) ? nullptr : &own;
  const KeyRef* kb = IsAsciiSlot(b.slot) ? nullptr : &keys_[b.slot];
  return CompareTexts(probe.text, ka, TextOf(b), kb);
}

}  // namespace tolvarix
