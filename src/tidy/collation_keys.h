#pragma once
// Precomputed keys that order entries exactly as CompareNoCase does, so a large list can
// be sorted or searched without calling the collator for every comparison.
//
// Every entry has a binary key whose byte order is the CompareNoCase order:
//   the collator's sort key of the folded text with "-" and "'" removed, 0x00,
//   the collator's sort key of the whole folded text, 0x00,
//   the folded code points in UTF-8 (which keeps code point order; lone surrogates too).
// Collator sort keys hold no 0x00 but their terminator, so the parts never run together.
//
// An all-ASCII entry gets the same three parts from per-character weights taken from the
// collator (AsciiCollation) instead of the collator itself. Those keys order alike among
// themselves but are not the collator's bytes, so a pair of one ASCII and one other entry
// is compared through the collator's key of the ASCII side, built on the spot.
//
// The first bytes of each key sit in the record the sort moves, so that most
// comparisons are decided without leaving the record array.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii_collation.h"
#include "common/huge_pages.h"
#include "common/system_locale.h"
#include "tidy/address_list.h"

namespace tolvarix {

class WorkerPool;

// Which part of an entry is the sort key.
enum class KeyPart {
  kWhole,
  // GroupByDomain's key: the text after the first "@" (all of it without one), with the
  // bytes a to z raised.
  kDomain,
};

// The text KeyPart selects, before raising.
std::string_view KeyText(std::string_view entry, KeyPart part);

// What the sort moves: a key prefix and the entry's position.
inline constexpr size_t kPrefixWords = 3;
inline constexpr size_t kPrefixBytes = kPrefixWords * 8;
struct SortRecord {
  std::uint64_t prefix[kPrefixWords];  // big-endian, so integer order is byte order
  std::uint32_t index;
  std::uint32_t slot;  // the entry's collator key in the key set, or an ASCII slot below
};
// Slots of entries keyed by the ASCII table: any such text; a plain one; a plain one
// shorter than the prefix, so that the prefix holds all there is to compare.
inline constexpr std::uint32_t kAsciiSlot = 0xFFFFFFFF;
inline constexpr std::uint32_t kPlainSlot = 0xFFFFFFFE;
inline constexpr std::uint32_t kShortPlainSlot = 0xFFFFFFFD;
using SortRecordArray = std::vector<SortRecord, HugePageAllocator<SortRecord>>;
inline constexpr bool IsAsciiSlot(std::uint32_t slot) { return slot >= kShortPlainSlot; }

// The keys of the entries of one list, in records that a sort may reorder.
class CollationKeySet {
 public:
  // Builds the records of `entries` (one per entry, in order) on `pool`. `beforeBlock`,
  // when given, is called on the calling thread before positions 0, 2000, 4000 ... are
  // keyed, for the yields of loops that have them.
  CollationKeySet(std::span<const AddressList::Entry> entries, KeyPart part,
                  const SystemLocale& locale, WorkerPool& pool,
                  const std::function<void(size_t)>& beforeBlock = {});

  SortRecordArray& Records() { return records_; }
  const SortRecordArray& Records() const { return records_; }

  // CompareNoCase of the key texts of two records.
  int Compare(const SortRecord& a, const SortRecord& b) const {
    if (IsAsciiSlot(a.slot) == IsAsciiSlot(b.slot)) {
      if (int c = PrefixOrder(a, b)) return c;
      if (a.slot == kShortPlainSlot && b.slot == kShortPlainSlot) return 0;
    }
    return CompareFull(a, b);
  }
  static int PrefixOrder(const SortRecord& a, const SortRecord& b) {
    for (size_t w = 0; w < kPrefixWords; ++w) {
      if (a.prefix[w] != b.prefix[w]) return a.prefix[w] < b.prefix[w] ? -1 : 1;
    }
    return 0;
  }

  // A text to look up among the records, keyed the same way.
  struct Probe {
    SortRecord record;
    std::string_view text;
    std::string key;  // the collator key, when the text is not keyed by the ASCII table
  };
  void FillProbe(std::string_view entry, Probe& probe) const;
  int Compare(const Probe& probe, const SortRecord& b) const;

 private:
  struct KeyRef {
    const std::uint8_t* data;
    size_t size;
  };
  struct Block;

  int CompareFull(const SortRecord& a, const SortRecord& b) const;
  int CompareTexts(std::string_view ta, const KeyRef* ka, std::string_view tb,
                   const KeyRef* kb) const;
  // Fills the prefix of `text`. False when the ASCII table keys it; true when its
  // collator key was appended to `keyOut`.
  bool KeyOf(std::string_view text, SortRecord& record, std::string& keyOut) const;
  std::string_view TextOf(const SortRecord& r) const {
    return KeyText(entries_[r.index].View(), part_);
  }

  std::span<const AddressList::Entry> entries_;
  KeyPart part_;
  const SystemLocale& locale_;
  const AsciiCollation& ascii_;
  SortRecordArray records_;
  std::vector<std::string> arenas_;  // collator keys, one buffer per block of entries
  std::vector<KeyRef> keys_;         // by slot
};

// The collator key described above for `text` (raised first for KeyPart::kDomain),
// appended to `out`.
void AppendCollatorKey(std::string_view text, KeyPart part, const SystemLocale& locale,
                       std::string& out);

}  // namespace tolvarix
