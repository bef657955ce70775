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
#include "common/text_sort_keys.h"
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

bool IsPlainSlot(std::uint32_t s) { return s == kPlainSlot || s == kShortPlainSlot; }
// Texts not keyed by the ASCII tables, whose order past the prefix is the collator's.
bool IsCollatorText(std::uint32_t s) { return s == kCollatorSlot || s == kToldSlot; }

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

// What the collator is given for a text: its folded UTF-16 and, when that holds "-" or
// "'", the same without them.
struct CollatorInput {
  std::string raised;
  std::u16string withoutSoft, full;
  bool hasSoft = false;
  std::u16string_view Soft() const { return hasSoft ? withoutSoft : full; }
};

// False, with nothing built, for a text too long for the collator. `folded`, when given,
// receives the folded code points.
bool FoldForCollator(std::string_view text, KeyPart part, const SystemLocale& locale,
                     CollatorInput& in, std::u32string* folded) {
  if (SurelyTooLongToCollate(text)) return false;
  if (part == KeyPart::kDomain) {
    in.raised.assign(text);
    FoldInPlace(in.raised);
    text = in.raised;
  }
  in.full.clear();
  if (folded) {
    // The folded code points are wanted whole: the collator's input is made from them.
    folded->clear();
    AppendFoldedCodePoints(text, locale.Page(), *folded);
    in.hasSoft = false;
    for (char32_t c : *folded) {
      in.hasSoft = in.hasSoft || c == U'-' || c == U'\'';
      AppendUtf16(c, in.full);
    }
  } else {
    in.hasSoft = AppendFoldedUnits(text, locale.Page(), in.full);
  }
  if (in.full.size() > kMaxCollatorUnits) return false;
  if (in.hasSoft) {
    in.withoutSoft.clear();
    for (char16_t u : in.full) {
      if (u != u'-' && u != u'\'') in.withoutSoft += u;
    }
  }
  return true;
}

void KeysOf(const CollatorInput& in, const SystemLocale& locale, KeyParts& k) {
  k.soft.clear();
  k.full.clear();
  locale.AppendSortKey(in.Soft(), k.soft);
  // Without "-" or "'" the whole text's key is the soft key again.
  if (in.hasSoft) locale.AppendSortKey(in.full, k.full);
}

bool BuildKeyParts(std::string_view text, KeyPart part, const SystemLocale& locale, KeyParts& k) {
  thread_local CollatorInput in;
  if (!FoldForCollator(text, part, locale, in, &k.folded)) return false;
  KeysOf(in, locale, k);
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
  if (!BuildKeyParts(text, part, locale, k)) throw EntryTooLong(text.size());
  out += k.soft;
  out += k.full.empty() ? k.soft : k.full;
  for (char32_t c : k.folded) AppendUtf8(c, out);
}

CollationKeySet::CollationKeySet(std::span<const AddressList::Entry> entries, KeyPart part,
                                 const SystemLocale& locale, TaskGroup& pool,
                                 const std::function<void(size_t)>& beforeBlock,
                                 const KeyOptions& options)
    : entries_(entries), part_(part), locale_(locale), ascii_(locale.AsciiWeights()) {
  const size_t n = entries.size();
  if (n > UINT32_MAX) throw std::length_error("too many entries to sort");
  records_.resize(n);

  // The ASCII table keys a list that holds nothing else.
  collatorKeyed_ = options.otherProbes || !ascii_.Valid() || !AllAsciiEntries(entries, pool);
  if (collatorKeyed_ && ascii_.Valid() && n >= options.asciiTablesFrom) {
    const AsciiSortKeys& tables = locale.AsciiKeys();
    if (tables.Valid()) asciiKeys_ = &tables;
  }
  if (collatorKeyed_ && locale.Page().IsUtf8() && n >= options.asciiTablesFrom) {
    const TextSortKeys& tables = locale.TextKeys();
    if (tables.Valid()) textKeys_ = &tables;
  }

  ForEachBlock(pool, n, kBlock, false, beforeBlock, [this](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      SortRecord& r = records_[i];
      r.index = static_cast<std::uint32_t>(i);
      KeyOf(KeyText(entries_[i].View(), part_), r);
    }
  });
}

