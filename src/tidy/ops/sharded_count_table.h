#pragma once
// Counting classes of equal items (entries, domains) of a large list on many threads.
// Each block of the list is counted on one worker and hands its items to shards by the
// top bits of their hashes; each shard is then merged apart, so no lock is taken and no
// table is shared. The items are positions in the caller's list; the caller says what
// makes two of them one class.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvarix {

// One class: its first item, how many items it holds, and whether one of them is spelt
// otherwise than the first.
struct CountedClass {
  std::uint32_t hash = 0;   // the low half, so that a probe seldom compares items in vain
  std::uint32_t first = 0;  // the first item of the class
  std::uint32_t count = 0;  // 0 for an empty slot
  bool variant = false;
};

// An open-addressing table of classes of power-of-two size, at most two thirds full.
// `Same` answers same(a, b) (one class) and same.Spelling(a, b) (spelt apart).
class ClassTable {
 public:
  explicit ClassTable(size_t items) : slots_(std::bit_ceil(items + items / 2 + 2)) {}

  template <class Same>
  void Insert(const CountedClass& item, const Same& same) {
    const size_t mask = slots_.size() - 1;
    for (size_t at = item.hash & mask;; at = (at + 1) & mask) {
      CountedClass& slot = slots_[at];
      if (slot.count == 0) {
        slot = item;
        return;
      }
      if (slot.hash != item.hash || !same(slot.first, item.first)) continue;
      slot.count += item.count;
      slot.variant = slot.variant || item.variant || same.Spelling(slot.first, item.first);
      return;
    }
  }

  size_t Capacity() const { return slots_.size(); }
  std::vector<CountedClass>& Slots() { return slots_; }

 private:
  std::vector<CountedClass> slots_;
};

class ShardedCountTable {
 public:
  static constexpr unsigned kShardBits = 6;
  static constexpr unsigned kShards = 1u << kShardBits;
  static constexpr unsigned ShardOf(std::uint64_t hash) {
    return static_cast<unsigned>(hash >> (64 - kShardBits));
  }

  explicit ShardedCountTable(size_t blocks) : blocks_(blocks) {}

  // Called only by the worker counting `block`: one item.
  void Add(size_t block, std::uint64_t hash, std::uint32_t item) {
    blocks_[block].singles[ShardOf(hash)].push_back({static_cast<std::uint32_t>(hash), item});
  }
  // The same for a class the block has counted already; `shard` is ShardOf its hash.
  void AddCounted(size_t block, unsigned shard, const CountedClass& counted) {
    blocks_[block].counted[shard].push_back(counted);
  }

  // The classes of one shard, merged; each shard once, several shards at a time (of
  // this table and others), in no particular order. The shard's items are released.
  template <class Same>
  std::vector<CountedClass> MergeShard(size_t shard, const Same& same) {
    size_t items = 0;
    for (const Block& block : blocks_) {
      items += block.singles[shard].size() + block.counted[shard].size();
    }
    ClassTable table(items);
    for (Block& block : blocks_) {
      for (const Single& s : block.singles[shard]) table.Insert({s.hash, s.item, 1, false}, same);
      for (const CountedClass& c : block.counted[shard]) table.Insert(c, same);
      block.singles[shard] = {};
      block.counted[shard] = {};
    }
    std::vector<CountedClass>& slots = table.Slots();
    std::erase_if(slots, [](const CountedClass& c) { return c.count == 0; });
    return std::move(slots);
  }

 private:
  struct Single {
    std::uint32_t hash;
    std::uint32_t item;
  };
  struct Block {
    std::array<std::vector<Single>, kShards> singles;
    std::array<std::vector<CountedClass>, kShards> counted;
  };

  std::vector<Block> blocks_;
};

}  // namespace tolvarix
