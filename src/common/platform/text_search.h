#pragma once
// Byte searches the C library does faster than a plain loop where it has them.

#include <cstring>
#include <string_view>

namespace tolvarix::platform {

// The last `c` in `text`, or null.
inline const char* FindLastByte(std::string_view text, char c) {
#if defined(__GLIBC__)
  return static_cast<const char*>(::memrchr(text.data(), c, text.size()));
#else
  const size_t at = text.rfind(c);
  return at == std::string_view::npos ? nullptr : text.data() + at;
#endif
}

}  // namespace tolvarix::platform
