/*
 * Works out how much memory a run may take, either from the machine or from a size the user typed.
 * The platform's readings are tried first, and a reading of 0 means unknown: available memory then
 * falls back to physical, and physical to 1 GiB. Parsed percentages rest on the same physical
 * figure.
 */
#include "common/memory_budget.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>

#include "common/platform/machine.h"

namespace tolvarix {

size_t PhysicalMemory() {
  const size_t bytes = platform::PhysicalMemoryBytes();
  return bytes > 0 ? bytes : size_t{1} << 30;
}

size_t AvailableMemory() {
  const size_t bytes = platform::AvailableMemoryBytes();
  return bytes > 0 ? bytes : PhysicalMemory();
}

// Dividing first keeps the product from overflowing, at the cost of at most a few bytes.
size_t DefaultMemoryBudget() { return AvailableMemory() / 4 * 3; }

std::optional<size_t> ParseMemorySize(std::string_view text) {
  std::uint64_t n = 0;
  const char* end = text.data() + text.size();
  auto [after, ec] = std::from_chars(text.data(), end, n);
  // At most one character may follow the digits, so "10MB" is refused.
  if (ec != std::errc() || after == text.data() || n == 0 || end - after > 1) return std::nullopt;
  const char suffix = after == end ? 'K' : *after;
  std::uint64_t bytes = 0;
  if (suffix == '%') {
    if (n > 100) return std::nullopt;
    bytes = static_cast<std::uint64_t>(PhysicalMemory()) / 100 * n;
  } else {
    int shift = 0;
    switch (suffix) {
      case 'b':
        break;
      case 'k':
      case 'K':
        shift = 10;
        break;
      case 'm':
      case 'M':
        shift = 20;
        break;
      case 'g':
      case 'G':
        shift = 30;
        break;
      case 't':
      case 'T':
        shift = 40;
        break;
      default:
        return std::nullopt;
    }
    // Tested before shifting, which would silently drop high bits: with T, n may reach 16777215.
    if (n > (std::numeric_limits<std::uint64_t>::max() >> shift)) return std::nullopt;
    bytes = n << shift;
  }
  if (bytes == 0 || bytes > std::numeric_limits<size_t>::max() / 2) return std::nullopt;
  return static_cast<size_t>(bytes);
}

}  // namespace tolvarix
