/*
 * Takes the name from the module's path and the rights from the process token.
 */
#include "common/platform/process.h"

#include <windows.h>

#include <string_view>

#include "common/platform/windows_api.h"

namespace tolvarix::platform {

std::string ProgramName() {
  const std::wstring path = windows::ModuleFileName();
  if (path.empty()) return "tolvarix";
  std::wstring_view name = path;
  // Without a separator npos + 1 wraps to 0 and nothing is cut.
  name.remove_prefix(name.find_last_of(L"\\/") + 1);
  // "tool.exe" becomes "tool"; a bare ".exe" stays, so the name is not emptied.
  if (name.size() > 4 && (name.ends_with(L".exe") || name.ends_with(L".EXE"))) {
    name.remove_suffix(4);
  }
  std::string text;
  return windows::FromWide(name, text) ? text : std::string("tolvarix");
}

bool RunsWithFullRights() {
  HANDLE token = nullptr;
  // A token that cannot be opened counts as no full rights.
  if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  TOKEN_ELEVATION elevation{};
  DWORD size = 0;
  const bool elevated =
      ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) &&
      elevation.TokenIsElevated != 0;
  ::CloseHandle(token);
  return elevated;
}

}  // namespace tolvarix::platform
