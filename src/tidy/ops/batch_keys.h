#pragma once
// The comparison keys of a batch of entries, as `keys` makes them (by the mailbox form when
// the run matches by mailbox), made a block at a time on worker threads: what the
// operations beyond memory sort or share out by.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/system_locale.h"
#include "common/task_group.h"
#include "tidy/list/address_list.h"
#include "tidy/mail/mailbox_form.h"
#include "tidy/sort/collation_keys.h"

namespace tolvarix {

// What keying one entry may reuse from the last, per block of entries.
struct KeyScratch {
  std::string text;
  std::u32string folded;
};

// Keys of a batch of entries, made a block at a time on worker threads and handed on in
// list order: the part the collator keys below and the exclusion's folded keys share.
class KeyBlocks {
 public:
  // `keyOf(i, scratch, keys)` appends entry i's key to `keys` (on a worker); then
  // `add(i, key)` gets each key in order, on the calling thread.
  template <class KeyOf, class Add>
  void Key(TaskGroup& pool, size_t n, const KeyOf& keyOf, const Add& add) {
    blocks_.resize((n + kKeyBlock - 1) / kKeyBlock);
    ForEachBlock(pool, n, kKeyBlock, false, nullptr, [&](size_t begin, size_t end) {
      Block& block = blocks_[begin / kKeyBlock];
      block.keys.clear();
      block.ends.clear();
      KeyScratch scratch;
      for (size_t i = begin; i < end; ++i) {
        keyOf(i, scratch, block.keys);
        block.ends.push_back(block.keys.size());
      }
    });
    for (size_t i = 0; i < n; ++i) {
      const Block& block = blocks_[i / kKeyBlock];
      const size_t k = i % kKeyBlock;
      const size_t from = k == 0 ? 0 : block.ends[k - 1];
      add(i, std::string_view(block.keys).substr(from, block.ends[k] - from));
    }
  }

 private:
  static constexpr size_t kKeyBlock = 4096;
  struct Block {
    std::string keys;
    std::vector<size_t> ends;
  };
  std::vector<Block> blocks_;
};

class BatchKeys {
 public:
  BatchKeys(const SystemLocale& locale, KeyPart part, bool byMailbox)
      : locale_(locale), part_(part), pool_(AvailableCores() - 1) {
    if (byMailbox) form_.emplace(locale.Page());
  }

  // Keys `entries` and hands each to `add` with its key, in order.
  template <class Add>
  void Key(std::span<const AddressList::Entry> entries, const Add& add) {
    const auto keyOf = [&](size_t i, KeyScratch& scratch, std::string& keys) {
      // By mailbox, the key is the form's; the entry stays as read.
      const std::string_view entry = entries[i].View();
      const std::string_view text = form_ ? form_->Of(entry, scratch.text) : entry;
      AppendCollatorKey(KeyText(text, part_), part_, locale_, keys);
    };
    blocks_.Key(pool_, entries.size(), keyOf, add);
  }

 private:
  const SystemLocale& locale_;
  KeyPart part_;
  std::optional<MailboxForm> form_;
  TaskGroup pool_;
  KeyBlocks blocks_;
};

}  // namespace tolvarix
