#include "common/user_config.h"

#include <windows.h>

#include <algorithm>
#include <cwctype>
#include <string>

#include "common/platform/windows_api.h"

#ifndef TOLVARIX_INSTALL_PREFIX
#define TOLVARIX_INSTALL_PREFIX ""
#endif

namespace tolvarix {

namespace {

std::wstring EnvValue(const wchar_t* name) {
  const DWORD n = ::GetEnvironmentVariableW(name, nullptr, 0);
  if (n == 0) return {};
  std::wstring value(n, L'\0');
  const DWORD got = ::GetEnvironmentVariableW(name, value.data(), n);
  value.resize(got < n ? got : 0);
  return value;
}

// A folder as compared: full, with backslashes, folded to upper case, ending in "\".
std::wstring Comparable(std::wstring folder) {
  if (folder.empty()) return folder;
  std::replace(folder.begin(), folder.end(), L'/', L'\\');
  const DWORD n = ::GetFullPathNameW(folder.c_str(), 0, nullptr, nullptr);
  if (n > 0) {
    std::wstring full(n, L'\0');
    const DWORD got = ::GetFullPathNameW(folder.c_str(), n, full.data(), nullptr);
    if (got > 0 && got < n) folder.assign(full.data(), got);
  }
  if (folder.starts_with(L"\\\\?\\")) folder.erase(0, 4);
  if (folder.back() != L'\\') folder += L'\\';
  ::CharUpperBuffW(folder.data(), static_cast<DWORD>(folder.size()));
  return folder;
}

bool IsUnder(const std::wstring& folder, const std::wstring& prefix) {
  return !prefix.empty() && folder.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

// %APPDATA%\tolvarix\, the roaming application data every Windows program keeps its
// settings in; %USERPROFILE%\AppData\Roaming\ when the variable is not set.
std::string UserConfigFolder() {
  std::wstring base = EnvValue(L"APPDATA");
  if (base.empty()) {
    const std::wstring profile = EnvValue(L"USERPROFILE");
    if (profile.empty()) return {};
    base = profile + L"\\AppData\\Roaming";
  }
  std::string folder;
  if (!platform::windows::FromWide(base, folder)) return {};
  if (folder.back() != '\\' && folder.back() != '/') folder += '\\';
  return folder + "tolvarix\\";
}

std::string_view InstallPrefix() { return TOLVARIX_INSTALL_PREFIX; }

// A program under Program Files (either of them) or the Windows folder is installed, and
// keeps its files in %APPDATA%\tolvarix\; anywhere else (an unpacked zip, a USB stick) it
// is a portable copy and keeps them beside itself.
bool IsPortableCopy(const std::string& programFolder, std::string_view installPrefix) {
  std::wstring wide;
  if (programFolder.empty() || !platform::windows::ToWide(programFolder, wide)) return false;
  const std::wstring folder = Comparable(wide);
  for (const wchar_t* system :
       {L"ProgramFiles", L"ProgramFiles(x86)", L"ProgramW6432", L"SystemRoot"}) {
    if (IsUnder(folder, Comparable(EnvValue(system)))) return false;
  }
  std::wstring prefix;
  if (!installPrefix.empty() && platform::windows::ToWide(installPrefix, prefix) &&
      IsUnder(folder, Comparable(prefix))) {
    return false;
  }
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Whether a file can be made there is learnt by making one: the folder's ACL, a read-only
// medium and the virtualisation of protected folders all answer alike.
bool IsFolderWritable(const std::string& folder) {
  std::wstring wide;
  if (folder.empty() || !platform::windows::ToWide(folder, wide)) return false;
  if (wide.back() != L'\\' && wide.back() != L'/') wide += L'\\';
  wide += L".tolvarix-write-test-" + std::to_wstring(::GetCurrentProcessId());
  HANDLE probe = ::CreateFileW(
      wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
      FILE_ATTRIBUTE_TEMPORARY | FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  ::CloseHandle(probe);
  return true;
}

}  // namespace tolvarix
