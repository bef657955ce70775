#include "common/platform/terminal.h"

#include <fcntl.h>
#include <io.h>

#include <windows.h>

#include <initializer_list>

namespace tolvarix::platform {

bool IsTerminal(int fd) {
  // _isatty is true for NUL as well; only a console has a console mode.
  DWORD mode = 0;
  const auto handle = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
  return handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode) != 0;
}

bool IsTerminal(std::FILE* stream) { return IsTerminal(::_fileno(stream)); }

void UseBinaryStandardStreams() {
  for (std::FILE* stream : {stdin, stdout, stderr}) ::_setmode(::_fileno(stream), _O_BINARY);
}

}  // namespace tolvarix::platform
