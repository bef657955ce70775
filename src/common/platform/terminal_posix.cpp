#include "common/platform/terminal.h"

#include <unistd.h>

namespace tolvarix::platform {

bool IsTerminal(int fd) { return ::isatty(fd) != 0; }

bool IsTerminal(std::FILE* stream) { return IsTerminal(::fileno(stream)); }

// Linux streams carry bytes as they are.
void UseBinaryStandardStreams() {}

}  // namespace tolvarix::platform
