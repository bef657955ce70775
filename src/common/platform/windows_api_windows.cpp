/*
 * Bridges text in the ANSI code page and the wide Windows API. Calls with a result of unknown
 * length mostly run twice, once to measure and once to fill a buffer of that size. A measured path
 * length counts the terminating null, while a text converted with an explicit size has none, so
 * only the path buffers are cut back afterwards. WidePath builds on ToWide, SystemMessage on
 * FromWide, and FolderPathOf turns system errors into errno through SetErrnoFrom.
 */
#include "common/platform/windows_api.h"

#include <io.h>
#include <windows.h>

#include <fcntl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <vector>

namespace tolvarix::platform::windows {

bool ToWide(std::string_view text, std::wstring& wide) {
  wide.clear();
  if (text.empty()) return true;
  const int size = static_cast<int>(text.size());
  // MB_ERR_INVALID_CHARS makes a bad byte sequence fail here instead of turning into a replacement
  // character.
  const int n = ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, nullptr, 0);
  if (n <= 0) return false;
  wide.resize(static_cast<size_t>(n));
  return ::MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, text.data(), size, wide.data(), n) ==
         n;
}

bool FromWide(std::wstring_view wide, std::string& text) {
  text.clear();
  if (wide.empty()) return true;
  const int size = static_cast<int>(wide.size());
  // UTF-8 has a form for every character and takes no default-character flag.
  const bool utf8 = ::GetACP() == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL defaulted = FALSE;
  // With UTF-8 this pointer has to be null, or the call fails; there WC_ERR_INVALID_CHARS reports
  // a lone surrogate instead.
  BOOL* usedDefault = utf8 ? nullptr : &defaulted;
  const int n =
      ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, nullptr, 0, nullptr, usedDefault);
  // A character without a form in the code page still yields a positive length, so the flag has to
  // be tested as well.
  if (n <= 0 || defaulted) return false;
  text.resize(static_cast<size_t>(n));
  ::WideCharToMultiByte(CP_ACP, flags, wide.data(), size, text.data(), n, nullptr, usedDefault);
  return !defaulted;
}

bool WidePath(const std::string& path, std::wstring& wide) {
  std::wstring given;
  if (path.empty() || !ToWide(path, given)) return false;
  std::replace(given.begin(), given.end(), L'/', L'\\');
  // The prefix switches off the system's own path parsing, slashes included, so they are turned
  // before this test and the path is then taken as it is.
  if (given.starts_with(L"\\\\?\\")) {
    wide = std::move(given);
    return true;
  }
  const DWORD n = ::GetFullPathNameW(given.c_str(), 0, nullptr, nullptr);
  if (n == 0) return false;
  std::wstring full(n, L'\0');
  const DWORD got = ::GetFullPathNameW(given.c_str(), n, full.data(), nullptr);
  // On success the count leaves out the null: "C:\a" measures 5 and returns 4. A count of n or
  // more means the path no longer fits, as when the current folder changed between the calls.
  if (got == 0 || got >= n) return false;
  full.resize(got);
  // Short paths go as given, so that the system reads them as any program's (a device
  // name among them); only a long one needs the prefix, which turns that reading off.
  constexpr size_t kPlainPathBelow = MAX_PATH - 12;
  // The limit is 260 - 12 = 248, measured on the full path: at 247 characters the given text is
  // returned, even a relative one, and at 248 the prefixed full path.
  if (full.size() < kPlainPathBelow) {
    wide = std::move(given);
    return true;
  }
  if (full.starts_with(L"\\\\")) {
    // A share loses its two leading backslashes: "\\server\share\f" becomes
    // "\\?\UNC\server\share\f".
    wide = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    wide = L"\\\\?\\" + full;
  }
  return true;
}

std::string SystemMessage(unsigned long code) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system stores its own buffer's address in `buffer`, to be released
  // with LocalFree. IGNORE_INSERTS leaves marks such as %1 alone, as no arguments are passed.
  const DWORD n = ::FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
      nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring wide = n > 0 && buffer ? std::wstring(buffer, n) : std::wstring();
  if (buffer) ::LocalFree(buffer);
  while (!wide.empty() && (wide.back() == L'\r' || wide.back() == L'\n' || wide.back() == L' ')) {
    wide.pop_back();
  }
  std::string text;
  // The caller gets a text in every case; for code 5 the fallback is "system error 5".
  if (wide.empty() || !FromWide(wide, text)) text = "system error " + std::to_string(code);
  return text;
}

int ErrnoOf(unsigned long code) {
  switch (code) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case ERROR_WRITE_PROTECT:
      return EACCES;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
      return EBUSY;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
      return EINVAL;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_HANDLE:
      return EBADF;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_DIR_NOT_EMPTY:
      return ENOTEMPTY;
    case ERROR_TOO_MANY_OPEN_FILES:
      return EMFILE;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    default:
      return EIO;
  }
}

void SetErrnoFrom(unsigned long code) { errno = ErrnoOf(code); }

int DescriptorOf(void* handle) {
  if (handle == INVALID_HANDLE_VALUE || handle == nullptr) return -1;
  const int fd = ::_open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_NOINHERIT);
  // The descriptor owns the handle only on success, so a failure has to close it here.
  if (fd < 0) {
    ::CloseHandle(handle);
    errno = EMFILE;
  }
  return fd;
}

void* HandleOf(int fd) {
  // The C runtime hands the handle over as an integer.
  // NOLINTNEXTLINE(performance-no-int-to-ptr)
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

bool FolderPathOf(int fd, std::wstring& path) {
  HANDLE handle = HandleOf(fd);
  if (handle == INVALID_HANDLE_VALUE) {
    errno = EBADF;
    return false;
  }
  const DWORD n = ::GetFinalPathNameByHandleW(handle, nullptr, 0, VOLUME_NAME_DOS);
  if (n == 0) {
    SetErrnoFrom(::GetLastError());
    return false;
  }
  path.assign(n, L'\0');
  const DWORD got = ::GetFinalPathNameByHandleW(handle, path.data(), n, VOLUME_NAME_DOS);
  // `got` leaves out the null that `n` counts, so a complete path is shorter than n.
  if (got == 0 || got >= n) {
    SetErrnoFrom(::GetLastError());
    return false;
  }
  path.resize(got);
  if (!path.empty() && path.back() != L'\\') path += L'\\';
  return true;
}

bool IsReservedName(std::string_view name) {
  if (name.empty()) return false;
  // "." and ".." end in a dot but are ordinary folder names.
  if (name.back() == '.' || name.back() == ' ') return name != "." && name != "..";
  // The first dot ends the base, and blanks before it go too: "aux.tar.gz" gives "AUX" and "nul
  // .txt" gives "NUL".
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CONIN$" ||
      base == "CONOUT$") {
    return true;
  }
  // COM1 is reserved, while COM0 and COM10 pass.
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

std::wstring ModuleFileName() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (n == 0) return {};
    // A result equal to the buffer's size means the path was cut off, so the loop retries with
    // twice the room.
    if (n < path.size()) {
      path.resize(n);
      return path;
    }
    path.resize(path.size() * 2);
  }
}

}  // namespace tolvarix::platform::windows
