#include "common/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace tolvarix {

void AdviseHugePages(void* data, size_t size) {
  constexpr size_t kPage = 4096;
  if (size < (size_t{8} << 20)) return;
  // The advice takes whole pages: from the first page boundary inside the block to the last.
  const auto address = reinterpret_cast<std::uintptr_t>(data);
  const size_t skip = (kPage - address % kPage) % kPage;
  const size_t length = (size - skip) & ~(kPage - 1);
  if (size > skip && length > 0) ::madvise(static_cast<char*>(data) + skip, length, MADV_HUGEPAGE);
}

}  // namespace tolvarix
