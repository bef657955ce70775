#pragma once
// AddressList: an ordered list of byte-string entries with an optional integer tag each.
// Entries are views into storage blocks the list shares ownership of (whole file buffers
// or arena chunks), so reading a file allocates nothing per entry.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_reading.h"
#include "common/huge_pages.h"

namespace tolvarix {

class AddressList {
 public:
  struct Entry {
    const char* data;
    size_t size;
    std::string_view View() const { return {data, size}; }
  };
  using EntryArray = std::vector<Entry, HugePageAllocator<Entry>>;

  size_t Count() const { return entries_.size(); }
  bool Empty() const { return entries_.empty(); }
  std::string_view operator[](size_t i) const { return entries_[i].View(); }

  void Clear();
  // Room for `extra` more entries, growing geometrically so many small appends stay linear.
  void ReserveMore(size_t extra) {
    size_t need = entries_.size() + extra;
    if (need > entries_.capacity()) entries_.reserve(std::max(need, entries_.capacity() * 3 / 2));
  }
  // Copies `entry` into the list's own storage.
  void Append(std::string_view entry);
  void AppendTagged(std::string_view entry, std::int64_t tag);
  // Appends entries [first, first + count) of `other`, sharing its storage.
  void AppendFrom(const AddressList& other, size_t first, size_t count);
  void Swap(size_t i, size_t j);

  // Tags: absent until one is set; an untagged entry reads as 0.
  bool HasTags() const { return !tags_.empty(); }
  std::int64_t Tag(size_t i) const { return tags_.empty() ? 0 : tags_[i]; }
  void SetTag(size_t i, std::int64_t tag);

  // Keeps the entries for which keep(view, index) is true, in order, with their tags.
  template <class Keep>
  void Filter(Keep keep);

  // Direct access for the sort, which moves entries and tags itself.
  std::span<Entry> Entries() { return entries_; }
  std::span<const Entry> Entries() const { return entries_; }
  std::vector<std::int64_t>& TagStorage() { return tags_; }

  // Takes ownership of a block that entries filled through ResizeForFill point into.
  void AdoptBlock(std::shared_ptr<const char[]> block) { blocks_.push_back(std::move(block)); }
  // Shares the blocks `other`'s entries point into, for entries of its put in this list.
  void ShareBlocksOf(const AddressList& other);
  // Makes the list `n` entries long, the new ones uninitialised, for a reader that fills
  // them (in parallel) with views into an adopted block. Only for a list without tags.
  std::span<Entry> ResizeForFill(size_t n) {
    entries_.resize(n);
    return entries_;
  }
  // Puts `entries`, views into this list's own blocks, in place of its entries (the sort
  // builds its result beside the list instead of copying the list first). The caller
  // rearranges the tags to match.
  void ReplaceEntries(EntryArray entries) { entries_ = std::move(entries); }

 private:
  char* ArenaAlloc(size_t n);

  EntryArray entries_;
  std::vector<std::int64_t> tags_;
  std::vector<std::shared_ptr<const char[]>> blocks_;
  std::shared_ptr<char[]> arena_;
  size_t arenaUsed_ = 0;
  size_t arenaCap_ = 0;
};

template <class Keep>
void AddressList::Filter(Keep keep) {
  size_t out = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    if (keep(entries_[i].View(), i)) {
      entries_[out] = entries_[i];
      if (!tags_.empty()) tags_[out] = tags_[i];
      ++out;
    }
  }
  entries_.resize(out);
  if (!tags_.empty()) tags_.resize(out);
}

}  // namespace tolvarix
