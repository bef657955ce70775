/*
 * Uses the C library's short name; effective user id 0 means full rights.
 */
#include "common/platform/process.h"

#include <unistd.h>

#include <cerrno>

namespace tolvarix::platform {

std::string ProgramName() { return program_invocation_short_name; }

bool RunsWithFullRights() { return ::geteuid() == 0; }

}  // namespace tolvarix::platform
