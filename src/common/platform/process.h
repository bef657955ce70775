#pragma once
// The running process: its name, whether it runs with the system's full rights, and its
// abrupt end.

#include <string>

namespace tolvarix::platform {

// The short name it was started by, for messages ("tolvarix-cli").
std::string ProgramName();
// True for root on Linux, an elevated administrator on Windows.
bool RunsWithFullRights();
// Ends the process at once, running no clean-up (after a fatal error).
[[noreturn]] void EndAtOnce(int code);

}  // namespace tolvarix::platform
