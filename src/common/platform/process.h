#pragma once
// The running process: its name, and whether it runs with the system's full rights.

#include <string>

namespace tolvarix::platform {

// The short name it was started by, for messages ("tolvarix-cli").
std::string ProgramName();
// True for root on Linux, an elevated administrator on Windows.
bool RunsWithFullRights();

}  // namespace tolvarix::platform
