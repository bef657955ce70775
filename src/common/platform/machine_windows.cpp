#include "common/platform/machine.h"

#include <windows.h>

#include <algorithm>
#include <bit>
#include <thread>

namespace tolvarix::platform {

unsigned UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  // The mask covers the process's group of processors, which is where its threads run.
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) && process != 0) {
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

namespace {

bool MemoryStatus(MEMORYSTATUSEX& status) {
  status = MEMORYSTATUSEX{};
  status.dwLength = sizeof status;
  return ::GlobalMemoryStatusEx(&status) != 0;
}

}  // namespace

size_t PhysicalMemoryBytes() {
  MEMORYSTATUSEX status;
  return MemoryStatus(status) ? static_cast<size_t>(status.ullTotalPhys) : 0;
}

size_t AvailableMemoryBytes() {
  MEMORYSTATUSEX status;
  return MemoryStatus(status) ? static_cast<size_t>(status.ullAvailPhys) : 0;
}

std::uint64_t MemoryForOneBlock() {
  MEMORYSTATUSEX status;
  if (!MemoryStatus(status)) return UINT64_MAX;
  // The commit limit is the memory and the paging file together, as Linux adds swap.
  return std::min<std::uint64_t>(status.ullTotalPageFile, status.ullTotalVirtual);
}

// Large pages need a privilege ordinary users lack, and are asked for when memory is
// allocated, not advised afterwards: nothing to do.
void AdviseHugePagesOn(void*, size_t) {}

// The heap frees its own blocks; pages cannot be taken from under it.
bool DiscardPages(void*, size_t) { return false; }

// Handles have no practical limit; the C runtime's descriptors over them do: msvcrt
// keeps 2048 at most.
constexpr size_t kRuntimeDescriptors = 2048;

size_t DescriptorLimit(size_t wanted) { return std::min(wanted, kRuntimeDescriptors); }

size_t CurrentDescriptorLimit(size_t whenUnlimited) {
  return std::min(whenUnlimited, kRuntimeDescriptors);
}

size_t OpenDescriptors(size_t unknown) {
  DWORD handles = 0;
  if (!::GetProcessHandleCount(::GetCurrentProcess(), &handles)) return unknown;
  return handles;
}

}  // namespace tolvarix::platform
