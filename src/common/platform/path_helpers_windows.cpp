#include "common/path_helpers.h"

#include <windows.h>

#include "common/platform/windows_api.h"

namespace tolvarix {

// Windows has no paths that name a descriptor of the process: standard output is "-".
int OwnDescriptorOf(std::string_view) { return -1; }

std::string ExecutableFolder() {
  std::wstring path = platform::windows::ModuleFileName();
  if (path.empty()) return ".\\";
  if (path.starts_with(L"\\\\?\\")) path.erase(0, 4);
  path.resize(path.find_last_of(L"\\/") + 1);
  std::string folder;
  // A folder the run's code page cannot spell cannot be opened by name: the current one.
  return platform::windows::FromWide(path, folder) && !folder.empty() ? folder : std::string(".\\");
}

}  // namespace tolvarix
