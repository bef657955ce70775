/*
 * Gives each entry a binary sort key and answers comparisons from it. The constructor keys blocks
 * of entries on the pool, each block with a buffer of its own, then numbers the collator keys of
 * the blocks into one table. After that a comparison looks at the record prefixes first, then at
 * the ASCII table or the stored key bytes. When one side is ASCII and the other is not, the ASCII
 * side's collator key is built during the comparison. The set keeps a span and references, so the
 * entries and the locale must outlive it, and records may be reordered because they carry their
 * entry's index.
 */
#include "tidy/collation_keys.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "common/compare_no_case.h"
#include "common/text_helpers.h"
#include "tidy/frame_host.h"
#include "tidy/parallel_work.h"

namespace tolvarix {
namespace {

constexpr size_t kBlock = kYieldInterval;

// Appends the collator's sort key of `text`, terminator included.
void AppendSortKey(const icu::Collator& collator, const std::u16string& text, std::string& out) {
  const size_t at = out.size();
  // A first guess, 24 bytes for a text of two units. getSortKey returns the full length even when
  // the buffer is too small, so a result of 30 makes the loop run once more with exactly 30.
  size_t room = text.size() * 4 + 16;
  for (;;) {
    out.resize(at + room);
    int32_t len = collator.getSortKey(text.data(), static_cast<int32_t>(text.size()),
                                      reinterpret_cast<std::uint8_t*>(out.data() + at),
                                      static_cast<int32_t>(room));
    // With no key produced, the output goes back to its old length and the line after the loop
    // adds a lone terminator, so the part still exists and is empty.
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

// Reads exactly kPrefixBytes bytes, so the caller must supply a full buffer. The first byte lands
// highest: 01 02 followed by zeros loads as 0x0102000000000000.
void LoadPrefix(const std::uint8_t* bytes, SortRecord& record) {
  for (size_t w = 0; w < kPrefixWords; ++w) {
    std::uint64_t v = 0;
    for (size_t i = 0; i < 8; ++i) v = (v << 8) | bytes[w * 8 + i];
    record.prefix[w] = v;
  }
}

// A key shorter than the prefix is padded with zeros, which can't place it after a longer key that
// starts with the same bytes. Equal prefixes therefore don't prove equal keys, and the full
// comparison has to follow.
void KeyPrefix(std::string_view key, SortRecord& record) {
  std::uint8_t bytes[kPrefixBytes] = {};
  std::memcpy(bytes, key.data(), std::min(key.size(), kPrefixBytes));
  LoadPrefix(bytes, record);
}

// memcmp compares unsigned bytes, as the keys require. When one key is the start of the other, the
// shorter goes first: 01 02 before 01 02 00.
int CompareBytes(const std::uint8_t* a, size_t na, const std::uint8_t* b, size_t nb) {
  int c = std::memcmp(a, b, std::min(na, nb));
  if (c != 0) return c < 0 ? -1 : 1;
  return na < nb ? -1 : (na > nb ? 1 : 0);
}

bool BothPlain(std::uint32_t a, std::uint32_t b) {
  return (a == kPlainSlot || a == kShortPlainSlot) && (b == kPlainSlot || b == kShortPlainSlot);
}

}  // namespace

// ---- keys -------------------------------------------------------------------------------

std::string_view KeyText(std::string_view entry, KeyPart part) {
  if (part == KeyPart::kWhole) return entry;
  const size_t at = entry.find('@');
  return at == std::string_view::npos ? entry : entry.substr(at + 1);
}

// Appends without clearing `out`, so a caller that needs the key alone must note the old size. The
// scratch buffers are per thread, which lets pool workers run this at once and reuse the capacity
// from text to text.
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
    // The raised copy stands in for the text from here on; the entry's own bytes are not changed.
    text = s.raised;
  }
  s.folded.clear();
  AppendFoldedCodePoints(text, locale.Page(), s.folded);
  s.withoutSoft.clear();
  s.full.clear();
  CollatorInputs(s.folded, s.withoutSoft, s.full);
  AppendSortKey(locale.Collator(), s.withoutSoft, out);
  AppendSortKey(locale.Collator(), s.full, out);
  // Decides between texts the collator ranks equal. Being the last part, it needs no terminator.
  for (char32_t c : s.folded) AppendUtf8(c, out);
}

// What one block's worker produces. Keys are held as offsets because the arena may move in memory
// while it grows.
struct CollationKeySet::Block {
  std::string arena;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> keys;  // offset, size in arena
};

CollationKeySet::CollationKeySet(std::span<const AddressList::Entry> entries, KeyPart part,
                                 const SystemLocale& locale, WorkerPool& pool,
                                 const std::function<void(size_t)>& beforeBlock)
    : entries_(entries), part_(part), locale_(locale), ascii_(locale.AsciiWeights()) {
  const size_t n = entries.size();
  // Slots number the collator keys from 0, and the top three values are markers. Refusing a count
  // of 0xFFFFFFFD or more keeps every key number below them and lets an index fit 32 bits.
  if (n >= kShortPlainSlot) throw std::length_error("too many entries to sort");
  records_.resize(n);
  // Rounds up: with blocks of 2000, 4001 entries make 3 blocks, the last holding one entry.
  const size_t blocks = (n + kBlock - 1) / kBlock;
  std::vector<Block> built(blocks);
  ForEachBlock(pool, n, kBlock, false, beforeBlock, [&](size_t begin, size_t end) {
    // The block number comes from the start of the range, so ranges must begin at multiples of
    // kBlock. Each range writes its own records and its own Block, which is why no lock is taken.
    Block& block = built[begin / kBlock];
    for (size_t i = begin; i < end; ++i) {
      SortRecord& r = records_[i];
      r.index = static_cast<std::uint32_t>(i);
      const size_t at = block.arena.size();
      if (!KeyOf(KeyText(entries[i].View(), part), r, block.arena)) continue;
      // Counts within the block for now; the numbering pass below adds the keys of the blocks
      // before it.
      r.slot = static_cast<std::uint32_t>(block.keys.size());
      block.keys.emplace_back(static_cast<std::uint32_t>(at),
                              static_cast<std::uint32_t>(block.arena.size() - at));
    }
  });

  // Number the collator keys across blocks.
  size_t total = 0;
  for (const Block& block : built) total += block.keys.size();
  keys_.reserve(total);
  // Reserved so that a later push_back can't move the strings: a short string holds its bytes
  // inside itself, and keys_ points at those bytes.
  arenas_.reserve(blocks);
  for (size_t b = 0; b < blocks; ++b) {
    Block& block = built[b];
    if (block.keys.empty()) continue;
    // With 3 keys in the first block and 2 in the second, base is 3 for the second, and its local
    // slot 1 becomes 4.
    const auto base = static_cast<std::uint32_t>(keys_.size());
    arenas_.push_back(std::move(block.arena));
    // Taken after the move, since moving a short string changes the address of its bytes.
    const auto* data = reinterpret_cast<const std::uint8_t*>(arenas_.back().data());
    for (const auto& [offset, size] : block.keys) keys_.push_back({data + offset, size});
    const size_t end = std::min(n, (b + 1) * kBlock);
    for (size_t i = b * kBlock; i < end; ++i) {
      // Markers stay as they are; adding base would turn them into other markers or into key
      // numbers.
      if (!IsAsciiSlot(records_[i].slot)) records_[i].slot += base;
    }
  }
}

// A null key means the ASCII table keys that side. At most one key is built per call, so a single
// buffer per thread is enough.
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
  // A marker is no index into keys_, so the slot is tested before the lookup.
  const KeyRef* ka = IsAsciiSlot(a.slot) ? nullptr : &keys_[a.slot];
  const KeyRef* kb = IsAsciiSlot(b.slot) ? nullptr : &keys_[b.slot];
  return CompareTexts(TextOf(a), ka, TextOf(b), kb);
}

