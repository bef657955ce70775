/*
 * Entries are pointer and length pairs, and the shared blocks behind them keep their bytes alive.
 * Append copies bytes into an arena chunk that is also listed as a block, while AppendFrom copies
 * only the pairs and shares the other list's blocks. Tags stay empty until one is set, then run
 * parallel to the entries.
 */
#include "tidy/list/address_list.h"

#include <cstring>
#include <utility>

namespace tolvarix {
namespace {
constexpr size_t kArenaChunk = size_t{1} << 20;
}

void AddressList::Clear() {
  entries_.clear();
  entries_.shrink_to_fit();
  tags_.clear();
  tags_.shrink_to_fit();
  blocks_.clear();
  arena_.reset();
  arenaUsed_ = arenaCap_ = 0;
}

char* AddressList::ArenaAlloc(size_t n) {
  if (n == 0) return nullptr;
  if (!arena_ || arenaCap_ - arenaUsed_ < n) {
    // A request above 256 KiB gets a block of exactly its size; a smaller one opens a 1 MiB chunk.
    // Earlier chunks stay in blocks_, so old entries remain valid.
    size_t cap = n > kArenaChunk / 4 ? n : kArenaChunk;
    arena_ = std::shared_ptr<char[]>(std::make_unique_for_overwrite<char[]>(cap).release(),
                                     std::default_delete<char[]>());
    blocks_.push_back(arena_);
    arenaUsed_ = 0;
    arenaCap_ = cap;
  }
  char* p = arena_.get() + arenaUsed_;
  arenaUsed_ += n;
  return p;
}

void AddressList::Append(std::string_view entry) {
  char* p = ArenaAlloc(entry.size());
  if (!entry.empty()) std::memcpy(p, entry.data(), entry.size());
  entries_.push_back({p ? p : "", entry.size()});
  if (!tags_.empty()) tags_.push_back(0);
}

void AddressList::AppendTagged(std::string_view entry, std::int64_t tag) {
  Append(entry);
  SetTag(entries_.size() - 1, tag);
}

void AddressList::AppendFrom(const AddressList& other, size_t first, size_t count) {
  if (count == 0) return;
  // Inserting a vector's own range into itself is undefined, so the range goes through a temporary
  // list.
  if (&other == this) {
    AddressList copy;
    copy.AppendFrom(other, first, count);
    AppendFrom(copy, 0, count);
    return;
  }
  ShareBlocksOf(other);
  entries_.insert(entries_.end(), other.entries_.begin() + static_cast<std::ptrdiff_t>(first),
                  other.entries_.begin() + static_cast<std::ptrdiff_t>(first + count));
  if (!tags_.empty() || other.HasTags()) {
    // Pads earlier untagged entries: 3 of them plus 2 appended gives 5 - 2 = 3 zeros before the
    // new tags.
    tags_.resize(entries_.size() - count, 0);
    for (size_t i = 0; i < count; ++i) tags_.push_back(other.Tag(first + i));
  }
}

void AddressList::ShareBlocksOf(const AddressList& other) {
  for (const auto& b : other.blocks_) {
    if (blocks_.empty() || blocks_.back() != b) blocks_.push_back(b);
  }
}

void AddressList::Swap(size_t i, size_t j) {
  std::swap(entries_[i], entries_[j]);
  if (!tags_.empty()) std::swap(tags_[i], tags_[j]);
}

void AddressList::SetTag(size_t i, std::int64_t tag) {
  if (tags_.empty()) tags_.assign(entries_.size(), 0);
  tags_[i] = tag;
}

}  // namespace tolvarix
