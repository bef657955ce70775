#include "common/path_helpers.h"

#include <windows.h>

#include "common/platform/windows_api.h"

namespace tolvarix {

// Windows has no paths that name a descriptor of the process: standard output is "-".
int OwnDescriptorOf(std::string_view) { return -1; }

std::string ExecutableFolder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return ".\\";
    if (n < path.size()) {
      path.resize(n);
      break;
    }
    path.resize(path.size() * 2);
  }
  if (path.starts_with(L"\\\\?\\")) path.erase(0, 4);
  path.resize(path.find_last_of(L"\\/") + 1);
  std::string folder;
  // A folder the run's code page cannot spell cannot be opened by name: the current one.
  return platform::windows::FromWide(path, folder) && !folder.empty() ? folder : std::string(".\\");
}

}  // namespace tolvarix
