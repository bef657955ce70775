#pragma once
// Reading the save-failure message in tests: the heading, then one line per failed output
// naming its path, ": " and a reason that ends in the system's text for the error.

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarix::testing {

inline std::vector<std::string> MessageLines(std::string_view text) {
  std::vector<std::string> lines;
  for (;;) {
    const size_t end = text.find('\n');
    lines.emplace_back(text.substr(0, end));
    if (end == std::string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

// The system's reason for a write to a folder, as a save-failure line ends with it
// (strerror(EISDIR); on Windows the system's text, save_failure_windows.cpp).
#ifdef _WIN32
std::string FolderWriteReason();
#else
inline std::string FolderWriteReason() { return std::strerror(EISDIR); }
#endif

// The safe write words its step itself; the line must end in strerror's text. On Windows
// the reason is the system's text for its own error, which `err` does not name: there the
// line must name the path, its step and a reason.
inline bool NamesWithReason(std::string_view line, const std::string& path, int err) {
#ifdef _WIN32
  static_cast<void>(err);
  const std::string_view rest = line.substr(std::min(line.size(), path.size() + 2));
  const size_t reason = rest.rfind(": ");
  return line.starts_with(path + ": ") && reason != std::string_view::npos && reason > 0 &&
         reason + 2 < rest.size();
#else
  return line.starts_with(path + ": ") && line.ends_with(std::strerror(err));
#endif
}

}  // namespace tolvarix::testing
