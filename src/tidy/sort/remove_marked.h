#pragma once
// The removal loop of exclusion and of deletion by keyword.

#include <cstdint>
#include <string_view>
#include <vector>

#include "common/task_group.h"
#include "tidy/list/address_list.h"
#include "tidy/list/frame_host.h"

namespace tolvarix {

// Removes the entries that `mark(begin, end, marked)` marks (marked[i] not 0) and keeps the
// rest in order. The list is marked in blocks of 2000 on `pool`, a batch of blocks at a
// time, from the last position to the first. The yields at the blocks' starts come in a
// burst before each batch is marked, not one between blocks: every position is still
// yielded at, in the same descending order, only ahead of its marking.
// A mark may say why (which keyword, which file); `dropped(entry, mark)` is told of each
// removed entry in list order.
using RemovalMark = std::uint32_t;
template <class Mark, class Dropped>
void RemoveMarked(AddressList& list, std::string_view stage, FrameHost& host, TaskGroup& pool,
                  Mark mark, Dropped dropped) {
  const size_t n = list.Count();
  std::vector<RemovalMark> marked(n, 0);
  ForEachBlock(
      pool, n, kYieldInterval, true,
      [&](size_t i) {
        host.Yield({stage, i, n});
      },
      [&](size_t begin, size_t end) { mark(begin, end, marked.data()); });
  list.Filter([&](std::string_view entry, size_t i) {
    if (marked[i] == 0) return true;
    dropped(entry, marked[i]);
    return false;
  });
}

}  // namespace tolvarix
