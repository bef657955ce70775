#include "common/huge_pages.h"

#include "common/platform/machine.h"

namespace tolvarix {

void AdviseHugePages(void* data, size_t size) {
  if (size < (size_t{8} << 20)) return;
  platform::AdviseHugePagesOn(data, size);
}

}  // namespace tolvarix
