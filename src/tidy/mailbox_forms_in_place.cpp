/*
 * Replaces entries by their mailbox forms and puts the originals back by position. Workers fill
 * one arena per block and only note what changed; the calling thread then saves each original and
 * redirects its entry. Restoring relies on the list still having the positions it had at
 * construction.
 */
#include "tidy/mailbox_forms_in_place.h"

#include <algorithm>

#include "tidy/parallel_work.h"

namespace tolvarix {
namespace {

constexpr size_t kBlock = size_t{1} << 16;

}  // namespace

MailboxFormsInPlace::MailboxFormsInPlace(std::span<AddressList::Entry> entries,
                                         const MailboxForm& form, WorkerPool& pool)
    : entries_(entries) {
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
      if (f.data() == entry.data()) continue;
      // Kept as an offset because the arena may move while it grows.
      changed[b].push_back({i, arenas_[b].size(), f.size()});
      arenas_[b].append(f);
    }
  });
  for (size_t b = 0; b < blocks; ++b) {
    const std::string& arena = arenas_[b];
    for (const Changed& c : changed[b]) {
      originals_.emplace_back(c.index, entries[c.index]);
      entries[c.index] = {arena.data() + c.offset, c.size};
    }
  }
}

void MailboxFormsInPlace::Restore() {
  if (restored_) return;
  // Set first, so the destructor's call after an explicit one does nothing.
  restored_ = true;
  for (const auto& [i, entry] : originals_) entries_[i] = entry;
}

}  // namespace tolvarix
