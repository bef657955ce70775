#include "common/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace tolvarix {

void AdviseHugePages(void* data, size_t size) {
  constexpr size_t kPage = 4096;
  if (size < (size_t{8} << 20)) return;
  auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPage - 1) & ~(kPage - 1);
  auto end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(kPage - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace tolvarix
