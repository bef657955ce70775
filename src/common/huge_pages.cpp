#include "common/huge_pages.h"

#include <algorithm>
#include <limits>

#include "common/platform/machine.h"
#include "common/task_group.h"

namespace tolvarix {

void AdviseHugePages(void* data, size_t size) {
  if (size < (size_t{8} << 20)) return;
  platform::AdviseHugePagesOn(data, size);
}

void DiscardBeforeFree(void* data, size_t size) noexcept {
  // Below this the free costs too little to share; each thread takes 16 MiB or more.
  constexpr size_t kShareFrom = size_t{64} << 20;
  constexpr size_t kPiece = size_t{16} << 20;
  if (size < kShareFrom || WaitPump::Current()) return;
  try {
    const size_t most = std::min<size_t>(TaskGroup::ThreadsFor(std::numeric_limits<size_t>::max()),
                                         size / kPiece - 1);
    if (most == 0) return;
    TaskGroup group(static_cast<unsigned>(most));
    const size_t pieces = size_t{group.Threads()} + 1;
    if (pieces < 2) return;
    char* const base = static_cast<char*>(data);
    group.ForEach(pieces, [&](size_t k) {
      const size_t begin = size * k / pieces;
      platform::DiscardPages(base + begin, size * (k + 1) / pieces - begin);
    });
  } catch (...) {
    // The free that follows gives the pages back all the same.
  }
}

}  // namespace tolvarix
