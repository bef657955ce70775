#pragma once
// The name of the code page texts come in: the C library's character set of the locale on
// Linux, the ANSI code page on Windows ("CP936"; "UTF-8" for 65001).

#include <string>
#include <string_view>

namespace tolvarix::platform {

// The code page of the running process's texts (its messages, its file names).
std::string SystemCodePageName();
// The code page of the locale named `ctypeName` (LC_CTYPE's form, "zh_CN.GBK@euro"). On
// Linux UTF-8 for C, POSIX or no name (their ASCII is read as UTF-8, as Linux users
// expect), else the C library's charset of the name, else the charset the name gives,
// else UTF-8. On Windows UTF-8 for C, POSIX or no name, else the charset the name gives,
// else the ANSI code page.
std::string LocaleCodePageName(std::string_view ctypeName);
// The code page of a run whose environment names the locale `ctypeName` (LC_ALL, LC_CTYPE
// or LANG; empty when none is set): on Linux LocaleCodePageName's; on Windows always the
// ANSI code page, since a Windows program takes its code page from the system, not from
// those variables.
std::string RunCodePageName(std::string_view ctypeName);

}  // namespace tolvarix::platform
