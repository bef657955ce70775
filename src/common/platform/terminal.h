#pragma once
// Whether a stream is a terminal, a person reading it.

#include <cstdio>

namespace tolvarix::platform {

// True when the descriptor `fd` is a terminal (a console on Windows).
bool IsTerminal(int fd);
bool IsTerminal(std::FILE* stream);

}  // namespace tolvarix::platform
