#include "tidy/sort/collation_keys.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "common/byte_scan.h"
#include "common/code_page.h"
#include "common/task_group.h"
#include "common/text_helpers.h"
#include "tidy/list/frame_host.h"

namespace tolvarix {
namespace {

constexpr size_t kBlock = kYieldInterval;

void LoadPrefix(const std::uint8_t* bytes, SortRecord& record) {
  for (size_t w = 0; w < kPrefixWords; ++w) {
    std::uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i) v = (v << 8) | bytes[w * 8 + i];
    record.prefix[w] = v;
  }
}

int CompareBytes(const std::uint8_t* a, size_t na, const std::uint8_t* b, size_t nb) {
  if (int c = std::memcmp(a, b, std::min(na, nb))) return c < 0 ? -1 : 1;
  return na < nb ? -1 : (na > nb ? 1 : 0);
}

bool IsPlainSlot(std::uint32_t s) { return s == kPlainSlot || s == kShortPlainSlot; }
bool IsStoredSlot(std::uint32_t s) { return s < kFirstSpecialSlot; }

// What is stored of a key that the prefix does not hold whole: the soft key past the
// prefix and, where the text holds "-" or "'", the whole text's key (otherwise the same
// as the soft key). The folded code points are not stored; the entry's text gives them.
// Sizes are kept whole in variable-length fields, so nothing wraps.
struct StoredKey {
  std::span<const std::uint8_t> softRest;  // empty when the soft key ends in the prefix
  std::span<const std::uint8_t> full;      // empty when it is the soft key
  bool hasFull = false;
};

void AppendStored(std::string_view soft, std::string_view full, std::string& out) {
  const size_t softRest = soft.size() > kPrefixBytes ? soft.size() - kPrefixBytes : 0;
  AppendKeyLength(softRest << 1 | (full.empty() ? 0 : 1), out);
  if (!full.empty()) AppendKeyLength(full.size(), out);
  out.append(soft.substr(soft.size() - softRest));
  out.append(full);
}

StoredKey ReadStored(const std::uint8_t* p) {
  StoredKey k;
  const size_t head = ReadKeyLength(p);
  k.hasFull = head & 1;
  const size_t fullSize = k.hasFull ? ReadKeyLength(p) : 0;
  k.softRest = {p, head >> 1};
  k.full = {p + (head >> 1), fullSize};
  return k;
}

// The soft key of a stored record: the prefix's bytes up to its 0x00, or all of them and
// the rest.
void SoftKeyOf(const SortRecord& r, const StoredKey& k, std::string& out) {
  out.clear();
  for (size_t w = 0; w < kPrefixWords; ++w) {
    for (int shift = 56; shift >= 0; shift -= 8) out += static_cast<char>(r.prefix[w] >> shift);
  }
  if (k.softRest.empty()) {
    out.resize(out.find('\0') + 1);
  } else {
    out.append(reinterpret_cast<const char*>(k.softRest.data()), k.softRest.size());
  }
}

}  // namespace

bool AllAsciiEntries(std::span<const AddressList::Entry> entries, TaskGroup& pool) {
  std::atomic<bool> other{false};
  ForEachBlock(pool, entries.size(), kBlock * 16, false, nullptr, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end && !other.load(std::memory_order_relaxed); ++i) {
      if (!IsAscii(entries[i].View())) other = true;
    }
  });
  return !other;
}

void AppendKeyLength(size_t n, std::string& out) {
  for (;; n >>= 7) {
    const auto low = static_cast<char>(n & 0x7F);
    if (n < 0x80) {
      out += low;
      return;
    }
    out += static_cast<char>(low | 0x80);
  }
}

size_t ReadKeyLength(const std::uint8_t*& p) {
  size_t n = 0;
  for (unsigned shift = 0;; shift += 7) {
    const std::uint8_t b = *p++;
    n |= static_cast<size_t>(b & 0x7F) << shift;
    if (b < 0x80) return n;
  }
}

std::string_view KeyText(std::string_view entry, KeyPart part) {
  if (part == KeyPart::kWhole) return entry;
  const size_t at = entry.find('@');
  return at == std::string_view::npos ? entry : entry.substr(at + 1);
}

