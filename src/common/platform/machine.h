#pragma once
// What the machine gives the process: processors, memory, descriptors.

#include <cstddef>
#include <cstdint>

namespace tolvarix::platform {

// The processors this process may run on (its affinity), at least 1.
unsigned UsableProcessors();

// The machine's memory in bytes, and what is free for a new process to take; 0 when the
// system does not say.
size_t PhysicalMemoryBytes();
size_t AvailableMemoryBytes();

// The most memory one allocation could take: the machine's memory and swap, or less when
// the process is limited; UINT64_MAX when nothing says.
std::uint64_t MemoryForOneBlock();

// Asks for huge pages on the whole pages of [data, data + size), where the system has them
// and they pay: not on a virtual machine that gives its free huge pages back to the host.
void AdviseHugePagesOn(void* data, size_t size);

// Gives the whole pages inside [data, data + size) back to the system, their contents
// lost, so that freeing the block later has none left to clear. False where the system
// cannot (nothing is changed then).
bool DiscardPages(void* data, size_t size);

// The descriptors (open files) this process may hold at once, its soft limit first raised
// towards `wanted` as far as the hard limit allows; `wanted` too when there is no limit,
// 0 when it cannot be told.
size_t DescriptorLimit(size_t wanted);
// The same without raising it.
size_t CurrentDescriptorLimit(size_t whenUnlimited);
// The descriptors in use now; `unknown` when that cannot be told.
size_t OpenDescriptors(size_t unknown);

}  // namespace tolvarix::platform