void CollationKeySet::KeyOf(std::string_view text, SortRecord& record) const {
  std::uint8_t bytes[kPrefixBytes] = {};
  // ASCII text gives a unit a byte, so its length decides; the tables hold no limit.
  if (text.size() > kMaxCollatorUnits && IsAscii(text)) return KeyLong(record);
  if (!collatorKeyed_) {
    ascii_.Prefix(text, bytes, kPrefixBytes);
    LoadPrefix(bytes, record);
    record.slot = !ascii_.IsPlain(text)        ? kAsciiSlot
                  : text.size() < kPrefixBytes ? kShortPlainSlot
                                               : kPlainSlot;
    return;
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
    return;
  }
  if (KeyFromTables(text, record)) return;
  record.slot = kCollatorSlot;
  thread_local CollatorInput in;
  if (!FoldForCollator(text, part_, locale_, in, nullptr)) return KeyLong(record);
  thread_local KeyParts k;
  KeysOf(in, locale_, k);
  size_t length = KeyPrefixOf(k, {}, bytes, kPrefixBytes);
  if (length < kPrefixBytes) {
    // Collator keys this short are rare: the folded code points that end the key are made
    // only for them.
    thread_local std::u32string folded;
    FoldedOf(text, folded);
    length = KeyPrefixOf(k, folded, bytes, kPrefixBytes);
  }
  LoadPrefix(bytes, record);
  if (length < kPrefixBytes) record.slot = kWholeKeySlot;
}

bool CollationKeySet::KeyFromTables(std::string_view text, SortRecord& record) const {
  // Most keys are parted by their first bytes, which the tables give for most texts: the
  // rest of the key is never made (ties are decided by the texts, CompareTied). Raising
  // a to z changes no folded text, so a domain is looked up as it is. A UTF-8 text gives
  // no more units than bytes, so one this short is never too long for the collator.
  static_assert(TextSortKeys::kBytes == kPrefixBytes);
  if (!textKeys_ || text.size() > kMaxCollatorUnits) return false;
  std::uint8_t bytes[kPrefixBytes];
  bool told = false;
  const size_t length = textKeys_->Prefix(text, bytes, &told);
  if (length == 0) return false;
  LoadPrefix(bytes, record);
  record.slot = length < kPrefixBytes ? kWholeKeySlot : (told ? kToldSlot : kCollatorSlot);
  return true;
}

void CollationKeySet::KeyLong(SortRecord& record) {
  std::uint8_t bytes[kPrefixBytes];
  std::memset(bytes, 0xFF, kPrefixBytes);
  LoadPrefix(bytes, record);
  record.slot = kLongSlot;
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

int CollationKeySet::CompareByCollator(std::string_view a, std::string_view b) const {
  if (a == b) return 0;
  // Case variants have one folded text and so one key; other texts tied on their first
  // bytes are few, and the collator's comparison skips what they share.
  const int folded = CompareFolded(a, b);
  if (folded == 0) return 0;
  thread_local CollatorInput inA, inB;
  FoldForCollator(a, part_, locale_, inA, nullptr);
  FoldForCollator(b, part_, locale_, inB, nullptr);
  const Collation& collator = locale_.Collator();
  if (int c = collator.Compare(inA.Soft(), inB.Soft())) return c;
  if (inA.hasSoft || inB.hasSoft) {
    if (int c = collator.Compare(inA.full, inB.full)) return c;
  }
  return folded;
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
  // Texts keyed by the collator, or one of them against an ASCII text keyed by the tables.
  if (IsCollatorText(sa) || IsCollatorText(sb)) return CompareByCollator(a.text, b.text);
  if (IsPlainSlot(sa) && IsPlainSlot(sb)) return ascii_.ComparePlain(a.text, b.text, 0);
  return ascii_.Compare(a.text, b.text);
}

int CollationKeySet::CompareTied(const SortRecord& a, const SortRecord& b) const {
  // The same text has the same key: repeats, common in the lists tidied, are told apart
  // from the rest at once.
  const std::string_view ta = TextOf(a), tb = TextOf(b);
  if (ta == tb) return 0;
  return CompareSides({&a, ta}, {&b, tb});
}

void CollationKeySet::FillProbe(std::string_view entry, Probe& probe) const {
  probe.text = KeyText(entry, part_);
  if (!collatorKeyed_ && !IsAscii(probe.text)) {
    throw std::logic_error("a non-ASCII probe in an ASCII-keyed set");
  }
  KeyOf(probe.text, probe.record);
}

int CollationKeySet::Compare(const Probe& probe, const SortRecord& b) const {
  const SortRecord& a = probe.record;
  if (int c = PrefixOrder(a, b)) return c;
  return CompareSides({&a, probe.text}, {&b, TextOf(b)});
}

}  // namespace tolvarix