namespace {

// The parts of the key of `text`: the soft key, the whole text's key when it differs (else
// empty), and the folded code points when asked for.
struct KeyParts {
  std::string soft, full;
  std::u32string folded;
};

// False, with nothing built, for a text too long for the collator.
bool BuildKeyParts(std::string_view text, KeyPart part, const SystemLocale& locale, KeyParts& k,
                   bool withFolded) {
  if (SurelyTooLongToCollate(text)) return false;
  struct Scratch {
    std::string raised;
    std::u16string withoutSoft, full;
  };
  thread_local Scratch s;
  if (part == KeyPart::kDomain) {
    s.raised.assign(text);
    FoldInPlace(s.raised);
    text = s.raised;
  }
  s.full.clear();
  k.folded.clear();
  bool hasSoft = false;
  if (withFolded) {
    // The folded code points are wanted whole: the collator's input is made from them.
    AppendFoldedCodePoints(text, locale.Page(), k.folded);
    for (char32_t c : k.folded) {
      hasSoft = hasSoft || c == U'-' || c == U'\'';
      AppendUtf16(c, s.full);
    }
  } else {
    hasSoft = AppendFoldedUnits(text, locale.Page(), s.full);
  }
  if (s.full.size() > kMaxCollatorUnits) return false;
  k.soft.clear();
  k.full.clear();
  if (!hasSoft) {
    // Without "-" or "'" the whole text's key is the soft key again.
    locale.AppendSortKey(s.full, k.soft);
    return true;
  }
  s.withoutSoft.clear();
  for (char16_t u : s.full) {
    if (u != u'-' && u != u'\'') s.withoutSoft += u;
  }
  locale.AppendSortKey(s.withoutSoft, k.soft);
  locale.AppendSortKey(s.full, k.full);
  return true;
}

// The first bytes of the whole key of `k`; returns how many the key has, at most n.
size_t KeyPrefixOf(const KeyParts& k, std::u32string_view folded, std::uint8_t* out, size_t n) {
  size_t at = 0;
  auto put = [&](std::string_view bytes) {
    const size_t m = std::min(bytes.size(), n - at);
    std::memcpy(out + at, bytes.data(), m);
    at += m;
  };
  put(k.soft);
  put(k.full.empty() ? std::string_view(k.soft) : std::string_view(k.full));
  if (at < n) {
    std::string utf8;
    for (char32_t c : folded) {
      AppendUtf8(c, utf8);
      if (utf8.size() >= n - at) break;
    }
    put(utf8);
  }
  const size_t length = at;
  std::memset(out + at, 0, n - at);
  return length;
}

}  // namespace

void AppendCollatorKey(std::string_view text, KeyPart part, const SystemLocale& locale,
                       std::string& out) {
  thread_local KeyParts k;
  if (!BuildKeyParts(text, part, locale, k, true)) throw EntryTooLong(text.size());
  out += k.soft;
  out += k.full.empty() ? k.soft : k.full;
  for (char32_t c : k.folded) AppendUtf8(c, out);
}

struct CollationKeySet::Block {
  std::string arena;
  std::vector<size_t> offsets;  // by key number, where each stored key begins
};

CollationKeySet::CollationKeySet(std::span<const AddressList::Entry> entries, KeyPart part,
                                 const SystemLocale& locale, TaskGroup& pool,
                                 const std::function<void(size_t)>& beforeBlock,
                                 const KeyOptions& options)
    : entries_(entries), part_(part), locale_(locale), ascii_(locale.AsciiWeights()) {
  static_assert(kKeyBlock == kBlock);
  const size_t n = entries.size();
  if (n >= kFirstSpecialSlot) throw std::length_error("too many entries to sort");
  records_.resize(n);
  const size_t blocks = (n + kBlock - 1) / kBlock;

  // The ASCII table keys a list that holds nothing else.
  collatorKeyed_ = options.otherProbes || !ascii_.Valid() || !AllAsciiEntries(entries, pool);
  if (collatorKeyed_ && ascii_.Valid() && n >= options.asciiTablesFrom) {
    const AsciiSortKeys& tables = locale.AsciiKeys();
    if (tables.Valid()) asciiKeys_ = &tables;
  }

  arenas_.resize(blocks);
  blocks_.resize(blocks);
  ForEachBlock(pool, n, kBlock, false, beforeBlock, [this](size_t begin, size_t end) {
    thread_local Block scratch;
    KeyBlock(begin, end, scratch);
  });
}

