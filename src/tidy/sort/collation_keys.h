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
// The first bytes of each key sit in the record the sort moves, so that most
// comparisons are decided without leaving the record array. A set is keyed one of two
// ways:
// - ASCII table: a list of nothing but ASCII texts, in a locale whose collator weighs
//   ASCII one character at a time, is keyed by per-character weights (AsciiCollation)
//   instead of the collator. Those keys order alike among themselves but are not the
//   collator's bytes.
// - Collator: every record's prefix is the first bytes of the key above, made from
//   TextSortKeys' tables where they know the text's characters, else by the collator.
//   Nothing more of the key is kept: two texts whose prefixes tie are compared by their texts
//   (identical texts and case variants without the collator). Plain ASCII entries of a large list
//   get their prefix from AsciiSortKeys instead, and their order beyond it from
//   AsciiCollation.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/ascii_collation.h"
#include "common/ascii_sort_keys.h"
#include "common/compare_no_case.h"
#include "common/huge_pages.h"
#include "common/system_locale.h"
#include "tidy/list/address_list.h"

namespace tolvarix {

class TaskGroup;
class TextSortKeys;

// Which part of an entry is the sort key.
enum class KeyPart {
  kWhole,
  // GroupByDomain's key: the text after the first "@" (all of it without one), with the
  // bytes a to z raised.
  kDomain,
};

// True when no entry holds a byte above 0x7F.
bool AllAsciiEntries(std::span<const AddressList::Entry> entries, TaskGroup& pool);

// The text KeyPart selects, before raising.
std::string_view KeyText(std::string_view entry, KeyPart part);

// What the sort moves: a key prefix and the entry's position.
inline constexpr size_t kPrefixWords = 3;
inline constexpr size_t kPrefixBytes = kPrefixWords * 8;
struct SortRecord {
  std::uint64_t prefix[kPrefixWords];  // big-endian, so integer order is byte order
  std::uint32_t index;
  std::uint32_t slot;  // which kind of key the prefix is, one of those below
};
// The kinds: an ASCII text (ordered by the ASCII table past the prefix); a plain one; a
// plain one whose prefix holds all there is to compare (shorter than the prefix with
// ASCII table keys; its primary weights ending in the prefix with AsciiSortKeys, see
// PrefixIsWhole); a key shorter than the prefix (collator keys); a text too long for the
// collator (either way), whose prefix is all 0xFF bytes and which orders after every
// other text and by its folded code points among its kind; the first bytes of a longer
// collator key; the same from TextSortKeys, for a text its prefix tells apart (see
// TextSortKeys::Prefix), so that two of them with equal prefixes are equal.
inline constexpr std::uint32_t kAsciiSlot = 0xFFFFFFFF;
inline constexpr std::uint32_t kPlainSlot = 0xFFFFFFFE;
inline constexpr std::uint32_t kShortPlainSlot = 0xFFFFFFFD;
inline constexpr std::uint32_t kWholeKeySlot = 0xFFFFFFFC;
inline constexpr std::uint32_t kLongSlot = 0xFFFFFFFB;
inline constexpr std::uint32_t kCollatorSlot = 0xFFFFFFFA;
inline constexpr std::uint32_t kToldSlot = 0xFFFFFFF9;
using SortRecordArray = std::vector<SortRecord, HugePageAllocator<SortRecord>>;

struct KeyOptions {
  // Texts that FillProbe will be given may hold non-ASCII characters.
  bool otherProbes = false;
  // Lists at least this long take the prefixes of their ASCII entries from AsciiSortKeys
  // (the tables cost a few tens of milliseconds to check once).
  size_t asciiTablesFrom = 20000;
};

// The keys of the entries of one list, in records that a sort may reorder.
class CollationKeySet {
 public:
  // Builds the records of `entries` (one per entry, in order) on `pool`. `beforeBlock`,
  // when given, is called on the calling thread before positions 0, 2000, 4000 ... are
  // keyed, for the yields of loops that have them.
  CollationKeySet(std::span<const AddressList::Entry> entries, KeyPart part,
                  const SystemLocale& locale, TaskGroup& pool,
                  const std::function<void(size_t)>& beforeBlock = {},
                  const KeyOptions& options = {});

  SortRecordArray& Records() { return records_; }
  const SortRecordArray& Records() const { return records_; }
  // True when the records hold collator key prefixes (not the ASCII table's).
  bool CollatorKeyed() const { return collatorKeyed_; }

  // CompareNoCase of the key texts of two records.
  int Compare(const SortRecord& a, const SortRecord& b) const {
    if (int c = PrefixOrder(a, b)) return c;
    // Equal prefixes that hold the whole keys, or tell plain ASCII texts apart, settle it
    // without the texts (repeats are common, and the texts are far from the records).
    if ((a.slot == kShortPlainSlot && b.slot == kShortPlainSlot) ||
        (a.slot == kToldSlot && b.slot == kToldSlot) ||
        (collatorKeyed_ && (a.slot == kWholeKeySlot || b.slot == kWholeKeySlot)))
      return 0;
    return CompareTied(a, b);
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
  };
  void FillProbe(std::string_view entry, Probe& probe) const;
  int Compare(const Probe& probe, const SortRecord& b) const;

 private:
  // One side of a comparison: its record and its key text.
  struct Side {
    const SortRecord* record;
    std::string_view text;
  };
  // The order of two records whose prefixes are equal.
  int CompareTied(const SortRecord& a, const SortRecord& b) const;
  // Two texts too long for the collator, by their folded code points.
  int CompareLong(std::string_view a, std::string_view b) const;
  // Two key texts by their folded code points.
  int CompareFolded(std::string_view a, std::string_view b) const;
  // CompareNoCase of two key texts.
  int CompareByCollator(std::string_view a, std::string_view b) const;
  int CompareSides(const Side& a, const Side& b) const;
  // Keys `text` into `record`.
  void KeyOf(std::string_view text, SortRecord& record) const;
  static void KeyLong(SortRecord& record);
  // Keys `text` from TextSortKeys where they can; false when the collator must.
  bool KeyFromTables(std::string_view text, SortRecord& record) const;
  std::string_view TextOf(const SortRecord& r) const {
    return KeyText(entries_[r.index].View(), part_);
  }
  void FoldedOf(std::string_view text, std::u32string& out) const;

  std::span<const AddressList::Entry> entries_;
  KeyPart part_;
  const SystemLocale& locale_;
  const AsciiCollation& ascii_;
  const AsciiSortKeys* asciiKeys_ = nullptr;  // set when ASCII prefixes come from tables
  const TextSortKeys* textKeys_ = nullptr;    // set when other prefixes may come from tables
  bool collatorKeyed_ = false;
  SortRecordArray records_;
};

// The collator key described above for `text` (raised first for KeyPart::kDomain),
// appended to `out`. Throws EntryTooLong for an entry the collator cannot take whole,
// before it is copied when its length alone tells.
void AppendCollatorKey(std::string_view text, KeyPart part, const SystemLocale& locale,
                       std::string& out);

}  // namespace tolvarix
