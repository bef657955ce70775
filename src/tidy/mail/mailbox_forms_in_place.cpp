/*
 * Swaps list entries for their mailbox forms in place and later undoes it. Workers compute the
 * forms block by block into one arena per block without touching an entry; the calling thread then
 * points the changed entries into the arenas and records each original beside its form's address.
 * The undo goes by position when the list kept its order, or by form address when the entries were
 * moved elsewhere.
 */
#include "tidy/mail/mailbox_forms_in_place.h"

#include <algorithm>
#include <functional>
#include <iterator>

#include "common/task_group.h"

namespace tolvarix {
namespace {

constexpr size_t kBlock = size_t{1} << 16;

}  // namespace

MailboxFormsInPlace::MailboxFormsInPlace(std::span<AddressList::Entry> entries,
                                         const MailboxForm& form, TaskGroup& pool)
    : entries_(entries) {
  // Rounds up, so 65537 entries make 2 blocks and an empty list makes none.
  const size_t blocks = (entries.size() + kBlock - 1) / kBlock;
  arenas_.resize(blocks);
  // Per block: the positions whose form differs and where in the block's arena it is.
  struct Changed {
    size_t index, offset, size;
  };
  std::vector<std::vector<Changed>> changed(blocks);
  pool.ForEach(blocks, [&](size_t b) {
    const size_t begin = b * kBlock;
    const size_t end = std::min(entries.size(), begin + kBlock);
    std::string buffer;
    for (size_t i = begin; i < end; ++i) {
      const std::string_view entry = entries[i].View();
      if (IsOwnMailboxForm(entry)) continue;
      const std::string_view f = form.Of(entry, buffer);
      // Of returns the entry's own view when nothing changed, so comparing pointers is enough.
      if (f.data() == entry.data()) continue;
      // An offset, not a pointer, because a later append may reallocate the arena.
      changed[b].push_back({i, arenas_[b].size(), f.size()});
      arenas_[b].append(f);
      arenas_[b] += '\0';
    }
  });
  // Runs after the workers, when the arenas no longer grow and pointers into them stay valid.
  for (size_t b = 0; b < blocks; ++b) {
    const std::string& arena = arenas_[b];
    if (!changed[b].empty()) {
      byAddress_.push_back(
          {arena.data(), arena.data() + arena.size(), originals_.size(), changed[b].size()});
    }
    for (const Changed& c : changed[b]) {
      originals_.emplace_back(c.index, entries[c.index]);
      formStarts_.push_back(arena.data() + c.offset);
      entries[c.index] = {arena.data() + c.offset, c.size};
    }
  }
  // Arenas are separate buffers, so their address order need not be block order; OriginalOf's
  // binary search needs it sorted.
  std::sort(byAddress_.begin(), byAddress_.end(),
            [](const Arena& a, const Arena& b) { return std::less<>()(a.begin, b.begin); });
}

const AddressList::Entry* MailboxFormsInPlace::OriginalOf(const char* form) const {
  auto arena =
      std::upper_bound(byAddress_.begin(), byAddress_.end(), form,
                       [](const char* p, const Arena& a) { return std::less<>()(p, a.begin); });
  // The search found the first arena beginning after the pointer, so only the one before it can
  // hold it.
  if (arena == byAddress_.begin()) return nullptr;
  --arena;
  if (!std::less<>()(form, arena->end)) return nullptr;
  // The arena's forms are in originals_ from arena->first on, in the order of their bytes.
  const auto begin = formStarts_.begin() + static_cast<std::ptrdiff_t>(arena->first);
  const auto end = begin + static_cast<std::ptrdiff_t>(arena->count);
  const auto at = std::lower_bound(begin, end, form, std::less<>());
  // A pointer into the middle of a form is no match.
  if (at == end || *at != form) return nullptr;
  return &originals_[static_cast<size_t>(at - formStarts_.begin())].second;
}

void MailboxFormsInPlace::RestoreMoved(std::span<AddressList::Entry> moved) {
  restored_ = true;
  for (AddressList::Entry& entry : moved) {
    if (const AddressList::Entry* original = OriginalOf(entry.data)) entry = *original;
  }
}

void MailboxFormsInPlace::Restore() {
  if (restored_) return;
  restored_ = true;
  for (const auto& [i, entry] : originals_) entries_[i] = entry;
}

}  // namespace tolvarix