void CollationKeySet::KeyBlock(size_t begin, size_t end, Block& scratch) {
  scratch.arena.clear();
  scratch.offsets.clear();
  for (size_t i = begin; i < end; ++i) {
    SortRecord& r = records_[i];
    r.index = static_cast<std::uint32_t>(i);
    const size_t at = scratch.arena.size();
    if (KeyOf(KeyText(entries_[i].View(), part_), r, scratch.arena)) {
      r.slot = static_cast<std::uint32_t>(scratch.offsets.size());
      scratch.offsets.push_back(at);
    }
  }
  if (scratch.offsets.empty()) return;
  // Kept at its size (the scratch buffer goes on to the next block), unless it is so
  // large that a copy would cost more than the spare room.
  std::string& arena = arenas_[begin / kBlock];
  if (scratch.arena.size() < (size_t{1} << 20)) {
    arena = scratch.arena;
  } else {
    arena = std::move(scratch.arena);
    scratch.arena = std::string();
  }
  BlockKeys& keys = blocks_[begin / kBlock];
  keys.arena = reinterpret_cast<const std::uint8_t*>(arena.data());
  if (arena.size() >= kFirstSpecialSlot) {
    for (size_t at : scratch.offsets) keys.starts.push_back(keys.arena + at);
    return;
  }
  for (size_t i = begin; i < end; ++i) {
    SortRecord& r = records_[i];
    if (IsStoredSlot(r.slot)) r.slot = static_cast<std::uint32_t>(scratch.offsets[r.slot]);
  }
}

bool CollationKeySet::KeyOf(std::string_view text, SortRecord& record, std::string& keyOut) const {
  std::uint8_t bytes[kPrefixBytes] = {};
  auto keyLong = [&] {
    std::memset(bytes, 0xFF, kPrefixBytes);
    LoadPrefix(bytes, record);
    record.slot = kLongSlot;
    return false;
  };
  // ASCII text gives a unit a byte, so its length decides; the tables hold no limit.
  if (text.size() > kMaxCollatorUnits && IsAscii(text)) return keyLong();
  if (!collatorKeyed_) {
    ascii_.Prefix(text, bytes, kPrefixBytes);
    LoadPrefix(bytes, record);
    record.slot = !ascii_.IsPlain(text)        ? kAsciiSlot
                  : text.size() < kPrefixBytes ? kShortPlainSlot
                                               : kPlainSlot;
    return false;
  }
  if (asciiKeys_ && IsAscii(text)) {
    const size_t length = asciiKeys_->Prefix(text, bytes);
    LoadPrefix(bytes, record);
    if (length < kPrefixBytes) {
      record.slot = kWholeKeySlot;
    } else if (ascii_.IsPlain(text)) {
      record.slot = asciiKeys_->PrefixIsWhole(text, bytes) ? kShortPlainSlot : kPlainSlot;
    } else {
      record.slot = kAsciiSlot;
    }
    return false;
  }
  thread_local KeyParts k;
  if (!BuildKeyParts(text, part_, locale_, k, false)) return keyLong();
  size_t length = KeyPrefixOf(k, {}, bytes, kPrefixBytes);
  if (length < kPrefixBytes) {
    // Collator keys this short are rare: the folded code points that end the key are made
    // only for them.
    thread_local std::u32string folded;
    FoldedOf(text, folded);
    length = KeyPrefixOf(k, folded, bytes, kPrefixBytes);
  }
  LoadPrefix(bytes, record);
  if (length < kPrefixBytes) {
    record.slot = kWholeKeySlot;
    return false;
  }
  AppendStored(k.soft, k.full, keyOut);
  record.slot = 0;
  return true;
}

void CollationKeySet::FoldedOf(std::string_view text, std::u32string& out) const {
  thread_local std::string raised;
  if (part_ == KeyPart::kDomain) {
    raised.assign(text);
    FoldInPlace(raised);
    text = raised;
  }
  out.clear();
  AppendFoldedCodePoints(text, locale_.Page(), out);
}

// Two stored keys whose prefixes are equal.
int CollationKeySet::CompareStored(const Side& a, const Side& b) const {
  const StoredKey ka = ReadStored(a.stored), kb = ReadStored(b.stored);
  // A soft key that ends within the prefix ends where the other one does: 0x00 is its last
  // byte and no other.
  if (!ka.softRest.empty() && !kb.softRest.empty()) {
    if (int c = CompareBytes(ka.softRest.data(), ka.softRest.size(), kb.softRest.data(),
                             kb.softRest.size())) {
      return c;
    }
  }
  if (ka.hasFull || kb.hasFull) {
    thread_local std::string softA, softB;
    std::span<const std::uint8_t> fa = ka.full, fb = kb.full;
    if (!ka.hasFull) {
      SoftKeyOf(*a.record, ka, softA);
      fa = {reinterpret_cast<const std::uint8_t*>(softA.data()), softA.size()};
    }
    if (!kb.hasFull) {
      SoftKeyOf(*b.record, kb, softB);
      fb = {reinterpret_cast<const std::uint8_t*>(softB.data()), softB.size()};
    }
    if (int c = CompareBytes(fa.data(), fa.size(), fb.data(), fb.size())) return c;
  }
  if (a.text == b.text) return 0;
  return CompareFolded(a.text, b.text);
}

