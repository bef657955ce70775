#pragma once
// The one way the command line's messages and reports reach a stream. Names and texts come
// from the user's files (paths, the translation file, domains): on a terminal a control
// byte in them could move the cursor, retitle the window or worse, so there each one is
// shown as \xNN; line breaks stay. Into a file or a pipe the bytes go as they are.

#include <cstdio>
#include <string>
#include <string_view>

namespace tolvarix {

// `text` with every control byte but the line break (LF, and CR right before one) as \xNN.
std::string ShownOnTerminal(std::string_view text);

// Writes `text` to `stream`, as ShownOnTerminal has it when the stream is a terminal, and
// flushes. False when the write failed.
bool PutText(std::FILE* stream, std::string_view text);

}  // namespace tolvarix
