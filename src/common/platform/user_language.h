#pragma once
// The language the user reads the system in, where the system keeps one apart from the
// environment.

#include <string>

namespace tolvarix::platform {

// The user's display language as a locale name ("zh_CN", "en_US"): on Windows the
// language of its user interface; empty on Linux, where LC_ALL, LC_MESSAGES and LANG
// alone say it.
std::string UserLanguageName();

}  // namespace tolvarix::platform