int CollationKeySet::CompareFolded(std::string_view a, std::string_view b) const {
  // In UTF-8 an ASCII byte is always a whole character, so raising a to z changes no
  // folded code point and the texts are compared as they are.
  if (locale_.Page().IsUtf8()) return CompareFoldedCodePoints(a, b, locale_.Page());
  thread_local std::u32string foldedA, foldedB;
  FoldedOf(a, foldedA);
  FoldedOf(b, foldedB);
  return foldedA < foldedB ? -1 : (foldedA == foldedB ? 0 : 1);
}

int CollationKeySet::CompareLong(std::string_view a, std::string_view b) const {
  if (a == b) return 0;
  if (IsAscii(a) && IsAscii(b)) {
    // Folded ASCII (raised first or not) is the lowered bytes: compared without a copy.
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
      const auto x = static_cast<unsigned char>(LowerByte(a[i]));
      const auto y = static_cast<unsigned char>(LowerByte(b[i]));
      if (x != y) return x < y ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
  }
  if (locale_.Page().IsUtf8()) return CompareFoldedCodePoints(a, b, locale_.Page());
  thread_local std::u32string foldedA, foldedB;
  FoldedOf(a, foldedA);
  FoldedOf(b, foldedB);
  const int c = foldedA < foldedB ? -1 : (foldedA == foldedB ? 0 : 1);
  // A long text's copies are not kept for the next comparison.
  foldedA = std::u32string();
  foldedB = std::u32string();
  return c;
}

int CollationKeySet::CompareSides(const Side& a, const Side& b) const {
  const std::uint32_t sa = a.record->slot, sb = b.record->slot;
  // Texts too long for the collator come after all others; their prefix may tie with a
  // key that starts with 0xFF bytes.
  if (sa == kLongSlot || sb == kLongSlot) {
    if (sa != sb) return sa == kLongSlot ? 1 : -1;
    return CompareLong(a.text, b.text);
  }
  if (!collatorKeyed_) {
    if (sa == kShortPlainSlot && sb == kShortPlainSlot) return 0;
    // Two plain texts with equal prefixes share their first kPrefixBytes characters.
    if (IsPlainSlot(sa) && IsPlainSlot(sb))
      return ascii_.ComparePlain(a.text, b.text, kPrefixBytes);
    return ascii_.Compare(a.text, b.text);
  }
  // A key shorter than the prefix is all in it: an equal prefix is an equal key.
  if (sa == kWholeKeySlot || sb == kWholeKeySlot) return 0;
  if (a.stored && b.stored) return CompareStored(a, b);
  if (!a.stored && !b.stored) {
    if (IsPlainSlot(sa) && IsPlainSlot(sb)) return ascii_.ComparePlain(a.text, b.text, 0);
    return ascii_.Compare(a.text, b.text);
  }
  // An ASCII entry keyed by the tables against a stored key: rare, since their first
  // kPrefixBytes are equal. Both whole keys are built to compare like with like.
  thread_local std::string keyA, keyB;
  keyA.clear();
  keyB.clear();
  AppendCollatorKey(a.text, part_, locale_, keyA);
  AppendCollatorKey(b.text, part_, locale_, keyB);
  return CompareBytes(reinterpret_cast<const std::uint8_t*>(keyA.data()), keyA.size(),
                      reinterpret_cast<const std::uint8_t*>(keyB.data()), keyB.size());
}

int CollationKeySet::CompareTied(const SortRecord& a, const SortRecord& b) const {
  // The same text has the same key: repeats, common in the lists tidied, are told apart
  // from the rest without their stored keys.
  const std::string_view ta = TextOf(a), tb = TextOf(b);
  if (ta == tb) return 0;
  return CompareSides({&a, ta, Stored(a)}, {&b, tb, Stored(b)});
}

void CollationKeySet::FillProbe(std::string_view entry, Probe& probe) const {
  probe.text = KeyText(entry, part_);
  probe.key.clear();
  if (!collatorKeyed_ && !IsAscii(probe.text)) {
    throw std::logic_error("a non-ASCII probe in an ASCII-keyed set");
  }
  KeyOf(probe.text, probe.record, probe.key);
}

int CollationKeySet::Compare(const Probe& probe, const SortRecord& b) const {
  const SortRecord& a = probe.record;
  if (int c = PrefixOrder(a, b)) return c;
  const std::uint8_t* stored =
      IsStoredSlot(a.slot) ? reinterpret_cast<const std::uint8_t*>(probe.key.data()) : nullptr;
  return CompareSides({&a, probe.text, stored}, {&b, TextOf(b), Stored(b)});
}

}  // namespace tolvarix
