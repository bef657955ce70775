#pragma once
// The working memory the sorting operations may use: parsed as `sort -S` takes it, and
// by default a share of the memory available when the run starts, so that a run never
// drives the machine into swap.

#include <cstddef>
#include <optional>
#include <string_view>

namespace tolvarix {

// The machine's physical memory in bytes.
size_t PhysicalMemory();
// MemAvailable of /proc/meminfo in bytes; the physical memory where it cannot be read.
size_t AvailableMemory();
// Three quarters of AvailableMemory(): the budget when none is given.
size_t DefaultMemoryBudget();

// A size as `sort -S` takes it: a whole number with one optional suffix, b (bytes), K
// (KiB, also without a suffix), M, G, T (either case), or % of the physical memory.
// Nothing for any other text, for 0 and for a size beyond what the process can address.
std::optional<size_t> ParseMemorySize(std::string_view text);

}  // namespace tolvarix
