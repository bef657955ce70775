#include "common/platform/machine.h"

#include <dirent.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

namespace tolvarix::platform {

unsigned UsableProcessors() {
  // The mask may be larger than the default cpu_set_t on machines with many cores.
  for (int cpus = 1024; cpus <= (1 << 16); cpus *= 4) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) break;
    const size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const bool ok = sched_getaffinity(0, size, set) == 0;
    const int count = ok ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (ok) return static_cast<unsigned>(std::max(count, 1));
    if (errno != EINVAL) break;
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

size_t PhysicalMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long page = ::sysconf(_SC_PAGESIZE);
  if (pages <= 0 || page <= 0) return 0;
  return static_cast<size_t>(pages) * static_cast<size_t>(page);
}

size_t AvailableMemoryBytes() {
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  std::uint64_t kb = 0;
  std::string unit;
  while (meminfo >> name >> kb >> unit) {
    if (name == "MemAvailable:") return static_cast<size_t>(kb) * 1024;
  }
  return 0;
}

std::uint64_t MemoryForOneBlock() {
  std::uint64_t limit = UINT64_MAX;
  struct sysinfo info {};
  if (::sysinfo(&info) == 0) {
    limit = (static_cast<std::uint64_t>(info.totalram) + info.totalswap) * info.mem_unit;
  }
  for (int resource : {RLIMIT_AS, RLIMIT_DATA}) {
    struct rlimit rl {};
    if (::getrlimit(resource, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) {
      limit = std::min<std::uint64_t>(limit, rl.rlim_cur);
    }
  }
  return limit;
}

namespace {

// Whether the machine is a virtual one whose balloon driver hands every free block of a
// huge page or more back to the host (free page reporting, feature bit 5 of a
// virtio-balloon device). A huge page faulted in is then, as often as not, one the host
// must find and clear again first: measured, that cost many times what the huge page
// saves, while small pages come from blocks the guest still holds.
bool HostTakesBackFreeHugePages() {
  // Blocks of a larger order than a huge page's (9) are the only ones reported otherwise.
  std::ifstream order("/sys/module/page_reporting/parameters/page_reporting_order");
  int reported = 0;
  if (order >> reported && reported > 9) return false;
  const std::string devices = "/sys/bus/virtio/drivers/virtio_balloon/";
  DIR* dir = ::opendir(devices.c_str());
  if (!dir) return false;
  bool reporting = false;
  while (const dirent* entry = ::readdir(dir)) {
    if (std::string_view(entry->d_name).substr(0, 6) != "virtio") continue;
    std::ifstream features(devices + entry->d_name + "/features");
    std::string bits;
    if (features >> bits && bits.size() > 5 && bits[5] == '1') reporting = true;
  }
  ::closedir(dir);
  return reporting;
}

}  // namespace

void AdviseHugePagesOn(void* data, size_t size) {
  if (HostTakesBackFreeHugePages()) return;
  constexpr size_t kPage = 4096;
  // The advice takes whole pages: from the first page boundary inside the block to the last.
  const auto address = reinterpret_cast<std::uintptr_t>(data);
  const size_t skip = (kPage - address % kPage) % kPage;
  const size_t length = (size - skip) & ~(kPage - 1);
  if (size > skip && length > 0) ::madvise(static_cast<char*>(data) + skip, length, MADV_HUGEPAGE);
}

bool DiscardPages(void* data, size_t size) {
  constexpr size_t kPage = 4096;
  const auto address = reinterpret_cast<std::uintptr_t>(data);
  const size_t skip = (kPage - address % kPage) % kPage;
  if (size <= skip) return true;
  const size_t length = (size - skip) & ~(kPage - 1);
  return length == 0 || ::madvise(static_cast<char*>(data) + skip, length, MADV_DONTNEED) == 0;
}

size_t DescriptorLimit(size_t wanted) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 0;
  const auto want = static_cast<rlim_t>(wanted);
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < want &&
      (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > limit.rlim_cur)) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? want : std::min(limit.rlim_max, want);
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? wanted : static_cast<size_t>(limit.rlim_cur);
}

size_t CurrentDescriptorLimit(size_t whenUnlimited) {
  struct rlimit limit {};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
    return whenUnlimited;
  }
  return static_cast<size_t>(limit.rlim_cur);
}

size_t OpenDescriptors(size_t unknown) {
  size_t n = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (const dirent* e = ::readdir(dir)) n += e->d_name[0] != '.';
    ::closedir(dir);
    return n > 0 ? n - 1 : 0;  // not the listing's own
  }
  return unknown;
}

}  // namespace tolvarix::platform
