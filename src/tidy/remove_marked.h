#pragma once
// The removal loop of exclusion and of deletion by keyword.

#include <cstdint>
#include <string_view>
#include <vector>

#include "tidy/address_list.h"
#include "tidy/frame_host.h"
#include "tidy/parallel_work.h"

namespace tolvarix {

// Removes the entries that `mark(begin, end, marked)` marks (marked[i] = 1) and keeps the
// rest in order. The list is walked from its last position to its first, yielding before
// positions 0, 2000, 4000 ...; the marking of the blocks between yields runs on `pool`.
template <class Mark>
void RemoveMarked(AddressList& list, std::string_view stage, FrameHost& host, WorkerPool& pool,
                  Mark mark) {
  const size_t n = list.Count();
  std::vector<std::uint8_t> marked(n, 0);
  ForEachBlock(
      pool, n, kYieldInterval, true,
      [&](size_t i) {
        host.Yield({stage, i, n});
      },
      [&](size_t begin, size_t end) { mark(begin, end, marked.data()); });
  list.Filter([&](std::string_view, size_t i) { return !marked[i]; });
}

}  // namespace tolvarix
