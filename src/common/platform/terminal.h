#pragma once
// Whether a stream is a terminal, a person reading it; the standard streams' bytes.

#include <cstdio>

namespace tolvarix::platform {

// True when the descriptor `fd` is a terminal (a console on Windows).
bool IsTerminal(int fd);
bool IsTerminal(std::FILE* stream);

// Makes standard input, output and error carry their bytes as they are, on Windows too,
// where the C runtime's text mode would write every "\n" as "\r\n" (and a "\r\n" as
// "\r\r\n"). Call it once at start, before anything is written.
void UseBinaryStandardStreams();

}  // namespace tolvarix::platform
