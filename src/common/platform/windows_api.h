#pragma once
// What the Windows implementations share: the run's texts (in its ANSI code page) as the
// wide API's UTF-16 and back, long paths, the system's own error texts, and the C
// runtime's descriptors over the API's handles. Windows only.

#include <string>
#include <string_view>

namespace tolvarix::platform::windows {

// The text `text` in the run's code page as UTF-16; false when it holds a byte sequence
// the code page has no character for.
bool ToWide(std::string_view text, std::wstring& wide);
// UTF-16 back in the run's code page; false when a character has no form there (a name
// only the wide API can spell), so that no best-fit look-alike names another file.
bool FromWide(std::wstring_view wide, std::string& text);

// The path `path` as the wide API takes it at any length: made absolute, with backslashes,
// and with the \\?\ prefix (\\?\UNC\ for a share) once it is too long for the plain form.
// False when the text cannot be converted.
bool WidePath(const std::string& path, std::wstring& wide);

// The system's own text for the error `code` (GetLastError), in the run's code page, with
// no line end: "Access is denied."
std::string SystemMessage(unsigned long code);

// The errno value closest to the error `code`, and errno set to it.
int ErrnoOf(unsigned long code);
void SetErrnoFrom(unsigned long code);

// A C runtime descriptor over `handle` (taken over: closing the descriptor closes it), or
// -1 with the handle closed.
int DescriptorOf(void* handle);
// The handle a descriptor stands over; INVALID_HANDLE_VALUE when none.
void* HandleOf(int fd);

// The folder the descriptor `fd` (from OpenFolder) stands for, as a wide path.
bool FolderPathOf(int fd, std::wstring& path);

// Appends the code points of UTF-16 `units` to `out`; a lone surrogate stays as it is.
template <class Unit>
void AppendCodePoints(std::basic_string_view<Unit> units, std::u32string& out) {
  for (size_t i = 0; i < units.size(); ++i) {
    const char32_t c = units[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      out +=
          static_cast<char32_t>(0x10000 + ((c - 0xD800) << 10) + (char32_t{units[i + 1]} - 0xDC00));
      ++i;
    } else {
      out += c;
    }
  }
}

// The running program's path as the system gives it; empty when it gives none.
std::wstring ModuleFileName();

// True for a name Windows keeps for devices or cannot give a file: CON, PRN, AUX, NUL,
// COM1-COM9, LPT1-LPT9 (with any extension, "aux.txt"), or one ending in a dot or a blank.
bool IsReservedName(std::string_view name);

}  // namespace tolvarix::platform::windows