bool CollationKeySet::KeyOf(std::string_view text, SortRecord& record, std::string& keyOut) const {
  if (ascii_.Valid() && IsAscii(text)) {
    std::uint8_t bytes[kPrefixBytes];
    ascii_.Prefix(text, bytes, kPrefixBytes);
    LoadPrefix(bytes, record);
    // A plain text of 23 bytes is short, one of 24 is not: it fills the prefix, and a longer text
    // could share all of it.
    record.slot = !ascii_.IsPlain(text)        ? kAsciiSlot
                  : text.size() < kPrefixBytes ? kShortPlainSlot
                                               : kPlainSlot;
    return false;
  }
  const size_t at = keyOut.size();
  AppendCollatorKey(text, part_, locale_, keyOut);
  KeyPrefix(std::string_view(keyOut).substr(at), record);
  // A placeholder that only says "not ASCII". The constructor replaces it with the real number,
  // while a probe keeps it.
  record.slot = 0;
  return true;
}

// The probe's text is a view into `entry`, whose bytes must stay alive while the probe is used.
// The record's index is not set, so comparisons read probe.text instead. Clearing the key allows a
// probe to be filled again.
void CollationKeySet::FillProbe(std::string_view entry, Probe& probe) const {
  probe.text = KeyText(entry, part_);
  probe.key.clear();
  KeyOf(probe.text, probe.record, probe.key);
}

int CollationKeySet::Compare(const Probe& probe, const SortRecord& b) const {
  const SortRecord& a = probe.record;
  // Prefixes of different kinds come from different weights, so their order would mean nothing.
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
