#include "common/platform/terminal.h"

#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include <initializer_list>

#include "common/platform/windows_api.h"

namespace tolvarix::platform {

bool IsTerminal(int fd) {
  // _isatty is true for NUL as well; only a console has a console mode.
  DWORD mode = 0;
  HANDLE handle = windows::HandleOf(fd);
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

bool IsTerminal(std::FILE* stream) { return IsTerminal(::_fileno(stream)); }

void UseBinaryStandardStreams() {
  for (std::FILE* stream : {stdin, stdout, stderr}) ::_setmode(::_fileno(stream), _O_BINARY);
}

}  // namespace tolvarix::platform
